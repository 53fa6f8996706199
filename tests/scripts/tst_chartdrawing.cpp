// Drawing on the charts of the shipped scripts, as a user does it: "画线", a
// tool button of the panel, a drag on the chart. Every tool draws on the
// K-line and the time-sharing chart; figures stay on their bars and prices
// while the chart scrolls, zooms and changes period, paint inside the plot
// only, belong to their product, and hear the left button alone; a scroll is
// never a click.

#include "ChartScriptFixture.h"

#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsPool.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"
#include "script/KxQuillonLua_GraphWindow.h"

#include <QMenu>
#include <QPushButton>
#include <QTextCodec>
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

// Closes the next menu that opens; its entries' texts go to the list.
QSharedPointer<QStringList> closeNextMenu()
{
    auto texts = QSharedPointer<QStringList>::create();
    QTimer::singleShot(0, [texts] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                *texts << action->text();
            menu->close();
        }
    });
    return texts;
}

int penPixels(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == kPen;
    return n;
}

// The first pixel outside the area where the pictures differ, as "x,y", or "".
QString changedOutside(const QImage& before, const QImage& after, const QRect& area)
{
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!area.contains(x, y) && before.pixel(x, y) != after.pixel(x, y))
                return QString("%1,%2").arg(x).arg(y);
    return QString();
}

// The chart page of the shipped scripts with the drawing tools shown, its
// first chart showing a product of market 1. Every product has day bars
// (period 6), one-minute bars (period 0) and today's time-sharing series.
class ChartPage
{
public:
    explicit ChartPage(int products = 1)
    {
        env.fill({1}, products);
        for (int n = 1; n <= products; ++n) {
            KxQuillon_Merp* m = env.merp(1, n);
            // Prices of neighbouring products overlap: a figure shown on the
            // wrong one would be seen.
            const double base = 100.0 + 2.0 * (n - 1);
            Env::putHistory(m, 6, dayBars(200, base));
            Env::putHistory(m, 0, minuteBars(240, base));
            Env::putHistory(m, 9, minuteBars(240, base));
        }
        window.resize(900, 600);
        window.show();
    }

