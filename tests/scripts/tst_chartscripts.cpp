// The shipped chart scripts in the real host: they load without errors, the
// quote list fills from the data pool and follows quotes, the K-line and
// time-sharing charts paint their bars.

#include "ChartScriptFixture.h"

#include "platform/KxText.h"
#include "script/KxQuillonLua_GraphWidget.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonUi_TrendWindow.h"

#include <QPushButton>
#include <QtTest>
#include <cstdio>
#include <unistd.h>

using namespace ChartScripts;

namespace {

// Collects what is written to the process's error stream (where the host
// reports script errors) while it lives; debug output is kept out of it.
class StderrCapture
{
public:
    StderrCapture()
    {
        fflush(stderr);
        m_file.open();
        m_saved = dup(fileno(stderr));
        dup2(m_file.handle(), fileno(stderr));
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, fileno(stderr));
        close(m_saved);
        m_saved = -1;
        qInstallMessageHandler(m_previous);
    }
    QTemporaryFile m_file;
    int m_saved = -1;
    QtMessageHandler m_previous = nullptr;
};

const QRgb kUp = qRgb(255, 60, 60);
const QRgb kDown = qRgb(0, 200, 80);

} // namespace

// The bounding rectangles of the paints a widget receives.
struct PaintRecorder : QObject
{
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            rects.append(static_cast<QPaintEvent*>(event)->region().boundingRect());
        return false;
    }
    QVector<QRect> rects;
};

class TestChartScripts : public QObject
{
    Q_OBJECT

    // A shown window of one chart of product 101 in `period`; its chart
    // widget, null when the window was not shown.
    static QWidget* showChart(KxQuillonLua_GraphWindow& window, int period)
    {
        window.resize(800, 600);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        window.setOneGraphInfo(period, {1, Env::code(1, 1)});
        return window.findChild<KxQuillonLua_GraphWidget*>();
    }

    // The first chart's picture drawn again from nothing kept.
    static QImage pictureFromScratch(Env& env, KxQuillonLua_GraphWindow& window, QWidget* chart)
    {
        env.eval(&window, "(function() local c = win.charts[1] c.data = nil c.dirty = true end)()");
        return chart->grab().toImage();
    }

private slots:
    void loadWithoutErrors()
    {
        QByteArray errors;
        int top = -1;
        {
            StderrCapture capture;
            Env env;
            top = lua_gettop(env.L);
            errors = capture.text();
            // The classes the program constructs, and the widget kinds they build on.
            for (const char* name :
                 {"Size", "Point", "Rect", "DataPoolMeta", "MainWindow", "TrendWindow", "TestWidget"}) {
                lua_getglobal(env.L, name);
                QVERIFY2(lua_istable(env.L, -1), name);
                lua_getfield(env.L, -1, "new");
                QVERIFY2(lua_isfunction(env.L, -1), name);
                lua_pop(env.L, 2);
            }
        }
        QVERIFY2(errors.isEmpty(), errors.constData());
        QCOMPARE(top, 0); // no start file leaves values behind
    }

    // Texts cross the script boundary in GBK, so the texts file must be GBK.
    void textsAreGbk()
    {
        Env env;
        lua_getglobal(env.L, "T");
        lua_getfield(env.L, -1, "watch");
        QCOMPARE(KxText::fromGbk(QByteArray(lua_tostring(env.L, -1))), QStringLiteral("自选"));
        lua_getfield(env.L, -2, "periods");
        lua_rawgeti(env.L, -1, 6);
        QCOMPARE(KxText::fromGbk(QByteArray(lua_tostring(env.L, -1))), QStringLiteral("日线"));
        lua_settop(env.L, 0);
    }

