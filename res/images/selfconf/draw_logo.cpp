// Draws the application icon (the program's mark: a gold coin with a blue
// "Q", as in the window helpers' pictures). Run once after a change and commit
// the icon:
//   g++ -std=c++17 -fPIC draw_logo.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_logo
//   QT_QPA_PLATFORM=offscreen /tmp/draw_logo res/images/selfconf/logo_1.ico
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRadialGradient>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QColor blue(0, 119, 187);
    const QColor gold(232, 182, 64);
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, 64, 64);
    QRadialGradient g(r.center() - QPointF(r.width() / 6, r.height() / 6), r.width() * 0.7);
    g.setColorAt(0, gold.lighter(140));
    g.setColorAt(1, gold.darker(115));
    p.setPen(QPen(gold.darker(150), r.width() / 18));
    p.setBrush(g);
    p.drawEllipse(r.adjusted(2, 2, -2, -2));
    QFont f("WenQuanYi Micro Hei");
    f.setBold(true);
    f.setPixelSize(int(r.height() * 0.62));
    p.setFont(f);
    p.setPen(blue.darker(120));
    p.drawText(r, Qt::AlignCenter, "Q");
    p.end();
    QImageWriter writer(QString::fromLocal8Bit(argv[1]), "ico");
    return writer.write(img) ? 0 : 1;
}