    // Shows product n in a period and the tool panel beside the charts.
    bool open(int period, int n = 1)
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        show(period, n);
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text() == QString::fromUtf8("画线"))
                b->click();
        panel = window.findChild<KxQuillonLua_AnalysisAlgorithm*>();
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->inherits("KxQuillonLua_GraphWidget") && w->isVisible())
                chart = w;
        if (!panel || !panel->isVisible() || !chart)
            return false;
        picture(); // the chart as the user sees it, narrowed by the panel
        return true;
    }
    void show(int period, int n)
    {
        window.setOneGraphInfo(period, {1, Env::code(1, n)});
        picture();
    }

    QPushButton* toolButton(const char* name) const { return panel->findChild<QPushButton*>(name); }
    void arm(const char* name) { toolButton(name)->click(); }

    int value(const QByteArray& expression) { return env.eval(&window, expression).toInt(); }
    // The price pane inside its frame lines, where figures may paint.
    QRect plot()
    {
        return QRect(value("win.charts[1].view.areas.left"), value("win.charts[1].view.areas.priceTop") + 1,
                     value("win.charts[1].view.areas.plotW"), value("win.charts[1].view.areas.priceH") - 1);
    }
    // A point of the plot by its fractions of the width and height.
    QPoint at(double fx, double fy)
    {
        const QRect r = plot();
        return QPoint(r.left() + int(fx * r.width()), r.top() + int(fy * r.height()));
    }

    // The picture without the crosshair.
    QImage picture()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart ? chart : static_cast<QWidget*>(&window), &leave);
        return chart ? chart->grab().toImage() : window.grab().toImage();
    }

    void press(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mousePress(chart, Qt::LeftButton, modifiers, p);
    }
    // Left button held, in steps of at most 10 pixels.
    void moveTo(QPoint from, QPoint to)
    {
        const int steps = qMax(1, qMax(qAbs(to.x() - from.x()), qAbs(to.y() - from.y())) / 10);
        for (int i = 1; i <= steps; ++i)
            dragTo(chart, from + (to - from) * i / steps);
    }
    void release(QPoint p) { QTest::mouseRelease(chart, Qt::LeftButton, Qt::NoModifier, p); }
    void drag(QPoint from, QPoint to)
    {
        press(from);
        moveTo(from, to);
        release(to);
    }
    void click(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(chart, Qt::LeftButton, modifiers, p);
    }
    // As the window system gives it: press, menu request, release.
    void rightClick(QPoint p)
    {
        QTest::mousePress(chart, Qt::RightButton, Qt::NoModifier, p);
        QContextMenuEvent request(QContextMenuEvent::Mouse, p, chart->mapToGlobal(p));
        QApplication::sendEvent(chart, &request);
        QTest::mouseRelease(chart, Qt::RightButton, Qt::NoModifier, p);
    }

    // The drawing-tool pool of the first chart's product; null without one.
    KxQuillonLua_AnalysisAlgorithmsPool* pool()
    {
        lua_State* L = env.L;
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, window.hostedObject()->ref());
        lua_setglobal(L, "win");
        KxQuillonLua_AnalysisAlgorithmsPool* found = nullptr;
        if (luaL_dostring(L, "return win.charts[1].tools") == LUA_OK)
            found = algorithmPoolFromValue(L, -1);
        lua_settop(L, top);
        return found;
    }
    int figures()
    {
        KxQuillonLua_AnalysisAlgorithmsPool* p = pool();
        return p ? int(p->elements().size()) : -1;
    }
    bool selected(int index)
    {
        KxQuillonLua_AnalysisAlgorithmsPool* p = pool();
        return p && index < int(p->elements().size()) && p->elements()[size_t(index)]->isSelected();
    }
    // The figure's name under the point, "" for none.
    QString toolTip(QPoint p)
    {
        const QByteArray tip =
            env.eval(&window, QByteArray("DrawTools.__toolTip(win.charts[1].tools, ") +
                                  QByteArray::number(p.x()) + ", " + QByteArray::number(p.y()) + ")")
                .toByteArray();
        return QTextCodec::codecForName("GBK")->toUnicode(tip);
    }

    // The column the first chart's view gives the bar or minute of time t
    // (-1 when none shown has that time), and the row of a price.
    int columnOfTime(int t)
    {
        return value("(function() local c = win.charts[1] local v = c.view"
                     " for j = 1, v.n do if v.bars[j + v.skip][6] == " +
                     QByteArray::number(t) +
                     " then return VectorMeta.__get(c.vectors.xs, j) end end return -1 end)()");
    }
    int rowOfPrice(double price)
    {
        return value("math.floor((win.charts[1].view.y0 - " + QByteArray::number(price, 'g', 17) +
                     ") / win.charts[1].view.dpp)");
    }

    Env env;
    KxQuillonLua_GraphWindow window;
    QWidget* chart = nullptr;
    KxQuillonLua_AnalysisAlgorithm* panel = nullptr;
};