    void valueClasses()
    {
        Env env;
        QVERIFY(luaL_dostring(env.L, R"(
            local s = Size.new() s[1] = 3 s[2] = 4
            local p = Point.new({5, 6})
            local r = Rect.new({1, 2, 30, 40})
            return s.w, s.h, p.x, p.y, r.x, r.y, r.w, r.h, r[3]
        )") == LUA_OK);
        const double expected[] = {3, 4, 5, 6, 1, 2, 30, 40, 30};
        for (int i = 0; i < 9; ++i)
            QCOMPARE(lua_tonumber(env.L, i + 1), expected[i]);
        lua_settop(env.L, 0);
    }

    void quoteListFillsAndFollowsQuotes()
    {
        Env env;
        env.fill({1, 2}, 6);
        const QDateTime now = QDateTime::currentDateTime();
        for (int n = 1; n <= 6; ++n)
            Env::putQuote(env.merp(1, n), quote(10 + n, 10, 100 * n, now)); // all up
        KxQuillonUi_TrendWindow window;
        const int top = lua_gettop(env.L);
        window.setMarketsInfo();
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(lua_gettop(env.L), top);

        // Pages: market 1, market 2, all products, the watch list.
        QCOMPARE(window.currentPage(), 0);
        QCOMPARE(env.eval(&window, "#win.list.rows").toInt(), 6);
        QCOMPARE(env.eval(&window, "#win.tabs").toInt(), 4);
        QImage image = window.grab().toImage();
        QVERIFY(colourCount(image) > 10);
        QVERIFY(candleCount(image, image.rect(), kUp, kUp) > 0); // rising prices in red

        window.setCurrentPage(2);
        QCOMPARE(window.currentPage(), 2);
        QCOMPARE(env.eval(&window, "#win.list.rows").toInt(), 12);

        // A quote for a shown product reaches the list on its next refresh.
        Env::putQuote(env.merp(2, 3), quote(7.5, 10, 900, now.addSecs(1)));
        QTRY_COMPARE(env.eval(&window, R"(
            (function() for _, r in ipairs(win.list.rows) do if r.code == "203" then return r.last end end end)()
        )")
                         .toDouble(),
                     7.5);

        // Sorting by the last price, highest first.
        QVERIFY(env.eval(&window, "(function() win.list.sortKey = 'last' win.list:sortRows()"
                                  " return win.list.rows[1].code end)()")
                    .toByteArray() == "106");

        // The watch list page holds what the products' functions put there.
        env.eval(&window, "(function() win.list.rows[1].merp:__setselfselect(true) end)()");
        window.setCurrentPage(3);
        QCOMPARE(env.eval(&window, "#win.list.rows").toInt(), 1);
        env.pool->setSelfSelect(1, Env::code(1, 6), false);
        window.refreshSelfSelect();
        QCOMPARE(env.eval(&window, "#win.list.rows").toInt(), 0);
        QCOMPARE(lua_gettop(env.L), top);
    }

    // The page tabs follow the markets of each login: one per market, then
    // "all" and the watch list, in order, the first page's tab alone checked,
    // one tab checked at a time when clicked. Tabs of an earlier login are
    // renamed rather than made again; surplus ones go.
    void pageTabsFollowTheMarkets_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::newRow("same markets") << QList<int>{1, 2} << QList<int>{1, 2};
        QTest::newRow("other markets, as many") << QList<int>{1, 2} << QList<int>{3, 4};
        QTest::newRow("more markets") << QList<int>{1} << QList<int>{1, 2, 3};
        QTest::newRow("fewer markets") << QList<int>{1, 2, 3} << QList<int>{2};
        QTest::newRow("no markets any more") << QList<int>{1, 2} << QList<int>{};
    }
    void pageTabsFollowTheMarkets()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        Env env;
        KxQuillonUi_TrendWindow window;
        window.resize(1000, 500);
        window.show();
        const auto tabs = [&window] {
            QList<QPushButton*> shown;
            for (QPushButton* button : window.findChildren<QPushButton*>())
                if (button->isVisible())
                    shown << button;
            std::sort(shown.begin(), shown.end(),
                      [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
            return shown;
        };
        env.fill(before, 2);
        window.setMarketsInfo();
        window.setCurrentPage(before.size()); // "all"
        const QList<QPushButton*> earlier = tabs();
        QCOMPARE(earlier.size(), before.size() + 2);

        env.fill(after, 2);
        window.setMarketsInfo();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QPushButton*> later = tabs();
        QStringList titles;
        for (int id : after)
            titles << QStringLiteral("Market %1").arg(id);
        titles << KxText::fromGbk(env.eval(&window, "T.all").toByteArray())
               << KxText::fromGbk(env.eval(&window, "T.watch").toByteArray());
        QStringList shownTitles;
        QList<bool> checked;
        for (QPushButton* button : later) {
            shownTitles << button->text();
            checked << button->isChecked();
        }
        QCOMPARE(shownTitles, titles);
        QList<bool> firstOnly;
        for (int i = 0; i < titles.size(); ++i)
            firstOnly << (i == 0);
        QCOMPARE(checked, firstOnly);
        QCOMPARE(env.eval(&window, "#win.tabs").toInt(), titles.size());
        QCOMPARE(window.findChildren<QPushButton*>().size(), titles.size());
        for (int i = 0; i < qMin(earlier.size(), later.size()); ++i)
            QCOMPARE(later[i], earlier[i]);

        // Clicking the last tab shows the watch list and leaves it alone checked.
        later.last()->click();
        QCOMPARE(window.currentPage(), titles.size() - 1);
        int checkedCount = 0;
        for (QPushButton* button : later)
            checkedCount += button->isChecked();
        QCOMPARE(checkedCount, 1);
        QVERIFY(later.last()->isChecked());
    }

    // Clicks on a column title sort by it, highest first, then lowest first,
    // then back to the listing order. Products without a quote (shown "--")
    // stay last either way; equal values keep the listing order.
    void quoteListSortsByColumn_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QByteArray>("codes");
        QTest::newRow("highest last price first") << 1 << QByteArray("103,101,104,102");
        QTest::newRow("lowest last price first") << 2 << QByteArray("101,104,103,102");
        QTest::newRow("listing order again") << 3 << QByteArray("101,102,103,104");
    }
    void quoteListSortsByColumn()
    {
        QFETCH(int, clicks);
        QFETCH(QByteArray, codes);
        Env env;
        env.fill({1}, 4);
        const QDateTime now = QDateTime::currentDateTime();
        Env::putQuote(env.merp(1, 1), quote(12, 10, 100, now));
        Env::putQuote(env.merp(1, 3), quote(15, 10, 100, now));
        Env::putQuote(env.merp(1, 4), quote(12, 10, 100, now));
        KxQuillonUi_TrendWindow window;
        window.setMarketsInfo();
        for (int i = 0; i < clicks; ++i) // on the title of the last price
            env.eval(&window, "(function() win.list:onMousePress({ 240, 5 }) end)()");
        QCOMPARE(env.eval(&window, R"((function()
            local t = {}
            for i, r in ipairs(win.list.rows) do t[i] = r.code end
            return table.concat(t, ",") end)())")
                     .toByteArray(),
                 codes);
    }

    // A quote repaints the row of its product, not the whole list; a list
    // sorted by a value is painted again as a whole (the rows may move). A
    // row scrolled out of view is not painted at all.
    void quoteRepaintsItsRow_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<int>("top"); // rows scrolled away above the shown ones
        QTest::addColumn<int>("product");
        QTest::addColumn<int>("line"); // 0: the whole list, -1: not shown
        QTest::newRow("listing order, third row") << false << 0 << 3 << 3;
        QTest::newRow("listing order, first row") << false << 0 << 1 << 1;
        QTest::newRow("sorted by the last price") << true << 0 << 3 << 0;
        QTest::newRow("a row scrolled out of view") << false << 2 << 1 << -1;
    }
    void quoteRepaintsItsRow()
    {
        QFETCH(bool, sorted);
        QFETCH(int, top);
        QFETCH(int, product);
        QFETCH(int, line);
        Env env;
        const int products = top > 0 ? 40 : 4;
        env.fill({1}, products);
        const QDateTime now = QDateTime::currentDateTime();
        for (int n = 1; n <= products; ++n)
            Env::putQuote(env.merp(1, n), quote(10 + n, 10, 100, now));
        KxQuillonUi_TrendWindow window;
        window.setMarketsInfo();
        if (sorted)
            env.eval(&window, "(function() win.list.sortKey = 'last' win.list:sortRows() end)()");
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.findChild<QWidget*>(QStringLiteral("quotelist"));
        QVERIFY(list);
        if (top > 0) {
            env.eval(&window, "(function() win.list:scrollTo(" + QByteArray::number(top) + ") end)()");
            QCOMPARE(env.eval(&window, "win.list.top").toInt(), top);
        }
        PaintRecorder painted(list);
        list->update();
        QTRY_VERIFY(!painted.rects.isEmpty());
        painted.rects.clear();

        Env::putQuote(env.merp(1, product), quote(30, 10, 900, now.addSecs(1)));
        if (line < 0) {
            // Once the list took the hidden row's value, a quote for the first
            // shown row must paint that row alone: a repaint of the list would
            // come first or merge into it.
            const QByteArray hidden = "win.list.rows[" + QByteArray::number(product) + "].last";
            QTRY_COMPARE_WITH_TIMEOUT(env.eval(&window, hidden).toDouble(), 30.0, 5000);
            product = top + 1;
            line = 1;
            Env::putQuote(env.merp(1, product), quote(30, 10, 900, now.addSecs(2)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!painted.rects.isEmpty(), 5000);
        const QRect expected = line == 0 ? list->rect() : QRect(0, 24 + (line - 1) * 22, list->width(), 22);
        QCOMPARE(painted.rects.first(), expected);
        QCOMPARE(env.eval(&window,
                          QByteArray("win.list.rows[") + QByteArray::number(sorted ? 1 : product) + "].last")
                     .toDouble(),
                 30.0);
    }

    // Quotes that reach the pool after the list read its page (as after a
    // login) show in the list's first paint, not only at the next look of its
    // timer. A sorted list keeps them for the timer: taken in the paint, rows
    // would show out of order. A later paint takes nothing: it may cover part
    // of the list only, and a row taken outside it would never be painted.
    void quotesBeforeTheFirstPaintShowInIt_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("paintedBefore");
        QTest::addColumn<bool>("taken");
        QTest::newRow("first paint after the reading") << false << false << true;
        QTest::newRow("sorted list") << true << false << false;
        QTest::newRow("a later paint") << false << true << false;
    }
    void quotesBeforeTheFirstPaintShowInIt()
    {
        QFETCH(bool, sorted);
        QFETCH(bool, paintedBefore);
        QFETCH(bool, taken);
        Env env;
        env.fill({1}, 4);
        KxQuillonUi_TrendWindow window;
        window.resize(1000, 500);
        window.setMarketsInfo();
        if (sorted)
            env.eval(&window, "(function() win.list.sortKey = 'last' win.list:sortRows() end)()");
        auto* list = window.findChild<QWidget*>(QStringLiteral("quotelist"));
        QVERIFY(list);
        if (paintedBefore)
            list->grab();
        QCOMPARE(env.eval(&window, "win.list:shownQuoted()").toBool(), false);
        // No event is handled from here on: the list's timer cannot take the
        // quotes before the paint does.
        const QDateTime now = QDateTime::currentDateTime();
        Env::putQuote(env.merp(1, 1), quote(12.5, 10, 100, now));
        Env::putQuote(env.merp(1, 3), quote(8.25, 10, 100, now));
        const QImage painted = list->grab().toImage();
        QCOMPARE(env.eval(&window, "win.list:shownQuoted()").toBool(), taken);
        QCOMPARE(env.eval(&window, "win.list.rows[1].last or 0").toDouble(), taken ? 12.5 : 0.0);
        QCOMPARE(env.eval(&window, "win.list.rows[3].last or 0").toDouble(), taken ? 8.25 : 0.0);
        // What the paint showed is what the rows hold: the same rows painted
        // from scratch.
        env.eval(&window, "(function() win.list.unpainted = false end)()");
        QCOMPARE(list->grab().toImage(), painted);
    }

    // After reading a page the list looks for quotes every frame until one of
    // its shown rows has one, then at its usual pace. A quote for a product
    // further down does not end the looking: the shown rows would then wait
    // for the usual pace to show their first quotes.
    void firstLooksUntilAShownRowIsQuoted_data()
    {
        QTest::addColumn<int>("quotedBefore"); // 0: none
        QTest::addColumn<int>("pace");
        QTest::newRow("nothing quoted") << 0 << 16;
        QTest::newRow("a product further down quoted") << 30 << 16;
        QTest::newRow("a shown product quoted") << 2 << 500;
    }
    void firstLooksUntilAShownRowIsQuoted()
    {
        QFETCH(int, quotedBefore);
        QFETCH(int, pace);
        Env env;
        env.fill({1}, 40);
        const QDateTime now = QDateTime::currentDateTime();
        if (quotedBefore > 0)
            Env::putQuote(env.merp(1, quotedBefore), quote(11, 10, 100, now));
        KxQuillonUi_TrendWindow window;
        window.resize(1000, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setMarketsInfo();
        QCOMPARE(env.eval(&window, "win.list.rows[30].quoted").toBool(), quotedBefore == 30);
        QCOMPARE(env.eval(&window, "win.list.pace").toInt(), pace);
        // The first shown row's quote ends the looking once the list took it.
        Env::putQuote(env.merp(1, 1), quote(12, 10, 100, now.addSecs(1)));
        QTRY_VERIFY(env.eval(&window, "win.list:shownQuoted()").toBool());
        QTRY_COMPARE(env.eval(&window, "win.list.pace").toInt(), 500);
    }

    // A product whose values are gone (the pool was filled again) makes the
    // list read its page again instead of keeping rows it cannot refresh.
    void quoteListReadsAgainWhenAProductIsGone()
    {
        Env env;
        env.fill({1}, 4);
        const QDateTime now = QDateTime::currentDateTime();
        for (int n = 1; n <= 4; ++n)
            Env::putQuote(env.merp(1, n), quote(10 + n, 10, 100, now));
        KxQuillonUi_TrendWindow window;
        window.setMarketsInfo();
        window.resize(1000, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(env.eval(&window, "#win.list.rows").toInt(), 4);

        env.fill({1}, 2);
        Env::putQuote(env.merp(1, 2), quote(30, 10, 900, now.addSecs(1)));
        QTRY_COMPARE_WITH_TIMEOUT(env.eval(&window, "#win.list.rows").toInt(), 2, 5000);
        QCOMPARE(env.eval(&window, "win.list.rows[2].last").toDouble(), 30.0);
    }

    void klineChartPaintsEveryBar_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<int>("width");
        QTest::newRow("all bars fit") << 60 << 800;
        QTest::newRow("newest bars of a long history") << 300 << 800;
        QTest::newRow("narrow chart") << 120 << 400;
    }
    void klineChartPaintsEveryBar()
    {
        QFETCH(int, bars);
        QFETCH(int, width);
        Env env;
        env.fill({1}, 3);
        KxQuillon_Merp* merp = env.merp(1, 2);
        tBarSeries series = dayBars(bars);
        Env::putHistory(merp, 6, series);
        KxQuillonLua_GraphWindow window;
        window.resize(width, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const int top = lua_gettop(env.L);
        window.setOneGraphInfo(6, {1, Env::code(1, 2)});
        QCOMPARE(lua_gettop(env.L), top);
        QCOMPARE(env.eval(&window, "win.count").toInt(), 1);
        QCOMPARE(env.eval(&window, "win.charts[1].merp:__code()").toByteArray(), Env::code(1, 2).toLatin1());

        const QImage image = window.grab().toImage();
        QVERIFY(colourCount(image) > 10);
        const Env::CandleArea area = env.candleArea(&window);
        QVERIFY(area.chartWidth > 0);
        const int expected = qMin(bars, area.fits);
        QCOMPARE(candleCount(image, area.rect, kUp, kDown), expected);
        QCOMPARE(env.eval(&window, "win.charts[1].view.n").toInt(), expected);
    }

    void klineZoomAndScroll()
    {
        Env env;
        env.fill({1}, 1);
        tBarSeries series = dayBars(200);
        Env::putHistory(env.merp(1, 1), 6, series);
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.grab();
        const int before = env.eval(&window, "win.charts[1].view.n").toInt();
        env.eval(&window, "(function() win.charts[1]:zoom(1) end)()");
        window.grab();
        QVERIFY(env.eval(&window, "win.charts[1].view.n").toInt() < before);
        env.eval(&window, "(function() win.charts[1]:scroll(30) end)()");
        window.grab();
        // Scrolled 30 bars back: the newest shown bar is 30 before the last.
        QCOMPARE(env.eval(&window, "win.charts[1].view.first + win.charts[1].view.n - 1").toInt(), 200 - 30);
    }

    // A chart keeps the columns of the bars it showed while the number of
    // bars and their spacing stay; after every change of view its picture is
    // the one a chart opened on that view draws.
    void klineViewChangesMatchAFreshChart_data()
    {
        // Changes of the first chart, each followed by a paint.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("bars read again") << QStringList{};
        QTest::newRow("zoomed in") << QStringList{"c:zoom(1)"};
        QTest::newRow("zoomed in and out again") << QStringList{"c:zoom(1)", "c:zoom(-1)"};
        QTest::newRow("scrolled back") << QStringList{"c:scroll(30)"};
        QTest::newRow("scrolled past the oldest bar") << QStringList{"c:scroll(500)"};
        QTest::newRow("time-sharing and back") << QStringList{"c:setMerp(c.merp, 9)", "c:setMerp(c.merp, 6)"};
    }
    void klineViewChangesMatchAFreshChart()
    {
        QFETCH(QStringList, steps);
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        Env::putHistory(merp, 6, dayBars(200));
        Env::putHistory(merp, 9, minuteBars(60));
        KxQuillonLua_GraphWindow window;
        QWidget* chart = showChart(window, 6);
        QVERIFY(chart);
        chart->grab();
        for (const QString& step : steps) {
            env.eval(&window,
                     QStringLiteral("(function() local c = win.charts[1] %1 end)()").arg(step).toUtf8());
            chart->grab();
        }
        const QImage shown = pictureFromScratch(env, window, chart);

        KxQuillonLua_GraphWindow fresh;
        QWidget* freshChart = showChart(fresh, 6);
        QVERIFY(freshChart);
        const QString view =
            QStringLiteral("(function() local c = win.charts[1] c.space = %1 c.offset = %2 end)()")
                .arg(env.eval(&window, "win.charts[1].space").toInt())
                .arg(env.eval(&window, "win.charts[1].offset").toInt());
        env.eval(&fresh, view.toUtf8());
        QVERIFY(freshChart->grab().toImage() == shown);
    }

    // A history answer, or a request going out, may make a chart read its
    // bars again. Bars equal to the ones it holds keep its vectors and picture
    // (older bars before them only shift the positions); any other bar draws
    // again. Either way the chart then shows what a picture drawn from
    // scratch shows.
    void historyAnswerReadAgain_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("change"); // of the answer against the bars held
        QTest::addColumn<bool>("kept");      // the picture is not drawn again
        for (int period : {6, 9}) {
            const QString chart = QLatin1String(period == 6 ? "K-line" : "time-sharing");
            QTest::newRow(qPrintable(chart + ", the same bars")) << period << "same" << true;
            QTest::newRow(qPrintable(chart + ", the newest bar moved")) << period << "newest" << true;
            QTest::newRow(qPrintable(chart + ", a bar before it changed")) << period << "older" << false;
            QTest::newRow(qPrintable(chart + ", one bar more")) << period << "more" << false;
        }
        QTest::newRow("K-line, older bars before the shown ones") << 6 << "earlier" << true;
        QTest::newRow("K-line, a request for older bars going out") << 6 << "requested" << true;
        QTest::newRow("K-line, a bar out of view changed") << 6 << "out of view" << true;
    }
    void historyAnswerReadAgain()
    {
        QFETCH(int, period);
        QFETCH(QString, change);
        QFETCH(bool, kept);
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        merp->tradingTimes[QDate::currentDate().dayOfWeek()] = {18, 16};
        const auto bars = [period](int count) { return period == 6 ? dayBars(count) : minuteBars(count); };
        // Days 300 back to 101: the K-line chart's 800 pixels show fewer.
        const tBarSeries held = period == 6 ? dayBars(300).mid(0, 200) : minuteBars(60);
        Env::putHistory(merp, period, held);
        KxQuillonLua_GraphWindow window;
        QWidget* chart = showChart(window, period);
        QVERIFY(chart);
        const QImage before = chart->grab().toImage();
        const int rebuilds = env.eval(&window, "win.charts[1].rebuilds").toInt();
        const int first = env.eval(&window, "win.charts[1].view.first").toInt();

        // New bar objects, as an answer read off the wire.
        tBarSeries answer;
        for (const QSharedPointer<tBarData>& bar : held)
            answer << QSharedPointer<tBarData>::create(*bar);
        if (change == "newest")
            answer.last()->values[tBarData::Close] += 0.3;
        else if (change == "older")
            answer[answer.size() - 5]->values[tBarData::Close] += 0.3;
        else if (change == "more")
            answer << (period == 6 ? dayBars(300).at(200) : bars(61).last());
        else if (change == "out of view")
            answer.first()->values[tBarData::Close] += 0.3;
        else if (change == "earlier")
            answer = dayBars(400).mid(0, 100) + answer;
        if (change == "requested")
            merp->dataStates[period] = DataRequested;
        else
            env.pool->applyGraphData(merp, period, answer);
        const QImage shown = chart->grab().toImage();

        QCOMPARE(env.eval(&window, "win.charts[1].rebuilds").toInt() == rebuilds, kept);
        QCOMPARE(shown == before, kept && change != "newest");
        if (change == "earlier")
            QCOMPARE(env.eval(&window, "win.charts[1].view.first").toInt(), first + 100);
        QVERIFY(shown == pictureFromScratch(env, window, chart));
    }

    void timeSharingChartPaints()
    {
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        merp->tradingTimes[QDate::currentDate().dayOfWeek()] = {18, 16}; // 09:00 for eight hours
        tBarSeries series = minuteBars(120);
        Env::putHistory(merp, 9, series);
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setOneGraphInfo(9, {1, Env::code(1, 1)});
        const QImage image = window.grab().toImage();
        QCOMPARE(env.eval(&window, "win.charts[1].view.kind").toByteArray(), QByteArray("fenshi"));
        QCOMPARE(env.eval(&window, "win.charts[1].view.n").toInt(), 120);
        // The price line is white.
        QVERIFY(candleCount(image, QRect(1, 40, 700, 300), qRgb(255, 255, 255), qRgb(255, 255, 255)) > 0);
    }

    void layoutsOfSeveralCharts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("4") << 4;
        QTest::newRow("9") << 9;
        QTest::newRow("16") << 16;
    }
    void layoutsOfSeveralCharts()
    {
        QFETCH(int, count);
        Env env;
        env.fill({1, 2}, 10);
        for (int n = 1; n <= 10; ++n) {
            tBarSeries series = dayBars(80, 50 + n);
            Env::putHistory(env.merp(1, n), 6, series);
        }
        KxQuillonLua_GraphWindow window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setMoreMerpInfo(0, count);
        QCOMPARE(env.eval(&window, "win.count").toInt(), count);
        QCOMPARE(env.eval(&window, "win.mode").toByteArray(), QByteArray("merps"));
        const QImage image = window.grab().toImage();
        QVERIFY(colourCount(image) > 10);
        // Every shown chart holds a different product, each painted.
        QCOMPARE(env.eval(&window, R"((function()
            local seen, n = {}, 0
            for i = 1, win.count do
                local c = win.charts[i]
                if c.merp and not seen[c.merp.__uuid] then seen[c.merp.__uuid] = true n = n + 1 end
                if not c.sig then return -1 end
            end
            return n end)())")
                     .toInt(),
                 count);

        window.setMorePeriodInfo({1, Env::code(1, 1), count});
        QCOMPARE(env.eval(&window, "win.mode").toByteArray(), QByteArray("periods"));
        QCOMPARE(env.eval(&window, "win.charts[2].period ~= win.charts[1].period").toBool(), true);
    }

    void changeKlineOrFenshiToggles()
    {
        Env env;
        env.fill({1}, 1);
        KxQuillonLua_GraphWindow window;
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.changeKlineOrFenshi();
        QCOMPARE(env.eval(&window, "win.charts[1].period").toInt(), 9);
        window.changeKlineOrFenshi();
        QCOMPARE(env.eval(&window, "win.charts[1].period").toInt(), 6);
        // Kind 11 keeps the K-line period the user chose last.
        window.setOneGraphInfo(1, {1, Env::code(1, 1)});
        window.setOneGraphInfo(11, {1, Env::code(1, 1)});
        QCOMPARE(env.eval(&window, "win.charts[1].period").toInt(), 1);
    }

    // The chart's context menu changes the period or the layout, and the tool
    // bar's buttons show what the chart now shows.
    void chartMenuChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("count");
        QTest::newRow("a K-line period") << 103 << 3 << 1;
        QTest::newRow("time-sharing") << 109 << 9 << 1;
        QTest::newRow("four charts") << 204 << 6 << 4;
    }
    void chartMenuChoices()
    {
        QFETCH(int, choice);
        QFETCH(int, period);
        QFETCH(int, count);
        Env env;
        env.fill({1}, 4);
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        // The menu answers with the choice instead of opening.
        env.eval(&window, "(function() local c = win.charts[1] c.__contextmenu = function() return " +
                              QByteArray::number(choice) + " end win:chartMenu(c) end)()");
        QCOMPARE(env.eval(&window, "win.count").toInt(), count);
        QCOMPARE(env.eval(&window, "win.charts[1].period").toInt(), period);
        QVERIFY(env.eval(&window, "win.periodButtons[" + QByteArray::number(period) + "]:__ischecked()")
                    .toBool());
        QVERIFY(
            env.eval(&window, "win.layoutButtons[" + QByteArray::number(count) + "]:__ischecked()").toBool());
    }

    // The mouse draws a crosshair over the buffered picture without rebuilding
    // it; the wheel zooms; leaving removes the crosshair.
    void crosshairAndWheel()
    {
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        Env::putHistory(merp, 6, dayBars(100));
        // A live quote of today appends the newest day bar.
        merp->updatePrice(quote(160, 150, 500, serverClock(QDateTime::currentDateTime())));
        QCOMPARE(merp->bars[6].size(), 101);
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.grab();
        QCOMPARE(env.eval(&window, "win.charts[1].view.n").toInt(), 92);
        QCOMPARE(env.eval(&window, "win.charts[1].view.bars[#win.charts[1].view.bars][2]").toDouble(), 160.0);

        QWidget* chart = nullptr;
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->inherits("KxQuillonLua_GraphWidget") && w->isVisible())
                chart = w;
        QVERIFY(chart);
        const QImage plain = chart->grab().toImage();
        const QString builtSig = env.eval(&window, "win.charts[1].sig").toString();
        QTest::mouseMove(chart, QPoint(200, 150));
        QTRY_VERIFY(env.eval(&window, "win.charts[1].cross ~= nil").toBool());
        const QImage crossed = chart->grab().toImage();
        QVERIFY(crossed != plain);
        QCOMPARE(env.eval(&window, "win.charts[1].sig").toString(), builtSig); // picture kept

        const int space = env.eval(&window, "win.charts[1].space").toInt();
        QWheelEvent wheel(QPointF(200, 150), QPointF(chart->mapToGlobal(QPoint(200, 150))), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &wheel);
        QVERIFY(env.eval(&window, "win.charts[1].space").toInt() > space);

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(chart, &leave);
        QVERIFY(!env.eval(&window, "win.charts[1].cross ~= nil").toBool());
    }

    // A chart reuses its series vectors from picture to picture: a point with
    // no value in the new picture (a moving average before its span is full,
    // a minute without an average price) must not keep the old one, or the
    // line is drawn through values of another product.
    void seriesGapsAreClearedOnRebuild_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QByteArray>("series");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("hasValue");
        QTest::newRow("MA5 before its fifth bar") << 6 << QByteArray("ma5") << 4 << false;
        QTest::newRow("MA5 from its fifth bar") << 6 << QByteArray("ma5") << 5 << true;
        QTest::newRow("MA10 before its tenth bar") << 6 << QByteArray("ma10") << 9 << false;
        QTest::newRow("MA20 before its twentieth bar") << 6 << QByteArray("ma20") << 19 << false;
        QTest::newRow("MA20 from its twentieth bar") << 6 << QByteArray("ma20") << 20 << true;
        QTest::newRow("minute without an average") << 9 << QByteArray("avgs") << 1 << false;
    }
    void seriesGapsAreClearedOnRebuild()
    {
        QFETCH(int, period);
        QFETCH(QByteArray, series);
        QFETCH(int, index);
        QFETCH(bool, hasValue);
        Env env;
        env.fill({1}, 2);
        KxQuillon_Merp* full = env.merp(1, 1);
        KxQuillon_Merp* sparse = env.merp(1, 2);
        for (KxQuillon_Merp* m : {full, sparse})
            m->tradingTimes[QDate::currentDate().dayOfWeek()] = {18, 16};
        // First a long history whose every shown point has a value.
        Env::putHistory(full, 6, dayBars(200));
        Env::putHistory(full, 9, minuteBars(60));
        // Then a short one that starts inside the view, minutes without averages.
        Env::putHistory(sparse, 6, dayBars(40));
        tBarSeries minutes = minuteBars(60);
        for (const auto& bar : minutes)
            bar->values[tBarData::Open] = 0;
        Env::putHistory(sparse, 9, minutes);

        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setOneGraphInfo(period, {1, Env::code(1, 1)});
        window.grab();
        window.setOneGraphInfo(period, {1, Env::code(1, 2)});
        window.grab();
        QCOMPARE(env.eval(&window, "win.charts[1].merp:__code()").toByteArray(), Env::code(1, 2).toLatin1());
        QCOMPARE(env.eval(&window, "VectorMeta.__get(win.charts[1].vectors." + series + ", " +
                                       QByteArray::number(index) + ") ~= nil")
                     .toBool(),
                 hasValue);
    }

    // Drawing tools keep their anchors as times: a time taken from a pixel
    // column must lead back to that column, also in the free space right of
    // the newest bar and left of the oldest.
    void timeAndColumnRoundTrip_data()
    {
        QTest::addColumn<int>("bar"); // index in the view, 1 = leftmost shown
        QTest::newRow("first shown bar") << 1;
        QTest::newRow("a middle bar") << 15;
        QTest::newRow("newest bar") << 30;
        QTest::newRow("three bars past the newest") << 33;
        QTest::newRow("left of the oldest bar") << -2;
    }
    void timeAndColumnRoundTrip()
    {
        QFETCH(int, bar);
        Env env;
        env.fill({1}, 1);
        tBarSeries series = dayBars(31);
        series.removeAt(10); // a day without trading: the mean bar length is no whole number of seconds
        Env::putHistory(env.merp(1, 1), 6, series);
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.grab();
        QCOMPARE(env.eval(&window, "win.charts[1].view.n").toInt(), 30); // all shown, room on the right
        const QByteArray column = "(win.charts[1].view.areas.left + (" + QByteArray::number(bar) +
                                  " - 1) * win.charts[1].space + math.floor(win.charts[1].space / 2))";
        QCOMPARE(env.eval(&window, "(function() local c = win.charts[1]"
                                   " local _, t = c:getTimeFromX(" +
                                       column + ") local _, x = c:getXFromTime(t) return x end)()")
                     .toInt(),
                 env.eval(&window, column).toInt());
    }

    // A product without bars: the chart asks for history unless the server
    // already said there is none, and its picture is still built.
    void chartWithoutBars_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<int>("dataState");
        QTest::addColumn<int>("requests");
        QTest::newRow("K-line, nothing asked yet") << 6 << 0 << 1;
        QTest::newRow("K-line, none on the server") << 6 << 3 << 0;
        QTest::newRow("time-sharing, nothing asked yet") << 9 << 0 << 1;
        QTest::newRow("time-sharing, none on the server") << 9 << 3 << 0;
    }
    void chartWithoutBars()
    {
        QFETCH(int, period);
        QFETCH(int, dataState);
        QFETCH(int, requests);
        Env env;
        env.fill({1}, 1);
        env.merp(1, 1)->dataStates[period] = dataState;
        QVERIFY(env.countHistoryRequests());
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.setOneGraphInfo(period, {1, Env::code(1, 1)});
        window.grab();
        QVERIFY(env.eval(&window, "win.charts[1].sig ~= nil").toBool()); // the rebuild ran to its end
        QVERIFY(!env.eval(&window, "win.charts[1].view ~= nil").toBool());
        QCOMPARE(env.historyRequests(), requests);
    }

    // A quote inside the newest bar that leaves the scales as they were
    // redraws that bar alone on the kept picture; any other change draws the
    // whole picture. Either way the chart shows exactly what a picture drawn
    // from scratch shows.
    void quoteRepaintEqualsPictureFromScratch_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<double>("price");
        QTest::addColumn<QTime>("quoteTime"); // server wall clock
        QTest::addColumn<bool>("liveBar");    // the newest bar is today's before the quote
        QTest::addColumn<bool>("newestOnly");
        const QTime noon(12, 0);
        QTest::newRow("K-line, a quote inside the newest bar") << 6 << 150.5 << noon << true << true;
        QTest::newRow("K-line, a quote under the open") << 6 << 149.2 << noon << true << true;
        QTest::newRow("K-line, a quote above every bar") << 6 << 190.0 << noon << true << false;
        QTest::newRow("K-line, a quote that starts today's bar") << 6 << 150.5 << noon << false << false;
        QTest::newRow("time-sharing, a quote inside the newest minute")
            << 9 << 100.2 << QTime(9, 59, 30) << true << true;
        QTest::newRow("time-sharing, a quote beyond the price scale")
            << 9 << 103.0 << QTime(9, 59, 30) << true << false;
        QTest::newRow("time-sharing, a quote that starts a minute")
            << 9 << 100.2 << QTime(10, 0, 30) << true << false;
    }
    void quoteRepaintEqualsPictureFromScratch()
    {
        QFETCH(int, period);
        QFETCH(double, price);
        QFETCH(QTime, quoteTime);
        QFETCH(bool, liveBar);
        QFETCH(bool, newestOnly);
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        merp->tradingTimes[QDate::currentDate().dayOfWeek()] = {18, 16};
        Env::putHistory(merp, 6, dayBars(120));
        Env::putHistory(merp, 9, minuteBars(60));
        // The quote times are local, as the bars' are: the time-sharing
        // quotes fall on today's minutes in any zone, the K-line ones on a
        // day after the history.
        const QDate quoteDay = period == 9 ? QDate::currentDate() : QDate::currentDate().addDays(3);
        const auto at = [&quoteDay](const QTime& time) { return serverClock(QDateTime(quoteDay, time)); };
        if (period == 9)
            Env::putQuote(merp, quote(100, 100, 50000, at(QTime(9, 59, 10))));
        else if (liveBar)
            merp->updatePrice(quote(150, 149, 500, at(QTime(11, 0))));
        KxQuillonLua_GraphWindow window;
        QWidget* chart = showChart(window, period);
        QVERIFY(chart);
        const QImage before = chart->grab().toImage();
        const int rebuilds = env.eval(&window, "win.charts[1].rebuilds").toInt();
        QVERIFY(rebuilds > 0);

        // Volumes that keep the volume scale: the day's volume stays under the
        // largest day bar, the newest minute's under the largest minute.
        const qint32 volume =
            period == 9 ? qint32(minuteBars(60).at(58)->values[tBarData::Volume]) + 52 : 600;
        merp->updatePrice(quote(price, 100, volume, at(quoteTime)));
        const QImage updated = chart->grab().toImage();
        QVERIFY(updated != before);
        QCOMPARE(env.eval(&window, "win.charts[1].rebuilds").toInt() == rebuilds, newestOnly);
        QCOMPARE(env.eval(&window, "win.charts[1].view.bars[#win.charts[1].view.bars][2]").toDouble(),
                 double(float(price)));

        const QImage fromScratch = pictureFromScratch(env, window, chart);
        QCOMPARE(env.eval(&window, "win.charts[1].rebuilds").toInt() > rebuilds, true);
        QVERIFY(updated == fromScratch);
    }

    // A history answer may rewrite bars in place: after a reconnect the
    // server's values replace bars the program built from the quotes it got.
    // The count and the times of the bars stay; the chart still shows the
    // answer's values, the same picture as one drawn from scratch.
    void historyRewritingBarsInPlaceIsShown_data()
    {
        QTest::addColumn<int>("period");
        QTest::newRow("K-line") << 6;
        QTest::newRow("time-sharing") << 9;
    }
    void historyRewritingBarsInPlaceIsShown()
    {
        QFETCH(int, period);
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        merp->tradingTimes[QDate::currentDate().dayOfWeek()] = {18, 16};
        const tBarSeries held = period == 9 ? minuteBars(60) : dayBars(120);
        Env::putHistory(merp, period, held);
        if (period == 9)
            Env::putQuote(merp, quote(100, 100, 50000, QDateTime::currentDateTime()));
        KxQuillonLua_GraphWindow window;
        QWidget* chart = showChart(window, period);
        QVERIFY(chart);
        const QImage before = chart->grab().toImage();

        // The same bars, one a few bars before the newest moved up and longer.
        tBarSeries answer;
        for (const QSharedPointer<tBarData>& bar : held)
            answer << QSharedPointer<tBarData>::create(*bar);
        tBarData& rewritten = *answer[answer.size() - 5];
        for (int value : {tBarData::Close, tBarData::High})
            rewritten.values[value] += 1.5;
        env.pool->applyGraphData(merp, period, answer);
        QCOMPARE(merp->bars[period].size(), held.size());
        QCOMPARE(merp->bars[period].constLast()->time, held.constLast()->time);

        const QImage updated = chart->grab().toImage();
        QVERIFY(updated != before);
        QVERIFY(updated == pictureFromScratch(env, window, chart));
    }

    // Asking for older history stops once an answer adds nothing older: one
    // request per earliest bar held.
    void olderHistoryAskedOncePerEarliestBar()
    {
        Env env;
        env.fill({1}, 1);
        KxQuillon_Merp* merp = env.merp(1, 1);
        tBarSeries series = dayBars(20);
        Env::putHistory(merp, 6, series);
        QVERIFY(env.countHistoryRequests());
        KxQuillonLua_GraphWindow window;
        window.resize(800, 600);
        window.setOneGraphInfo(6, {1, Env::code(1, 1)});
        window.grab();
        env.eval(&window, "(function() win.charts[1]:invalidate() end)()");
        window.grab();
        QCOMPARE(env.historyRequests(), 1);
        // An answer with older bars moves the earliest bar: one more request.
        tBarSeries older = dayBars(40);
        Env::putHistory(merp, 6, older);
        window.grab();
        QCOMPARE(env.historyRequests(), 2);
    }
};

QTEST_MAIN(TestChartScripts)
#include "tst_chartscripts.moc"
