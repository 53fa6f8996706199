// Draws the main window's pictures into this folder. They are committed;
// run this only to change them:
//   g++ -std=c++17 -fPIC draw_main_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw && /tmp/draw
//   .
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>

namespace {

QString g_dir;

// One palette for the whole window: dark greys, the accent orange of the
// hover state, and white/grey line art.
const QColor kLine(0xd0, 0xd0, 0xd0);
const QColor kLineHover(0xff, 0xff, 0xff);
const QColor kAccent(234, 101, 13);

void save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    image.save(g_dir + "/" + name + ".png");
}

void verticalBand(QPainter& p, int w, int h, QColor top, QColor bottom, QColor line)
{
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, w, h, g);
    p.setPen(line);
    p.drawLine(0, h - 1, w, h - 1);
}

QPen pen(bool hover, qreal width = 1.6)
{
    return QPen(hover ? kLineHover : kLine, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Window buttons: 26 x 26 with a square backdrop on hover.
void windowButton(const QString& name, bool hover, const std::function<void(QPainter&)>& glyph,
                  QColor hoverBack = QColor(70, 70, 70))
{
    save(name, 26, 26, [&](QPainter& p) {
        if (hover)
            p.fillRect(QRectF(1, 1, 24, 24), hoverBack);
        p.setPen(pen(hover));
        glyph(p);
    });
}

// Title-row pictures: 24 x 24 line icons above the caption.
void titleIcon(const QString& base, const std::function<void(QPainter&)>& glyph)
{
    for (bool hover : {false, true}) {
        save(base + (hover ? "_h" : "_n"), 24, 24, [&](QPainter& p) {
            p.setPen(QPen(hover ? kLineHover : kLine, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            glyph(p);
        });
    }
}

void lamp(const QString& name, QColor colour)
{
    save(name, 17, 17, [&](QPainter& p) {
        QRadialGradient g(QPointF(6.5, 6), 9);
        g.setColorAt(0, colour.lighter(170));
        g.setColorAt(0.6, colour);
        g.setColorAt(1, colour.darker(160));
        p.setBrush(g);
        p.setPen(QPen(QColor(20, 20, 20), 1));
        p.drawEllipse(QRectF(1.5, 1.5, 14, 14));
        p.setBrush(QColor(255, 255, 255, 110));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(4.5, 3.5, 5, 3.5));
    });
}

void arrow(const QString& base, int dir)
{
    const char* states[] = {"_n", "_h", "_p"};
    const QColor backs[] = {QColor(58, 58, 58), QColor(80, 80, 80), QColor(40, 40, 40)};
    for (int s = 0; s < 3; ++s) {
        save(base + states[s], 13, 13, [&](QPainter& p) {
            p.fillRect(0, 0, 13, 13, backs[s]);
            p.setPen(QColor(0x5b, 0x5b, 0x5b));
            p.drawRect(QRectF(0.5, 0.5, 12, 12));
            p.translate(6.5, 6.5);
            p.rotate(90 * dir);
            QPainterPath tri;
            tri.moveTo(-3, 1.5);
            tri.lineTo(3, 1.5);
            tri.lineTo(0, -2);
            tri.closeSubpath();
            p.fillPath(tri, s == 1 ? kLineHover : kLine);
        });
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    // Backgrounds.
    // The head strip's picture (head_bg) is the self-drawn dialogs' header,
    // drawn in ../helpers.
    save("title_bg", 8, 46, [](QPainter& p) {
        verticalBand(p, 8, 46, QColor(44, 44, 44), QColor(22, 22, 22), QColor(75, 74, 74));
    });
    save("status_bg", 8, 19,
         [](QPainter& p) { verticalBand(p, 8, 19, QColor(30, 30, 30), QColor(8, 8, 8), QColor(0, 0, 0)); });
    // The left column is as wide as its widest tab button (tens of pixels,
    // more with larger fonts): the picture covers any such width, so the
    // column shows no ground beside it.
    save("left_bg", 256, 8, [](QPainter& p) {
        QLinearGradient g(0, 0, 64, 0);
        g.setColorAt(0, QColor(40, 40, 40));
        g.setColorAt(1, QColor(20, 20, 20));
        p.fillRect(0, 0, 256, 8, g);
    });
    save("tr_title", 8, 24, [](QPainter& p) {
        verticalBand(p, 8, 24, QColor(48, 48, 56), QColor(24, 24, 30), QColor(75, 74, 74));
    });

    // The logo strip (":/selfconf/title.png") is the window helpers' picture,
    // shared with the dialogs' title bands.

    // Window buttons.
    for (bool hover : {false, true}) {
        const QString s = hover ? "_h" : "_n";
        windowButton("t_min" + s, hover, [](QPainter& p) { p.drawLine(QPointF(8, 17), QPointF(18, 17)); });
        windowButton("t_max" + s, hover, [](QPainter& p) { p.drawRect(QRectF(8, 8, 10, 10)); });
        windowButton("t_normalize" + s, hover, [](QPainter& p) {
            p.drawRect(QRectF(7.5, 10.5, 8, 8));
            p.drawPolyline(QPolygonF({QPointF(10.5, 10.5), QPointF(10.5, 7.5), QPointF(18.5, 7.5),
                                      QPointF(18.5, 15.5), QPointF(15.5, 15.5)}));
        });
        windowButton(
            "t_close" + s, hover,
            [](QPainter& p) {
                p.drawLine(QPointF(8, 8), QPointF(18, 18));
                p.drawLine(QPointF(18, 8), QPointF(8, 18));
            },
            QColor(200, 40, 30));
    }

    // Update button: an arrow into a tray, orange like its text.
    for (bool hover : {false, true}) {
        save(hover ? "update_h" : "update_n", 16, 16, [hover](QPainter& p) {
            const QColor c = hover ? QColor(0xfd, 0x7a, 0x10) : QColor(0xba, 0x4f, 0x1b);
            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawLine(QPointF(8, 2), QPointF(8, 10));
            p.drawPolyline(QPolygonF({QPointF(4.5, 7), QPointF(8, 10.5), QPointF(11.5, 7)}));
            p.drawPolyline(QPolygonF({QPointF(2, 10), QPointF(2, 14), QPointF(14, 14), QPointF(14, 10)}));
        });
    }

    // Title row.
    titleIcon("t_return", [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(9, 5), QPointF(4, 10), QPointF(9, 15)}));
        QPainterPath path(QPointF(4, 10));
        path.lineTo(14, 10);
        path.cubicTo(20, 10, 20, 19, 14, 19);
        path.lineTo(10, 19);
        p.drawPath(path);
    });
    titleIcon("t_trend", [](QPainter& p) {
        p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(3, 20), QPointF(21, 20)}));
        p.drawPolyline(QPolygonF({QPointF(5, 16), QPointF(10, 10), QPointF(14, 13), QPointF(20, 5)}));
    });
    titleIcon("t_selfselect", [](QPainter& p) {
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2) ? 4.0 : 9.0;
            const qreal a = -3.14159265358979 / 2 + i * 3.14159265358979 / 5;
            star << QPointF(12 + r * std::cos(a), 12.5 + r * std::sin(a));
        }
        p.drawPolygon(star);
    });
    titleIcon("webnet", [](QPainter& p) {
        p.drawEllipse(QRectF(3, 3, 18, 18));
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
    });
    titleIcon("showtrade", [](QPainter& p) {
        p.drawRect(QRectF(3, 5, 18, 14));
        p.drawLine(QPointF(3, 9), QPointF(21, 9));
        p.drawLine(QPointF(6, 14), QPointF(11, 14));
        p.drawLine(QPointF(14, 14), QPointF(18, 14));
    });

    // Scroll-bar arrows: 0 up, 1 right, 2 down, 3 left.
    arrow("scr_t", 0);
    arrow("scr_r", 1);
    arrow("scr_b", 2);
    arrow("scr_l", 3);

    // Trading area's close button.
    const char* closeStates[] = {"tsyclose_n", "tsyclose_h", "tsyclose_p"};
    const QColor closeBacks[] = {QColor(0, 0, 0, 0), QColor(200, 40, 30), QColor(140, 25, 20)};
    for (int s = 0; s < 3; ++s) {
        save(closeStates[s], 16, 16, [&](QPainter& p) {
            p.setBrush(closeBacks[s]);
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
            p.setPen(QPen(s ? kLineHover : kLine, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            p.drawLine(QPointF(11, 5), QPointF(5, 11));
        });
    }

    // Message card frame: 9-pixel border around a dark face.
    save("scra_bg", 32, 32, [](QPainter& p) {
        p.setBrush(QColor(28, 28, 28));
        p.setPen(QPen(QColor(70, 70, 70), 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, 31, 31), 6, 6);
        p.setPen(QPen(QColor(45, 45, 45), 1));
        p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 4, 4);
    });

    // Network lamps.
    lamp("ns_notconnected", QColor(210, 30, 30));
    lamp("ns_connected", QColor(30, 190, 50));
    lamp("ns_waiting", QColor(40, 110, 230));
    lamp("ns_reconnecting", QColor(240, 140, 20));

    // Tooltip bubble, its tail at the lower left (border widths 6 6 10 18).
    save("tooltip", 25, 17, [](QPainter& p) {
        QPainterPath path;
        path.addRoundedRect(QRectF(0.5, 0.5, 24, 11), 3, 3);
        QPainterPath tail;
        tail.moveTo(4, 11);
        tail.lineTo(4, 16.5);
        tail.lineTo(10, 11);
        tail.closeSubpath();
        p.fillPath(path.united(tail), QColor(20, 45, 95, 235));
        p.setPen(QPen(QColor(70, 110, 180), 1));
        p.drawPath(path.united(tail));
    });
    return 0;
}
