// Drawing on a K-line chart of the shipped scripts, as a user does it: "画线",
// a tool button of the panel, a drag on the chart; the figure stays on its
// bars while the chart scrolls and changes period, clicks deselect and select
// it, and its context menu deletes it.

#include "ChartScriptFixture.h"

#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "script/KxQuillonLua_GraphWindow.h"

#include <QMenu>
#include <QPushButton>
#include <QtTest>

using namespace ChartScripts;

namespace {
const QColor kPen(QColor::colorNames().at(0)); // the panel's first colour

// The columns of pen-coloured pixels as "left-right" and the row they lie in
// (the segment is level), or "" when there are none.
QString penSpan(const QImage& image)
{
    int left = -1, right = -1, row = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == kPen) {
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x);
                row = y;
            }
        }
    }
    return left < 0 ? QString() : QString("%1-%2@%3").arg(left).arg(right).arg(row);
}

// An anchor square (red outline) near the point.
bool hasAnchorSquare(const QImage& image, QPoint at)
{
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            if (image.pixelColor(at + QPoint(dx, dy)) == QColor(Qt::red))
                return true;
    return false;
}

// A move with the left button held, delivered at once (QTest's moves go
// through the window system and arrive later).
void dragTo(QWidget* widget, QPoint p)
{
    QMouseEvent move(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void chooseFromNextMenu(const QString& text)
{
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            if (action->text() == text) {
                menu->close();
                action->trigger();
                return;
            }
        }
        menu->close();
    });
}
} // namespace

class TestChartDrawing : public QObject
{
    Q_OBJECT

private slots:
    void segmentDrawnOnAChartStaysOnItsBars()
    {
        Env env;
        env.fill({1}, 1);
        Env::putHistory(env.merp(1, 1), 6, dayBars(200));
        Env::putHistory(env.merp(1, 1), 5, dayBars(200));
        KxQuillonLua_GraphWindow window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.grab();

        QPushButton* draw = nullptr;
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("画线"))
                draw = b;
        QVERIFY(draw);
        draw->click();
        auto* panel = window.findChild<KxQuillonLua_AnalysisAlgorithm*>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        panel->findChild<QPushButton*>("SEGMENT")->click();

        QWidget* chart = nullptr;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->inherits("KxQuillonLua_GraphWidget") && w->isVisible())
                chart = w;
        QVERIFY(chart);
        chart->grab(); // the chart as the user sees it, narrowed by the panel
        const int left = env.eval(&window, "win.charts[1].view.areas.left").toInt();
        const int top = env.eval(&window, "win.charts[1].view.areas.priceTop").toInt();
        const int plotW = env.eval(&window, "win.charts[1].view.areas.plotW").toInt();
        const int space = env.eval(&window, "win.charts[1].space").toInt();
        QVERIFY(plotW > 300);
        const int y = top + 60;
        const QPoint from(left + plotW / 4, y), to(left + plotW / 2, y);
        QTest::mousePress(chart, Qt::LeftButton, Qt::NoModifier, from);
        dragTo(chart, QPoint(from.x() + 20, y));
        dragTo(chart, to);
        QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, to);
        QEvent leave(QEvent::Leave); // no crosshair over the figure
        QApplication::sendEvent(chart, &leave);

        const QString drawn = penSpan(chart->grab().toImage());
        QVERIFY2(!drawn.isEmpty(), "segment painted");
        const int drawnLeft = drawn.section('-', 0, 0).toInt();
        QVERIFY(qAbs(drawnLeft - from.x()) <= space);
        const QPoint firstAnchor(drawn.section('@', 0, 0).section('-', 1).toInt() + 3,
                                 drawn.section('@', 1).toInt());
        QVERIFY(hasAnchorSquare(chart->grab().toImage(), firstAnchor));

        // Ten bars back: the segment moves right with its bars.
        env.eval(&window, "(function() win.charts[1]:scroll(10) end)()");
        const QString scrolled = penSpan(chart->grab().toImage());
        QCOMPARE(scrolled.section('-', 0, 0).toInt(), drawnLeft + 10 * space);
        env.eval(&window, "(function() win.charts[1]:scroll(-10) end)()");
        QCOMPARE(penSpan(chart->grab().toImage()), drawn);

        // Another period and back.
        window.setOneGraphInfo(5, {1, Env::code(1, 1)});
        chart->grab();
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        QCOMPARE(penSpan(chart->grab().toImage()), drawn);

        // A click on an empty spot deselects it (its anchors go), a click on
        // it selects it again.
        const QPoint empty(left + plotW - 20, top + 5);
        QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, empty);
        QApplication::sendEvent(chart, &leave);
        QTRY_VERIFY(!hasAnchorSquare(chart->grab().toImage(), firstAnchor));
        QCOMPARE(penSpan(chart->grab().toImage()), drawn);
        const QPoint middle((from.x() + to.x()) / 2, y + 1);
        QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, middle);
        QApplication::sendEvent(chart, &leave);
        QTRY_VERIFY(hasAnchorSquare(chart->grab().toImage(), firstAnchor));

        // Its context menu deletes it.
        chooseFromNextMenu(QString::fromUtf8("删除(&D)"));
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, chart->mapToGlobal(middle));
        QApplication::sendEvent(chart, &menuEvent);
        QTRY_COMPARE(penSpan(chart->grab().toImage()), QString());
        QCOMPARE(lua_gettop(env.L), 0);
    }
};

QTEST_MAIN(TestChartDrawing)
#include "tst_chartdrawing.moc"
