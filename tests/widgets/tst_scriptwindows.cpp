/*
 * Drives the chart window, trend window, chart widget, focus tracker and data pool hooks against a
 * live Lua state. A new ScriptFixture is built before each test run; the test defines Lua classes
 * in it, constructs the C++ object and calls it. Results come back through the fixture's log
 * (takeLog), through Lua globals (value) or through the C++ accessors. Many tests take lua_gettop
 * before a call and compare it afterwards, so a call that leaves something on the Lua stack fails
 * even when its visible result is right.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QtTest>

#include "ScriptFixture.h"
#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "net/KxQuillon_DataManager.h"
#include "script/KxQuillonLua_GraphWidget.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "script/KxQuillonUi_TrendWindow.h"

// QTest calls init() and cleanup() around each test function, and around each row where a _data
// slot supplies rows, so Lua globals set by one row do not reach the next.
class TestScriptWindows : public QObject
{
    Q_OBJECT
private:
    // Owned by hand: init() creates it and cleanup() deletes it. A test that swaps the fixture has
    // to leave a deletable pointer here.
    ScriptFixture* f = nullptr;

    // Script classes whose windows note every method call.
    void defineWindows(const QByteArray& kind = "lab.meta")
    {
        // The raw string is cut in two to splice the widget kind into the Lua source.
        // TrendWindow's currentPage returns the global `page` at call time, so a test can set it
        // after the window exists. QVERIFY leaves only this helper on failure; the calling test
        // runs on, already marked as failed.
        QVERIFY(f->run(R"(
            MainWindow = {}
            function MainWindow.new()
                return make(')" +
                       kind + R"(', nil, true, {
                    setMoreMerpInfo = noting('merp'), changeKlineOrFenshi = noting('switch'),
                    setMorePeriodInfo = noting('period'), setOneGraphInfo = noting('one'),
                    onClose = noting('close'), onHide = noting('hide'), onEnd = noting('end'),
                })
            end
            TrendWindow = {}
            function TrendWindow.new()
                return make('widget.meta', nil, true, {
                    refreshSelfSelect = noting('refresh'), setMarketsInfo = noting('markets'),
                    setCurrentPage = noting('page'),
                    currentPage = function(self) return page end,
                })
            end
        )"));
    }

private slots:
    void init()
    {
        f = new ScriptFixture;
        f->pool();
    }
    void cleanup()
    {
        delete f;
        f = nullptr;
    }

    void hostsTheScriptWidget()
    {
        defineWindows();
        const int top = lua_gettop(f->L);
        auto* window = new KxQuillonLua_GraphWindow;
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(KxQuillonLua_GraphWindow::instance(), window);
        QVERIFY(window->hostedObject());
        QWidget* hosted = window->hostedObject()->widget();
        QVERIFY(qobject_cast<QLabel*>(hosted));
        QCOMPARE(hosted->parentWidget(), window);
        QCOMPARE(window->layout()->count(), 1);
        QCOMPARE(window->layout()->contentsMargins(), QMargins());
        // Measured before show(), so this size cannot come from the layout pass that showing
        // brings.
        QCOMPARE(hosted->size(), QSize(800, 600));
        QCOMPARE(window->hostedWidget("MainWindow.new"), hosted); // made once
        window->resize(300, 200);
        window->show();
        // Resizing reaches the child through the layout and the event loop, hence the polling
        // comparison.
        QTRY_COMPARE(hosted->size(), QSize(300, 200));
        // Drops what creation and showing have logged, so the check below sees only the entries of
        // the destruction.
        f->takeLog();

        delete window;
        QCOMPARE(KxQuillonLua_GraphWindow::instance(), nullptr);
        // List comparison includes order: the script hears close, then hide, then end, each once.
        QCOMPARE(f->takeLog(), (QStringList{"close", "hide", "end"}));
    }

    // Each row is Lua that replaces the working MainWindow after defineWindows() has installed it,
    // and so must run before the window is constructed.
    void constructorFailures_data()
    {
        QTest::addColumn<QByteArray>("definition");
        QTest::newRow("no class") << QByteArray("MainWindow = nil");
        QTest::newRow("constructor fails")
            << QByteArray("MainWindow = {new = function() error('no chart') end}");
        QTest::newRow("not a widget") << QByteArray("MainWindow = {new = function() return {} end}");
        // The real widget is closed and another table with a made-up __ref is returned. A __ref
        // field alone must not be enough; it has to lead to a living widget.
        QTest::newRow("dead widget") << QByteArray(
            "MainWindow = {new = function() local w = make('lab.meta', nil, true) w:__close() return {__ref "
            "= 123456} end}");
    }
    // A failed script constructor must still leave a usable C++ window: no hosted object, an empty
    // layout, and methods that do nothing, log nothing and keep the Lua stack level.
    void constructorFailures()
    {
        QFETCH(QByteArray, definition);
        defineWindows();
        QVERIFY(f->run(definition));
        const int top = lua_gettop(f->L);
        KxQuillonLua_GraphWindow window;
        QCOMPARE(lua_gettop(f->L), top);
        QVERIFY(!window.hostedObject());
        QCOMPARE(window.layout()->count(), 0);
        window.setMoreMerpInfo(0, 4);
        window.changeKlineOrFenshi();
        window.setOneGraphInfo(9, {});
        QCOMPARE(f->takeLog(), QStringList());
        QCOMPARE(lua_gettop(f->L), top);
    }

    // `method` is the case number in the switch of chartWindowMethods(), `list` is used by cases 2
    // and 3 only, and `expected` is the one log entry: the noted name followed by its arguments.
    void chartWindowMethods_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QVariantList>("list");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("setMoreMerpInfo") << 0 << QVariantList() << QByteArray("merp 0 4");
        QTest::newRow("changeKlineOrFenshi") << 1 << QVariantList() << QByteArray("switch");
        // The period rows fix the list's limits: with fewer than two entries the script method is
        // called without arguments, and from a longer list at most the first three are passed on.
        QTest::newRow("period, empty list") << 2 << QVariantList() << QByteArray("period");
        QTest::newRow("period, one entry") << 2 << QVariantList{5} << QByteArray("period");
        QTest::newRow("period, two entries") << 2 << QVariantList{5, "ab"} << QByteArray("period 5 ab");
        QTest::newRow("period, four entries")
            << 2 << QVariantList{5, "ab", 7, 8} << QByteArray("period 5 ab 7");
        // The code reaches Lua as four bytes, two for each character, where UTF-8 would take six.
        // The test reads the expected bytes as Latin-1, which keeps each byte as one character for
        // the comparison.
        QTest::newRow("one graph, market and code")
            << 3 << QVariantList{2, QString::fromUtf8("邮票")} << QByteArray("one 9 2 \xd3\xca\xc6\xb1");
        // With no pair in the list, no focus and no product to fall back on, the script still gets
        // the call, with the graph number alone.
        QTest::newRow("one graph, nothing focused, empty pool") << 3 << QVariantList() << QByteArray("one 9");
    }
    void chartWindowMethods()
    {
        QFETCH(int, method);
        QFETCH(QVariantList, list);
        QFETCH(QByteArray, expected);
        defineWindows();
        KxQuillonLua_GraphWindow window;
        const int top = lua_gettop(f->L);
        switch (method) {
        case 0:
            window.setMoreMerpInfo(0, 4);
            break;
        case 1:
            window.changeKlineOrFenshi();
            break;
        case 2:
            window.setMorePeriodInfo(list);
            break;
        case 3:
            window.setOneGraphInfo(9, list);
            break;
        }
        QCOMPARE(lua_gettop(f->L), top);
        // The log is not emptied after construction, so this also demands that constructing the
        // window calls none of the noted methods.
        QCOMPARE(f->takeLog(), QStringList{QString::fromLatin1(expected)});
    }

    // `page` is Lua source placed after `return`. Scripts count pages from 1 and C++ from 0, so 3
    // becomes 2; whatever is not a number becomes -1.
    void trendPages_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("expected");
        QTest::newRow("3 is page 2") << QByteArray("3") << 2;
        QTest::newRow("1 is page 0") << QByteArray("1") << 0;
        QTest::newRow("nil") << QByteArray("nil") << -1;
        QTest::newRow("table") << QByteArray("{}") << -1;
        // lua_isnumber also accepts the string '3', so this row passes only if the value's real
        // type is looked at.
        QTest::newRow("text") << QByteArray("'3'") << -1;
        // The error is raised while currentPage runs, so the call has to be protected and the
        // error value popped for the stack check to hold.
        QTest::newRow("error") << QByteArray("error('no page')") << -1;
    }
    void trendPages()
    {
        QFETCH(QByteArray, page);
        QFETCH(int, expected);
        defineWindows();
        QVERIFY(f->run("function TrendWindow.currentPage() return " + page + " end"));
        // Objects made by defineWindows() carry a currentPage of their own, which hides the class
        // function. Wrapping `new` copies the row's version into each new object, and has to
        // happen before the window is constructed.
        QVERIFY(f->run("local new = TrendWindow.new TrendWindow.new = function() local w = new()"
                       " w.currentPage = TrendWindow.currentPage return w end"));
        KxQuillonUi_TrendWindow window;
        QCOMPARE(KxQuillonUi_TrendWindow::instance(), &window);
        const int top = lua_gettop(f->L);
        QCOMPARE(window.currentPage(), expected);
        QCOMPARE(lua_gettop(f->L), top);
    }

    void trendMethods()
    {
        defineWindows();
        KxQuillonUi_TrendWindow window;
        const int top = lua_gettop(f->L);
        window.setCurrentPage(2);
        window.refreshSelfSelect();
        window.setMarketsInfo();
        QCOMPARE(lua_gettop(f->L), top);
        // Page 2 in C++ arrives as page 3, the reverse of the conversion in trendPages().
        QCOMPARE(f->takeLog(), (QStringList{"page 3", "refresh", "markets"}));
    }

    void scriptClosesTheHostedWidget()
    {
        defineWindows();
        KxQuillonUi_TrendWindow window;
        QVERIFY(window.hostedObject());
        // With the constructor gone, the next call can succeed only through the object the window
        // already holds. Page 4 then reads as 3.
        QVERIFY(f->run("TrendWindow.new = nil page = 4"));
        QCOMPARE(window.currentPage(), 3);
        // QPointer turns null when the widget is destroyed, which lets the test wait for a
        // deletion that may come later than close().
        QPointer<QWidget> hosted = window.hostedObject()->widget();
        hosted->close();
        QTRY_VERIFY(!hosted);
        QVERIFY(!window.hostedObject());
        // The global `page` is still 4, so -1 can only mean that the window no longer has an
        // object to ask.
        QCOMPARE(window.currentPage(), -1);
        window.setMarketsInfo();
        QCOMPARE(f->takeLog(), QStringList());
    }

    void chartWidgetRepaints()
    {
        QVERIFY(f->run(
            "paints = 0 g = make('gw.meta', nil, false, {onPaint = function() paints = paints + 1 end})"
            "marker = 0 m = make('widget.meta', nil, false, {onPaint = function() marker = marker + 1 "
            "end})"));
        auto* graph = qobject_cast<KxQuillonLua_GraphWidget*>(f->widget("g"));
        QVERIFY(graph);
        QCOMPARE(graph->focusPolicy(), Qt::StrongFocus);
        // Both ids are -1 while unbound, and the first quote below carries -1, -1 as well:
        // comparing ids alone would match it and repaint.
        QCOMPARE(graph->marketId(), -1);
        QCOMPARE(graph->merpUuid(), -1);
        // Widgets get paint events only once their window is exposed; counting earlier would
        // measure the startup instead.
        QVERIFY(QTest::qWaitForWindowExposed(graph));
        QVERIFY(QTest::qWaitForWindowExposed(f->widget("m")));
        QTRY_VERIFY(f->value("paints").toInt() > 0);
        KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();

        // One full pass of painting, seen through the marker widget.
        auto settle = [this]() {
            // The counter is cleared before the repaint is requested, so an older paint does not
            // end the wait. Exactly 1 is expected; a second marker paint before the condition is
            // checked makes the wait time out.
            f->run("marker = 0 m:__needupdate(false)");
            return QTest::qWaitFor([this] { return f->value("marker").toInt() == 1; });
        };
        // The first settle() flushes repaints still pending, for instance from setMerp(), before
        // `paints` is cleared. The second asks for its marker paint after the signals were
        // emitted, so the chart's own repaint has had its turn when the count is read. -1 means
        // the marker never settled, which no expected count equals.
        auto paintsAfter = [&](const std::function<void()>& emitting) {
            if (!settle())
                return -1;
            f->run("paints = 0");
            emitting();
            if (!settle())
                return -1;
            return f->value("paints").toInt();
        };

        // not bound yet: quotes never repaint it
        QCOMPARE(paintsAfter([&] { emit pool->signal_PriceDataChanged(-1, -1); }), 0);
        graph->setMerp(3, 77);
        // This quote and the next differ from the bound pair 3, 77 in one half each, so both
        // market and product must match.
        QCOMPARE(paintsAfter([&] { emit pool->signal_PriceDataChanged(3, 78); }), 0);
        QCOMPARE(paintsAfter([&] { emit pool->signal_PriceDataChanged(4, 77); }), 0);
        // Fifty matching quotes in one go may cost one paint only: the requests have to merge
        // until the event loop runs.
        QCOMPARE(paintsAfter([&] {
                     for (int i = 0; i < 50; ++i)
                         emit pool->signal_PriceDataChanged(3, 77);
                 }),
                 1);
        // This signal names no product, so it repaints the chart whatever it is bound to.
        QCOMPARE(paintsAfter([&] {
                     for (int i = 0; i < 5; ++i)
                         emit pool->signal_GraphDataChanged();
                 }),
                 1);
        QVERIFY(KxQuillon_DataManager::instance());
        QCOMPARE(paintsAfter([&] { emit KxQuillon_DataManager::instance()->signal_ConnectionStateChange(); }),
                 1);
    }

    void setMerpBindsTheChartWidget()
    {
        const int uuid = f->addProduct(3, "A1");
        const int other = f->addProduct(4, "B2");
        QVERIFY(uuid > 0 && other > 0);
        f->pool()->markets.clear(); // not in the pool any more: its records die
        const int live = f->addProduct(5, "C3");
        QVERIFY(f->run("g = make('gw.meta', nil, true)"));
        auto* graph = qobject_cast<KxQuillonLua_GraphWidget*>(f->widget("g"));
        auto setMerpWithUuid = [&](int id) {
            f->run("g:__setmerp({__uuid = " + QByteArray::number(id) + "})");
        };
        setMerpWithUuid(uuid);
        QCOMPARE(graph->merpUuid(), -1); // gone from the pool: unchanged
        setMerpWithUuid(live);
        QCOMPARE(graph->marketId(), 5);
        QCOMPARE(graph->merpUuid(), live);
        // A number, nil and a table with a non-numeric __uuid are ignored without raising a Lua
        // error, and the earlier binding stays.
        QVERIFY(f->run("g:__setmerp(42) g:__setmerp(nil) g:__setmerp({__uuid = 'x'})"));
        QCOMPARE(graph->merpUuid(), live);
    }

    void oneGraphFromFocusOrFirstProduct()
    {
        defineWindows();
        QVERIFY(KxQuillon_FocusMerpHelper::instance());
        KxQuillonLua_GraphWindow window;
        const int first = f->addProduct(7, "P1");
        const int second = f->addProduct(8, "P2");
        // One entry is too short for a market and code pair, and nothing is focused yet, so the
        // first product of the pool is used: market 7, code P1.
        window.setOneGraphInfo(11, {1});
        QCOMPARE(f->takeLog(), QStringList{"one 11 7 P1"});
        KxQuillon_FocusMerpHelper::instance()->selectMerp(f->pool()->merpByUuid(second));
        // Once a product is focused it goes before the first one of the pool.
        window.setOneGraphInfo(9, {});
        QCOMPARE(f->takeLog(), QStringList{"one 9 8 P2"});
        Q_UNUSED(first);
    }

    void focusTracker()
    {
        KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance();
        QVERIFY(focus);
        QVERIFY(!focus->currentMerp());
        QSignalSpy spy(focus, &KxQuillon_FocusMerpHelper::signal_MerpSelected);
        KxQuillon_DataPool* pool = f->pool();
        // Both products share the code X, so only the market tells them apart.
        KxQuillon_Merp* a = pool->merpByUuid(f->addProduct(1, "X"));
        KxQuillon_Merp* b = pool->merpByUuid(f->addProduct(2, "X"));
        focus->selectMerp(a);
        focus->selectMerp(a); // the same again: nothing
        QCOMPARE(spy.count(), 1);
        // The signal's first argument carries the record as a void pointer.
        QCOMPARE(spy.at(0).at(0).value<void*>(), static_cast<void*>(a));
        focus->selectMerp(b); // same code, other market
        QCOMPARE(spy.count(), 2);
        focus->selectMerp(nullptr);
        // Selecting null neither signals nor clears the focus.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(focus->currentMerp(), b);

        // a new login rebuilds the pool: the pair resolves to the new record
        pool->reset();
        QVERIFY(!focus->currentMerp());
        // Same code but market 1, while the focus was on market 2: this must not count as a match.
        pool->merpByUuid(f->addProduct(1, "X"));
        QVERIFY(!focus->currentMerp());
        KxQuillon_Merp* again = pool->merpByUuid(f->addProduct(2, "X"));
        QCOMPARE(focus->currentMerp(), again);
    }

    void watchListChangeRefreshesTheTrendWindow()
    {
        defineWindows();
        {
            KxQuillonUi_TrendWindow window;
            // The inner block bounds the window's lifetime: the hook is set while the window
            // exists and has to be empty after it, or the pool would call into a destroyed window.
            QVERIFY(f->pool()->hooks.refreshSelfSelect);
            f->pool()->hooks.refreshSelfSelect();
            QCOMPARE(f->takeLog(), QStringList{"refresh"});
        }
        QVERIFY(!f->pool()->hooks.refreshSelfSelect);
    }

    void chartWidgetMadeByAStartScript()
    {
        // Start scripts run before the pool exists: their chart widgets get
        // no repaint connections.
        QTemporaryDir scripts;
        QVERIFY(QDir(scripts.path()).mkpath("init0"));
        QFile start(scripts.path() + "/init0/chart.lua");
        QVERIFY(start.open(QIODevice::WriteOnly));
        start.write("early = _G['gw.meta'].new({}, nil, true)\n");
        // Closed before the fixture starts, so that the script's bytes are on disk when it is run.
        start.close();
        // init() has already built a fixture without the --script option. It is replaced here, and
        // cleanup() deletes the new one.
        delete f;
        f = new ScriptFixture({"--script=" + scripts.path()});
        QWidget* early = f->widget("early");
        QVERIFY(early);
        // disconnect() returns false when there was nothing to disconnect, which makes it a probe:
        // no connection for the early widget, at least one for the late one.
        QVERIFY(!QObject::disconnect(f->pool(), nullptr, early, nullptr));
        QVERIFY(f->run("late = make('gw.meta', nil, true)"));
        QVERIFY(QObject::disconnect(f->pool(), nullptr, f->widget("late"), nullptr));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file,
// not in a header.
QTEST_MAIN(TestScriptWindows)
#include "tst_scriptwindows.moc"
