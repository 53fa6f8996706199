// Draws the message-centre class pictures (title-bar buttons) into this
// folder, in the line style of the main window's title icons. They are
// committed; run this only to change them:
//   g++ -std=c++17 -fPIC draw_message_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/drawmsg &&
//   QT_QPA_PLATFORM=offscreen /tmp/drawmsg .
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

QString g_dir;

void titleIcon(const QString& base, const std::function<void(QPainter&)>& glyph)
{
    for (bool hover : {false, true}) {
        QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(hover ? QColor(0xff, 0xff, 0xff) : QColor(0xd0, 0xd0, 0xd0), 1.8, Qt::SolidLine,
                      Qt::RoundCap, Qt::RoundJoin));
        glyph(p);
        p.end();
        image.save(g_dir + "/" + base + (hover ? "_h" : "_n") + ".png");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    g_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    // A notice board: a loudspeaker.
    titleIcon("msg0", [](QPainter& p) {
        QPainterPath horn;
        horn.moveTo(4, 9);
        horn.lineTo(9, 9);
        horn.lineTo(16, 4);
        horn.lineTo(16, 20);
        horn.lineTo(9, 15);
        horn.lineTo(4, 15);
        horn.closeSubpath();
        p.drawPath(horn);
        p.drawArc(QRectF(15, 8, 6, 8), -60 * 16, 120 * 16);
    });
    // News: a folded paper with lines.
    titleIcon("msg1", [](QPainter& p) {
        p.drawRect(QRectF(4, 4, 16, 16));
        p.drawLine(QPointF(7, 9), QPointF(17, 9));
        p.drawLine(QPointF(7, 13), QPointF(17, 13));
        p.drawLine(QPointF(7, 17), QPointF(13, 17));
    });
    // Mail: an envelope.
    titleIcon("msg2", [](QPainter& p) {
        p.drawRect(QRectF(3, 6, 18, 13));
        p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(12, 13), QPointF(21, 6)}));
    });
    // A bell.
    titleIcon("msg3", [](QPainter& p) {
        QPainterPath bell;
        bell.moveTo(5, 17);
        bell.cubicTo(7, 15, 6, 5, 12, 5);
        bell.cubicTo(18, 5, 17, 15, 19, 17);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(10.5, 20), QPointF(13.5, 20));
    });
    return 0;
}
