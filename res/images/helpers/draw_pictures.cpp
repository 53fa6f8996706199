// Draws the window helpers' and the login dialog's pictures. Run once after a
// change and commit the PNG files:
//   g++ -std=c++17 -fPIC draw_pictures.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw
//   QT_QPA_PLATFORM=offscreen /tmp/draw res/images
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
const QColor kBlue(0, 119, 187);
const QColor kTeal(31, 180, 182);
const QColor kGold(232, 182, 64);

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so it must be cleared before anything is drawn over
    // it.
    img.fill(Qt::transparent);
    return img;
}

// The program's mark: a gold coin with a blue "Q" on it.
void drawMark(QPainter& p, const QRectF& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The light spot sits a sixth of the size up and left of the centre, which makes the disc look
    // round.
    QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() * 0.7);
    g.setColorAt(0, kGold.lighter(140));
    g.setColorAt(1, kGold.darker(115));
    // The rim scales with the coin but never gets thinner than one pixel: width 20 gives about
    // 1.1, width 110 about 6.1.
    p.setPen(QPen(kGold.darker(150), qMax(1.0, r.width() / 18)));
    p.setBrush(g);
    // Half the rim lies outside the ellipse. At width 21 that is about 0.6 pixels, so the inset of
    // 1 keeps it within r.
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    QFont f("WenQuanYi Micro Hei");
    f.setBold(true);
    f.setPixelSize(int(r.height() * 0.62));
    p.setFont(f);
    p.setPen(kBlue.darker(120));
    p.drawText(r, Qt::AlignCenter, "Q");
}

// The round caps reach half the line width beyond the corners of r, so callers leave a margin
// around it.
void drawCross(QPainter& p, const QRectF& r, const QColor& c, double width)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void save(const QImage& img, const QString& path)
{
    // A failed write ends the run at once; pictures saved before it stay. Saving creates no
    // folders, so "helpers" and "login" must already exist under the target folder.
    if (!img.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
}

// The CRC that PNG asks for, computed bit by bit with the lowest bit first.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // Without the cast a signed char such as 0x89 would extend to 0xffffff89 and spoil the
        // upper bits.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes length, type, data and CRC. The length counts the data alone, while the CRC covers type
// and data; an empty IEND therefore takes 4 + 4 + 4 = 12 bytes. QDataStream is big-endian by
// default, as PNG requires. type must have at least four characters.
void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    QDataStream(&png, QIODevice::Append) << quint32(data.size());
    png += body;
    QDataStream(&png, QIODevice::Append) << crc32(body);
}