// The drawn segment of a pool, by its index.
KxQuillonLua_AnalysisAlgorithmsLine* segmentOf(KxQuillonLua_AnalysisAlgorithmsPool* pool, int index)
{
    if (!pool || index >= int(pool->elements().size()))
        return nullptr;
    return dynamic_cast<KxQuillonLua_AnalysisAlgorithmsLine*>(pool->elements()[size_t(index)].get());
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

    void everyToolDrawsOnEveryChart_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<int>("period");
        const char* tools[] = {"SEGMENT",       "LINE",
                               "FIBONACCIARCS", "FIBONACCILINES",
                               "GANNLINE",      "SPEEDRESISTANCELINES",
                               "HILEXS",        "FIBONACCICYCLELINES",
                               "CYCLELINES",    "RECTANGLE",
                               "ELLIPSE",       "EQUIDISTANTCHANNELLINES"};
        for (const char* tool : tools) {
            QTest::addRow("%s on the day K-line chart", tool) << QByteArray(tool) << 6;
            QTest::addRow("%s on the time-sharing chart", tool) << QByteArray(tool) << 9;
        }
    }
    void everyToolDrawsOnEveryChart()
    {
        QFETCH(QByteArray, tool);
        QFETCH(int, period);
        ChartPage page;
        QVERIFY(page.open(period));
        QCOMPARE(penPixels(page.picture(), page.plot()), 0);
        page.arm(tool.constData());
        const QPoint from = page.at(0.35, 0.3), to = page.at(0.6, 0.65);
        page.drag(from, to);
        QCOMPARE(page.figures(), 1);
        QVERIFY(penPixels(page.picture(), page.plot()) > 20);
        QVERIFY2(page.toolTip(to).startsWith(page.toolButton(tool.constData())->toolTip()),
                 qPrintable(page.toolTip(to)));
    }

    // Figures larger than the plot: the spiral always reaches past its
    // farthest corner, the arcs' radii follow the drag. During the drag the
    // figure is painted over the picture, after it into the picture.
    void figuresPaintInsideThePlotOnly_data()
    {
        QTest::addColumn<QByteArray>("tool");
        QTest::addColumn<int>("period");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::newRow("golden spiral at the right edge of the K-line chart")
            << QByteArray("HILEXS") << 6 << QPointF(0.97, 0.5) << QPointF(0.9, 0.45);
        QTest::newRow("golden spiral at the left edge of the time-sharing chart")
            << QByteArray("HILEXS") << 9 << QPointF(0.02, 0.9) << QPointF(0.08, 0.8);
        QTest::newRow("Fibonacci arcs over the whole height")
            << QByteArray("FIBONACCIARCS") << 6 << QPointF(0.5, 0.98) << QPointF(0.7, 0.02);
    }
    void figuresPaintInsideThePlotOnly()
    {
        QFETCH(QByteArray, tool);
        QFETCH(int, period);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        ChartPage page;
        QVERIFY(page.open(period));
        page.arm(tool.constData());
        const QRect plot = page.plot();
        const QImage before = page.picture();
        const QPoint a = page.at(from.x(), from.y()), b = page.at(to.x(), to.y());
        page.press(a);
        page.moveTo(a, b);
        const QImage dragging = page.picture();
        QVERIFY(penPixels(dragging, plot) > 20);
        QCOMPARE(changedOutside(before, dragging, plot), QString());
        page.release(b);
        const QImage drawn = page.picture();
        QCOMPARE(page.figures(), 1);
        QVERIFY(penPixels(drawn, plot) > 20);
        QCOMPARE(changedOutside(before, drawn, plot), QString());
    }

    void figureMovesAndGoesOnTheTimeSharingChart()
    {
        ChartPage page;
        QVERIFY(page.open(9));
        page.arm("SEGMENT");
        const QPoint from = page.at(0.3, 0.4), to = page.at(0.5, 0.4);
        page.drag(from, to);
        page.click(page.at(0.9, 0.9));
        const QString drawn = penSpan(page.picture());
        QVERIFY(!drawn.isEmpty());
        const QPoint middle((from.x() + to.x()) / 2, from.y());
        page.click(middle); // selects it; a selected figure can be moved
        page.drag(middle, middle + QPoint(40, 0));
        page.click(page.at(0.9, 0.9));
        const QString moved = penSpan(page.picture());
        QCOMPARE(moved.section('-', 0, 0).toInt(), drawn.section('-', 0, 0).toInt() + 40);
        QCOMPARE(moved.section('@', 1), drawn.section('@', 1));
        page.click(middle + QPoint(40, 0));
        QTest::keyClick(page.chart, Qt::Key_Delete);
        QCOMPARE(page.figures(), 0);
        QCOMPARE(penSpan(page.picture()), QString());
    }

    void scrollingNeverSelects()
    {
        ChartPage page;
        QVERIFY(page.open(6));
        const int space = page.value("win.charts[1].space");
        page.arm("SEGMENT");
        const QPoint from = page.at(0.3, 0.4), to = page.at(0.6, 0.4);
        page.drag(from, to);
        page.click(page.at(0.9, 0.9)); // deselects it
        QVERIFY(!page.selected(0));

        // From an empty spot under the figure onto it: the chart scrolls three
        // bars and the figure moves with its bars under the release.
        const QPoint empty((from.x() + to.x()) / 2, from.y() + 60);
        const QPoint onIt(empty.x() + 3 * space + space / 2, from.y());
        page.press(empty);
        page.moveTo(empty, onIt);
        page.release(onIt);
        QCOMPARE(page.value("win.charts[1].offset"), 3);
        QVERIFY(page.toolTip(onIt).startsWith(QString::fromUtf8("线段")));
        QVERIFY(!page.selected(0));

        // A plain click selects it, Delete removes it.
        page.click(onIt);
        QVERIFY(page.selected(0));
        QTest::keyClick(page.chart, Qt::Key_Delete);
        QCOMPARE(page.figures(), 0);
        QCOMPARE(penPixels(page.picture(), page.plot()), 0);
    }

    void rightButtonOnlyOpensMenus()
    {
        ChartPage page;
        QVERIFY(page.open(6));
        // With a tool armed the right button makes nothing: the chart's menu.
        page.arm("SEGMENT");
        auto texts = closeNextMenu();
        page.rightClick(page.at(0.5, 0.5));
        QCOMPARE(page.figures(), 0);
        QVERIFY(!texts->isEmpty());
        QVERIFY(!texts->contains(QString::fromUtf8("属性")));

        // Two selected figures: the menu of one keeps both selected.
        page.arm("SEGMENT");
        page.drag(page.at(0.2, 0.3), page.at(0.5, 0.3));
        page.arm("SEGMENT");
        const QPoint second = page.at(0.4, 0.6);
        page.drag(page.at(0.2, 0.6), second);
        page.click(page.at(0.35, 0.3), Qt::ShiftModifier);
        QVERIFY(page.selected(0) && page.selected(1));
        texts = closeNextMenu();
        page.rightClick(second);
        QVERIFY(texts->contains(QString::fromUtf8("属性")));
        QVERIFY(page.selected(0) && page.selected(1));
        QCOMPARE(page.figures(), 2);
    }

    void figuresBelongToTheirProduct()
    {
        ChartPage page(2);
        QVERIFY(page.open(6, 1));
        page.arm("SEGMENT");
        page.drag(page.at(0.3, 0.4), page.at(0.6, 0.4));
        page.click(page.at(0.9, 0.9));
        const QString drawn = penSpan(page.picture());
        QVERIFY(!drawn.isEmpty());
        KxQuillonLua_AnalysisAlgorithmsPool* first = page.pool();

        page.show(6, 2);
        QCOMPARE(penSpan(page.picture()), QString());
        QVERIFY(page.pool() != first);
        QCOMPARE(page.figures(), 0);
        page.arm("SEGMENT");
        page.drag(page.at(0.2, 0.7), page.at(0.4, 0.7));
        QCOMPARE(page.figures(), 1);

        page.show(6, 1);
        QCOMPARE(page.pool(), first);
        QCOMPARE(penSpan(page.picture()), drawn);
    }

    // A level segment keeps its anchors' times and prices: wherever the view
    // puts their bars or minutes, its ends are there.
    void figuresKeepTheirTimesAndPrices_data()
    {
        QTest::addColumn<int>("drawnOn");
        QTest::addColumn<QByteArray>("change"); // Lua, run on the chart page
        QTest::addColumn<int>("shownOn");
        QTest::newRow("zoomed in on the day chart")
            << 6 << QByteArray("win.charts[1]:onKeyPress(Qt.Key_Up)") << 6;
        QTest::newRow("zoomed out on the day chart")
            << 6 << QByteArray("win.charts[1]:onKeyPress(Qt.Key_Down)") << 6;
        QTest::newRow("from the time-sharing chart to the minute chart by F5")
            << 9 << QByteArray("win:changeKlineOrFenshi()") << 0;
        QTest::newRow("from the minute chart to the time-sharing chart by F5")
            << 0 << QByteArray("win:changeKlineOrFenshi()") << 9;
    }
    void figuresKeepTheirTimesAndPrices()
    {
        QFETCH(int, drawnOn);
        QFETCH(QByteArray, change);
        QFETCH(int, shownOn);
        ChartPage page;
        // F5 goes back to the K-line period last shown.
        QVERIFY(page.open(drawnOn == 9 ? 0 : drawnOn));
        if (drawnOn == 9)
            page.show(9, 1);
        page.arm("SEGMENT");
        // On two bars (minutes) that the other view shows too.
        const QByteArray n = drawnOn == 9 ? "60" : "40";
        const int y = page.at(0, 0.5).y();
        page.drag(
            QPoint(page.value("VectorMeta.__get(win.charts[1].vectors.xs, win.charts[1].view.n - " + n + ")"),
                   y),
            QPoint(page.value("VectorMeta.__get(win.charts[1].vectors.xs, win.charts[1].view.n - 10)"), y));
        page.click(page.at(0.5, 0.95)); // deselected: no anchor squares
        const QString drawn = penSpan(page.picture());
        KxQuillonLua_AnalysisAlgorithmsLine* segment = segmentOf(page.pool(), 0);
        QVERIFY(segment);
        const AlgorithmProperties start = *segment->startNode()->properties();
        const AlgorithmProperties end = *segment->endNode()->properties();
        QVERIFY(end.time > 0 && start.time > end.time);

        page.value("(function() " + change + " end)()");
        QCOMPARE(page.value("win.charts[1].period"), shownOn);
        const QString shown = penSpan(page.picture());
        QVERIFY2(shown != drawn, qPrintable(shown));
        const int left = page.columnOfTime(end.time), right = page.columnOfTime(start.time);
        QVERIFY(left >= 0 && right > left);
        QCOMPARE(shown, QString("%1-%2@%3").arg(left).arg(right).arg(page.rowOfPrice(start.price)));
    }

    // Older bars arriving before the shown ones (as scrolling back asks for)
    // shift every bar's position while the chart keeps its picture: a figure
    // stays on its bars, and one drawn afterwards lands where it is drawn.
    void figuresStayWhenOlderBarsArrive()
    {
        ChartPage page;
        QVERIFY(page.open(6));
        page.arm("SEGMENT");
        const int y = page.at(0, 0.5).y();
        const auto column = [&page](int back) {
            return page.value("VectorMeta.__get(win.charts[1].vectors.xs, win.charts[1].view.n - " +
                              QByteArray::number(back) + ")");
        };
        page.drag(QPoint(column(40), y), QPoint(column(10), y));
        page.click(page.at(0.5, 0.95));
        const QString drawn = penSpan(page.picture());
        const int first = page.value("win.charts[1].view.first");

        KxQuillon_Merp* merp = page.env.merp(1, 1);
        tBarSeries answer = dayBars(300, 100.0).mid(0, 100);
        for (const QSharedPointer<tBarData>& bar : qAsConst(merp->bars[6]))
            answer << QSharedPointer<tBarData>::create(*bar);
        page.env.pool->applyGraphData(merp, 6, answer);
        QCOMPARE(penSpan(page.picture()), drawn);
        QCOMPARE(page.value("win.charts[1].view.first"), first + 100);

        // A second segment over the same bars covers the first one exactly.
        page.arm("SEGMENT");
        page.drag(QPoint(column(40), y), QPoint(column(10), y));
        page.click(page.at(0.5, 0.95));
        QCOMPARE(penSpan(page.picture()), drawn);
        QVERIFY(segmentOf(page.pool(), 1));
    }
};

QTEST_MAIN(TestChartDrawing)
#include "tst_chartdrawing.moc"