// An opaque picture as a PNG whose rows are stored unfiltered. The login
// dialog decodes its large picture before its first paint, and libpng's
// per-row filters were most of that decoding; unfiltered rows also compress
// smaller here. Same pixels as save().
void saveUnfiltered(const QImage& picture, const QString& path)
{
    // Gives three bytes per pixel in the order red, green, blue, and drops alpha; hence the
    // picture must be opaque.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray header;
    // After the size: 8 bits per channel, colour type 2 (RGB), then the standard compression and
    // filter methods and no interlacing. These must match the rows built below.
    QDataStream(&header, QIODevice::WriteOnly) << quint32(rgb.width()) << quint32(rgb.height()) << quint8(8)
                                               << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    QByteArray density;
    QDataStream(&density, QIODevice::WriteOnly)
        << quint32(rgb.dotsPerMeterX()) << quint32(rgb.dotsPerMeterY()) << quint8(1);
    QByteArray rows;
    for (int y = 0; y < rgb.height(); ++y) {
        rows += char(0); // filter "none"
        // Copies width * 3 bytes, not the whole scan line, because QImage pads lines to four
        // bytes: 437 pixels are 1311 bytes in a line of 1312, and the padding byte would shift all
        // later rows.
        rows += QByteArray(reinterpret_cast<const char*>(rgb.constScanLine(y)), rgb.width() * 3);
    }
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "pHYs", density);
    appendChunk(png, "IDAT", qCompress(rows, 9).mid(4)); // without Qt's length prefix
    appendChunk(png, "IEND", QByteArray());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        qFatal("cannot write %s", qPrintable(path));
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");

    { // header strip of self-drawn dialogs: dark grey, lighter top line
        // The strip changes only from top to bottom, so one column holds all of it.
        QImage img = canvas(1, 26);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 26);
        g.setColorAt(0, QColor(76, 85, 96));
        g.setColorAt(1, QColor(35, 40, 46));
        p.fillRect(0, 0, 1, 26, g);
        p.fillRect(0, 0, 1, 1, QColor(163, 172, 184));
        p.end();
        save(img, dir + "/helpers/head_bg.png");
    }
    { // title picture: mark and caption on transparent ground
        QImage img = canvas(196, 26);
        QPainter p(&img);
        drawMark(p, QRectF(6, 3, 20, 20));
        QFont f("WenQuanYi Micro Hei");
        f.setBold(true);
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Qt::white);
        // The text box starts 6 pixels right of the mark (6 + 20 = 26) and runs to the picture's
        // edge, 32 + 164 = 196.
        p.drawText(QRectF(32, 0, 164, 26), Qt::AlignVCenter | Qt::AlignLeft, "Quillon 邮币交易");
        p.end();
        save(img, dir + "/helpers/title.png");
    }
    { // close button of self-drawn dialogs: normal, hover, pressed
        const struct
        {
            const char* name;
            QColor ground;
            QColor cross;
        } states[] = {{"sd_close_n.png", QColor(222, 222, 222), QColor(70, 70, 70)},
                      {"sd_close_h.png", QColor(236, 236, 236), QColor(40, 40, 40)},
                      {"sd_close_p.png", QColor(190, 190, 190), QColor(20, 20, 20)}};
        for (const auto& s : states) {
            QImage img = canvas(21, 26);
            QPainter p(&img);
            p.fillRect(0, 0, 21, 26, s.ground);
            p.setPen(QColor(150, 150, 150));
            // Drawn before drawCross() turns antialiasing on, so this separator stays a sharp
            // one-pixel line.
            p.drawLine(0, 0, 0, 25);
            drawCross(p, QRectF(6.5, 9.5, 8, 8), s.cross, 1.8);
            p.end();
            save(img, dir + "/helpers/" + s.name);
        }
    }
    { // login title bar logo
        QImage img = canvas(35, 21);
        QPainter p(&img);
        drawMark(p, QRectF(7, 0, 21, 21));
        p.end();
        save(img, dir + "/login/lg_title.png");
    }
    { // login close button pictures: white cross, brighter on hover
        const struct
        {
            const char* name;
            QColor cross;
        } states[] = {{"lg_close_normal.png", QColor(225, 235, 245)}, {"lg_close_hover.png", Qt::white}};
        for (const auto& s : states) {
            QImage img = canvas(12, 12);
            QPainter p(&img);
            // Index 9 is the first letter after "lg_close_", so 'h' picks the hover picture and
            // its thicker cross. With width 2.2 the caps reach 1.5 - 1.1 = 0.4, still inside the
            // 12 pixels.
            drawCross(p, QRectF(1.5, 1.5, 9, 9), s.cross, s.name[9] == 'h' ? 2.2 : 1.6);
            p.end();
            save(img, dir + "/login/" + s.name);
        }
    }
    { // built-in advertisement: a stamp and coins on the exchange's blue
        QImage img = canvas(437, 357);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 437, 357);
        g.setColorAt(0, kBlue.lighter(115));
        g.setColorAt(1, kTeal.darker(110));
        // Covers the whole canvas with opaque colour, which saveUnfiltered() relies on.
        p.fillRect(img.rect(), g);
        // a perforated stamp
        const QRectF stamp(48, 70, 150, 186);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 248, 240));
        p.drawRect(stamp);
        // The gradient is laid out in picture coordinates, not per shape, so circles filled with
        // it match the ground behind them and look like holes in the stamp.
        p.setBrush(g);
        // 150 / 12.5 = 12 steps, so 13 holes from corner to corner.
        for (double x = stamp.left(); x <= stamp.right(); x += 12.5) {
            p.drawEllipse(QPointF(x, stamp.top()), 4, 4);
            p.drawEllipse(QPointF(x, stamp.bottom()), 4, 4);
        }
        // 186 / 12.4 = 15 steps. 12.4 is not exact in binary, but the corner holes are already
        // there from the loop above, whether or not the last step is reached.
        for (double y = stamp.top(); y <= stamp.bottom(); y += 12.4) {
            p.drawEllipse(QPointF(stamp.left(), y), 4, 4);
            p.drawEllipse(QPointF(stamp.right(), y), 4, 4);
        }
        // Leaves 16 pixels of paper on three sides and 46 below; the value text fits there, from
        // 214 to 244 with the stamp ending at 256.
        const QRectF picture = stamp.adjusted(16, 16, -16, -46);
        QLinearGradient sg(picture.topLeft(), picture.bottomLeft());
        sg.setColorAt(0, QColor(214, 76, 60));
        sg.setColorAt(1, QColor(150, 40, 40));
        p.setBrush(sg);
        p.drawRect(picture);
        p.setPen(QPen(QColor(250, 230, 170), 3));
        // Without this the open curve would be filled with the red gradient.
        p.setBrush(Qt::NoBrush);
        QPainterPath hill;
        hill.moveTo(picture.left(), picture.bottom() - 20);
        hill.quadTo(picture.center().x(), picture.top() + 30, picture.right(), picture.bottom() - 30);
        p.drawPath(hill);
        QFont f("WenQuanYi Micro Hei");
        f.setPixelSize(15);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(150, 40, 40));
        p.drawText(QRectF(stamp.left(), picture.bottom() + 4, stamp.width(), 30), Qt::AlignCenter, "80分");
        // coins
        drawMark(p, QRectF(236, 96, 110, 110));
        // Drawn second so that it lies over the lower right of the large coin; they overlap from x
        // 318 to 346.
        drawMark(p, QRectF(318, 180, 76, 76));
        // caption
        f.setPixelSize(26);
        // drawMark() left its own font and pen in the painter, so both are set again. The painter
        // keeps a copy of the font, so each later change to f needs another setFont().
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, 278, 437, 36), Qt::AlignCenter, "Tessary 邮币交易");
        f.setPixelSize(14);
        f.setBold(false);
        p.setFont(f);
        p.drawText(QRectF(0, 314, 437, 24), Qt::AlignCenter, "行情 · 图表 · 交易 一站完成");
        p.end();
        saveUnfiltered(img, dir + "/login/adv.png");
    }
    return 0;
}
