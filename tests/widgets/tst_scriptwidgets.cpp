/*
 * Drives real widgets from both sides: script chunks create them by kind name, Qt events or script
 * calls act on them, and the handlers' notes or the widgets' own properties show the outcome. Each
 * data row runs on its own ScriptFixture, made in init() and dropped in cleanup(), so globals and
 * the log start fresh. Many tests note the Lua stack top before an event and compare it
 * afterwards, as a value left behind by a callback would otherwise go unnoticed. The later tests
 * are largely about lifetime: widgets deleted during their own callbacks, by endAll(), or after
 * the host is gone.
 */
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include "ScriptFixture.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "platform/KxText.h"
#include "ui/QProgressIndicator.h"

class TestScriptWidgets : public QObject
{
    Q_OBJECT
private:
    ScriptFixture* f = nullptr;

    // Runs on the next popup menu that opens, from the event loop.
    template <class F> static void onPopup(F action)
    {
        // Script menus block in a nested event loop until they close, so the action cannot follow
        // the script call. It has to be set up before, and polls every 10 ms for an active popup.
        auto* timer = new QTimer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, action]() {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the action runs, since sending keys or opening a sub-menu could turn
            // the event loop again and start the action twice.
            timer->stop();
            timer->deleteLater();
            action(menu);
        });
        timer->start();
    }

    // A script widget "w" on the screen that counts its paints in "paints",
    // once its first paint is done; null when it never showed.
    QWidget* paintCountingWidget()
    {
        if (!f->run("paints = 0 w = make('widget.meta', nil, false, {onPaint = function() paints = paints "
                    "+ 1 end})"))
            return nullptr;
        QWidget* w = f->widget("w");
        w->resize(40, 40);
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        // An exposed window need not have painted yet, so this waits up to 5 seconds for the first
        // onPaint. Tests that set paints to 0 afterwards then count their own repaints only.
        QElapsedTimer waited;
        waited.start();
        while (f->value("paints").toInt() == 0 && waited.elapsed() < 5000)
            QTest::qWait(10);
        return f->value("paints").toInt() > 0 ? w : nullptr;
    }

    static QAction* actionByText(QMenu* menu, const QString& text)
    {
        // Returns the first match among the menu's direct actions; sub-menus are not searched, so
        // "B/C" in contextMenu() takes two lookups.
        const QList<QAction*> actions = menu->actions();
        for (QAction* a : actions)
            if (a->text() == text)
                return a;
        return nullptr;
    }

private slots:
    void init()
    {
        f = new ScriptFixture;
        QVERIFY(f->L);
    }
    void cleanup()
    {
        delete f;
        f = nullptr;
    }

    void creation_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("widgetClass");
        QTest::newRow("plain") << QByteArray("widget.meta") << QByteArray("QWidget");
        QTest::newRow("button") << QByteArray("btn.meta") << QByteArray("QPushButton");
        QTest::newRow("label") << QByteArray("lab.meta") << QByteArray("QLabel");
        QTest::newRow("spinner") << QByteArray("pi.meta") << QByteArray("QProgressIndicator");
        QTest::newRow("chart") << QByteArray("gw.meta") << QByteArray("KxQuillonLua_GraphWidget");
        QTest::newRow("scroll bar") << QByteArray("scrb.meta") << QByteArray("QScrollBar");
        QTest::newRow("tool panel") << QByteArray("aa.meta") << QByteArray("KxQuillonLua_AnalysisAlgorithm");
    }
    void creation()
    {
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, widgetClass);
        const int top = lua_gettop(f->L);
        QVERIFY(f->run("w = make('" + kind +
                       "', nil, true, {onCreate = function(self) note('create', self.__ref) end})"
                       " same = (w == w)"));
        QCOMPARE(lua_gettop(f->L), top);
        QWidget* w = f->widget("w");
        QVERIFY(w);
        QCOMPARE(QByteArray(w->metaObject()->className()), widgetClass);
        // Closing the widget then deletes it, which is what leads to onEnd in
        // closeRunsCloseHideThenEnd().
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!w->isVisible());
        QVERIFY(w->isWindow());
        QCOMPARE(f->value("type(w.__ref)").toByteArray(), QByteArray("number"));
        QCOMPARE(f->value("type(w.__children)").toByteArray(), QByteArray("table"));
        // onCreate must run once during new, when __ref is already set: the single log line holds
        // the same number that w.__ref has afterwards.
        QCOMPARE(f->takeLog(), QStringList{"create " + f->value("w.__ref").toString()});
        // the widget object is a Qt child of its widget
        QCOMPARE(w->findChildren<KxQuillonLua_WidgetObject*>(QString(), Qt::FindDirectChildrenOnly).size(),
                 1);
    }

    void newNeedsATable()
    {
        const QByteArray error = f->runError("_G['lab.meta'].new(5)");
        QVERIFY2(error.contains("bad argument #1"), error);
        // The argument is refused before a widget object is registered, so the failed call leaves
        // nothing for endAll() to end.
        QVERIFY(KxQuillonLua_WidgetObject::objectsByRef.isEmpty());
    }

    void firstShowingIsNotSeen()
    {
        QVERIFY(
            f->run("shown = make('widget.meta', nil, false, {onShow = function() note('show') end})"
                   "hidden = make('widget.meta', nil, true, {onShow = function() note('show hidden') end})"));
        // The widget is visible already but onShow was not called: a show during new goes
        // unreported, while a later __show() on the hidden one is noted.
        QVERIFY(f->widget("shown")->isVisible());
        QVERIFY(f->run("hidden:__show()"));
        QCOMPARE(f->takeLog(), QStringList{"show hidden"});
    }

    void childrenAndParent()
    {
        // Both are Qt children of p, but a alone also names p in __parent. That field decides
        // whether the entry in p.__children is removed when the widget dies.
        QVERIFY(f->run("p = make('widget.meta', nil, true)"
                       "a = make('lab.meta', p, false) a.__parent = p "
                       "b = make('lab.meta', p, false)"));
        QCOMPARE(f->widget("a")->parentWidget(), f->widget("p"));
        QVERIFY(f->value("p.__children[a.__ref] == a").toBool());
        QVERIFY(f->value("p.__children[b.__ref] == b").toBool());
        // The script tables outlive their widgets, so a.__ref can still be used as a key after the
        // delete.
        delete f->widget("a");
        delete f->widget("b");
        // only a child that named its parent is taken out of __children
        QVERIFY(f->value("p.__children[a.__ref] == nil").toBool());
        QVERIFY(f->value("p.__children[b.__ref] == b").toBool());
    }

    void closeRunsCloseHideThenEnd()
    {
        QVERIFY(f->run(
            "w = make('widget.meta', nil, false, {onClose = function() note('close') end,"
            " onHide = function() note('hide') end, onEnd = function(self) note('end', self == w) end})"));
        QPointer<QWidget> w = f->widget("w");
        QVERIFY(f->run("w:__close()"));
        // Close and hide are reported inside the call. The deletion is deferred to the event loop,
        // hence the QTRY below and the separate check for onEnd.
        QCOMPARE(f->takeLog(), (QStringList{"close", "hide"}));
        QTRY_VERIFY(!w);
        QCOMPARE(f->takeLog(), QStringList{"end true"});
        QVERIFY(!f->widget("w"));
        // a dead self does nothing and returns nothing
        QCOMPARE(f->value("select('#', w:__size())").toInt(), 0);
    }

    void events_data()
    {
        QTest::addColumn<int>("event");
        QTest::addColumn<QString>("expected");
        // 33554432 is Qt::ShiftModifier (0x02000000) as a plain number; the boolean before it says
        // that the left button was pressed.
        QTest::newRow("press, left, shift") << 0 << "press P(3,4) true 33554432";
        QTest::newRow("release, right") << 1 << "release P(5,6) false 0";
        // During a move button() is NoButton, even with the left button held down in buttons(), so
        // the flag is false.
        QTest::newRow("move with left held passes false") << 2 << "move P(7,8) false 0";
        // QWidget's default handling turns a double click into another press. Here onMousePress
        // must not run a second time, so the log has press, release, dbl, release.
        QTest::newRow("double click: press, release, dblclick, release")
            << 3 << "press P(1,1) true 0|release P(1,1) true 0|dbl 0|release P(1,1) true 0";
        QTest::newRow("key press") << 4 << "key 65 false";
        QTest::newRow("key release, auto-repeat") << 5 << "keyup 66 true";
        // The last number is the axis: 2 for vertical and 1 for horizontal, as in Qt::Orientation.
        QTest::newRow("wheel vertical") << 6 << "wheel -120 2";
        QTest::newRow("wheel horizontal") << 7 << "wheel 240 1";
        QTest::newRow("resize") << 8 << "resize S(50,40) S(100,80)";
        // The position is the one inside the widget, 9,10, not the global 109,110 that the event
        // also carries.
        QTest::newRow("context menu") << 9 << "ctx P(9,10)";
        QTest::newRow("enter and leave") << 10 << "enter 0|leave 0";
        QTest::newRow("focus in and out") << 11 << "focusin 0|focusout 0";
    }
    void events()
    {
        QFETCH(int, event);
        QFETCH(QString, expected);
        // Handlers that should get nothing but self note select('#', ...) - 1, which is 0 when no
        // further argument was passed.
        QVERIFY(f->run(R"(
            w = make('gw.meta', nil, true, {
                onMousePress = function(s, p, l, m) note('press', fmt(p), l, m) end,
                onMouseRelease = function(s, p, l, m) note('release', fmt(p), l, m) end,
                onMouseMove = function(s, p, l, m) note('move', fmt(p), l, m) end,
                onMouseButtonDblClick = function(...) note('dbl', select('#', ...) - 1) end,
                onKeyPress = function(s, k, r) note('key', k, r) end,
                onKeyRelease = function(s, k, r) note('keyup', k, r) end,
                onWheel = function(s, d, o) note('wheel', d, o) end,
                onResize = function(s, n, o) note('resize', fmt(n), fmt(o)) end,
                onContextMenu = function(s, p) note('ctx', fmt(p)) end,
                onEnter = function(...) note('enter', select('#', ...) - 1) end,
                onLeave = function(...) note('leave', select('#', ...) - 1) end,
                onFocusIn = function(...) note('focusin', select('#', ...) - 1) end,
                onFocusOut = function(...) note('focusout', select('#', ...) - 1) end,
            })
        )"));
        QWidget* w = f->widget("w");
        const int top = lua_gettop(f->L);
        // The cases follow the event column of events_data(); a new row needs its own number here.
        switch (event) {
        case 0: {
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(3, 4), Qt::LeftButton, Qt::LeftButton,
                          Qt::ShiftModifier);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 1: {
            QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 6), Qt::RightButton, Qt::NoButton,
                          Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 2: {
            QMouseEvent e(QEvent::MouseMove, QPointF(7, 8), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 3:
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
                QMouseEvent e(type, QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(w, &e);
            }
            break;
        case 4: {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 5: {
            // The last argument marks the release as an auto-repeat, which the handler receives as
            // true.
            QKeyEvent e(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 6: {
            QWheelEvent e(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 7: {
            QWheelEvent e(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(240, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &e);
            break;
        }
        case 8: {
            QResizeEvent e(QSize(50, 40), QSize(100, 80));
            QApplication::sendEvent(w, &e);
            break;
        }
        case 9: {
            QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(9, 10), QPoint(109, 110));
            QApplication::sendEvent(w, &e);
            break;
        }
        case 10: {
            QEvent enter(QEvent::Enter), leave(QEvent::Leave);
            QApplication::sendEvent(w, &enter);
            QApplication::sendEvent(w, &leave);
            break;
        }
        case 11: {
            QFocusEvent in(QEvent::FocusIn), out(QEvent::FocusOut);
            QApplication::sendEvent(w, &in);
            QApplication::sendEvent(w, &out);
            break;
        }
        }
        // sendEvent() runs the handler before it returns, so a value it left on the Lua stack
        // shows here.
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->takeLog().join('|'), expected);
    }

    void wheelAxis_data()
    {
        // The axis with the larger absolute movement wins and its delta is passed on: for 45,-44
        // that is 45 on axis 1. On a tie vertical wins, so -20,20 gives 20 on axis 2.
        QTest::addColumn<QPoint>("angleDelta");
        QTest::addColumn<QString>("expected");
        QTest::newRow("notch down") << QPoint(0, -120) << "wheel -120 2";
        QTest::newRow("tilt right") << QPoint(240, 0) << "wheel 240 1";
        QTest::newRow("trackpad mostly left") << QPoint(-30, 10) << "wheel -30 1";
        QTest::newRow("trackpad mostly right, a little up") << QPoint(45, -44) << "wheel 45 1";
        QTest::newRow("trackpad mostly up") << QPoint(8, 30) << "wheel 30 2";
        QTest::newRow("diagonal counts as vertical") << QPoint(-20, 20) << "wheel 20 2";
    }
    void wheelAxis()
    {
        QFETCH(QPoint, angleDelta);
        QFETCH(QString, expected);
        QVERIFY(
            f->run("w = make('gw.meta', nil, true, {onWheel = function(s, d, o) note('wheel', d, o) end})"));
        QWheelEvent e(QPointF(1, 1), QPointF(1, 1), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                      Qt::ScrollUpdate, false);
        const int top = lua_gettop(f->L);
        QApplication::sendEvent(f->widget("w"), &e);
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->takeLog().join('|'), expected);
    }

    void paintHandler_data()
    {
        // A true result stops the widget's own painting; nothing returned or an error must leave
        // the label to draw its text.
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<bool>("labelPaints");
        QTest::newRow("true consumes the event") << QByteArray("true") << false;
        QTest::newRow("nothing lets the label paint") << QByteArray("") << true;
        QTest::newRow("error lets the label paint") << QByteArray("error('boom')") << true;
    }
    void paintHandler()
    {
        QFETCH(QByteArray, result);
        QFETCH(bool, labelPaints);
        QVERIFY(f->run(
            "w = make('lab.meta', nil, true, {onPaint = function(self, p) note(type(p)) return " + result +
            " end})"
            "w:__settext('MMMMMMMM') w:__setstylesheet('QLabel { background: white; color: black; }')"));
        QWidget* w = f->widget("w");
        w->resize(120, 40);
        const int top = lua_gettop(f->L);
        // grab() renders the hidden widget through a paint event, so onPaint runs without the
        // widget ever being on screen.
        const QImage image = w->grab().toImage();
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->takeLog(), QStringList{"userdata"});
        bool dark = false;
        // The text is black on a white background: a pixel with a grey value under 100 means that
        // the label drew its letters.
        for (int y = 0; y < image.height() && !dark; ++y)
            for (int x = 0; x < image.width() && !dark; ++x)
                dark = qGray(image.pixel(x, y)) < 100;
        QCOMPARE(dark, labelPaints);
    }

    void toolTip_data()
    {
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << QByteArray("42") << "42";
        QTest::newRow("GBK text") << QByteArray("'\\194\\242'") << QString::fromUtf8("买");
        QTest::newRow("nil hides") << QByteArray("nil") << QString();
        QTest::newRow("table hides") << QByteArray("{}") << QString();
    }
    void toolTip()
    {
        QFETCH(QByteArray, result);
        QFETCH(QString, shown);
        QVERIFY(
            f->run("w = make('widget.meta', nil, false, {onToolTip = function(self, p) note(fmt(p)) return " +
                   result + " end})"));
        QWidget* w = f->widget("w");
        w->resize(100, 100);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A tip is put up first, so the rows that hide it have something to hide.
        QToolTip::showText(w->mapToGlobal(QPoint(50, 50)), "before", w);
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 6), w->mapToGlobal(QPoint(5, 6)));
        QApplication::sendEvent(w, &e);
        QCOMPARE(f->takeLog(), QStringList{"P(5,6)"});
        // QToolTip hides after a short delay, so the hiding rows poll, while a new text is there
        // at once.
        if (shown.isEmpty())
            QTRY_VERIFY(!QToolTip::isVisible());
        else
            QCOMPARE(QToolTip::text(), shown);
        QToolTip::hideText();
    }

    void handlerErrorIsReportedAndTheEventGoesOn()
    {
        // error({}) raises a value that is not a string, so the report has to cope without a
        // message text.
        QVERIFY(f->run("w = make('scrb.meta', nil, true, {onKeyPress = function() error('bad handler') end,"
                       " onValueChanged = function() error({}) end})"));
        auto* bar = qobject_cast<QScrollBar*>(f->widget("w"));
        bar->setRange(0, 100);
        const int top = lua_gettop(f->L);
        QTest::keyClick(bar, Qt::Key_PageDown);
        QCOMPARE(lua_gettop(f->L), top);
        // The bar starts at 0, so one Page Down moves it by exactly one page step, even though
        // both handlers raised an error.
        QCOMPARE(bar->value(), bar->pageStep()); // the bar still handled the key
    }

    void handlersLookedUpThroughTheClass()
    {
        // The handler stands in Chart, not in the object itself, and is found through __index. A
        // raw lookup on the object would miss it. The 67 in the log is Qt::Key_C.
        QVERIFY(f->run("Chart = setmetatable({}, {__index = _G['widget.meta']}) Chart.__index = Chart "
                       "function Chart:onKeyPress(k) note('class key', k) end "
                       "w = _G['widget.meta'].new(setmetatable({}, Chart), nil, true)"));
        QKeyEvent e(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier);
        QApplication::sendEvent(f->widget("w"), &e);
        QCOMPARE(f->takeLog(), QStringList{"class key 67"});
    }

    void timerProperty_data()
    {
        // An interval that is zero, negative or no number falls back to 1000 ms. The second
        // argument true keeps a timer that is already running; without it the timer is replaced.
        QTest::addColumn<QByteArray>("calls");
        QTest::addColumn<int>("interval");
        QTest::newRow("0 is 1000 ms") << QByteArray("w:__starttimer(0)") << 1000;
        QTest::newRow("negative is 1000 ms") << QByteArray("w:__starttimer(-5)") << 1000;
        QTest::newRow("not a number is 1000 ms") << QByteArray("w:__starttimer('x')") << 1000;
        QTest::newRow("keep leaves the running timer")
            << QByteArray("w:__starttimer(0) w:__starttimer(200, true)") << 1000;
        QTest::newRow("without keep it is replaced")
            << QByteArray("w:__starttimer(0) w:__starttimer(200)") << 200;
        QTest::newRow("keep with no timer starts one") << QByteArray("w:__starttimer(300, true)") << 300;
        QTest::newRow("stopped") << QByteArray("w:__starttimer(300) w:__stoptimer()") << -1;
        QTest::newRow("stop without a timer") << QByteArray("w:__stoptimer()") << -1;
    }
    void timerProperty()
    {
        QFETCH(QByteArray, calls);
        QFETCH(int, interval);
        QVERIFY(f->run("w = make('pi.meta', nil, true) " + calls));
        QWidget* w = f->widget("w");
        // The spinner is not started and has no timer of its own, so whatever the dispatcher lists
        // for the widget is the script's timer.
        const QList<QAbstractEventDispatcher::TimerInfo> timers =
            QAbstractEventDispatcher::instance()->registeredTimers(w);
        if (interval < 0) {
            QVERIFY(timers.isEmpty());
            // Stopping has to clear the property as well, since the id in it would name a dead
            // timer.
            QVERIFY(!w->property(widgetTimerProperty().constData()).isValid());
        } else {
            QCOMPARE(timers.size(), 1);
            QCOMPARE(timers.first().interval, interval);
            // The property holds the timer id and not the interval.
            QCOMPARE(w->property(widgetTimerProperty().constData()).toInt(), timers.first().timerId);
        }
    }

    void timerTicksReachOnTimer()
    {
        QVERIFY(f->run("ticks = 0 w = make('pi.meta', nil, true, {onTimer = function(...) ticks = ticks + 1"
                       " nargs = select('#', ...) end}) w:__starttimer(5)"));
        auto* spinner = qobject_cast<QProgressIndicator*>(f->widget("w"));
        QTRY_VERIFY(f->value("ticks").toInt() >= 3);
        QCOMPARE(f->value("nargs").toInt(), 1);
        // the script's timer does not turn a stopped spinner
        QCOMPARE(spinner->angle(), 0);
        QVERIFY(f->run("w:__stoptimer() ticks = 0"));
        // 30 ms is time for about six ticks at 5 ms, so a timer still running would be seen.
        QTest::qWait(30);
        QCOMPARE(f->value("ticks").toInt(), 0);
    }

    void delayedRepaintsAreCoalesced()
    {
        QWidget* w = paintCountingWidget();
        QVERIFY(w);
        // Ten delayed requests from one chunk must end in a single paint. The counter is set back
        // first, so the paint from the setup does not count.
        QVERIFY(f->run("paints = 0 for i = 1, 10 do w:__needupdate(true) end"));
        QElapsedTimer clock;
        clock.start();
        QTRY_COMPARE(f->value("paints").toInt(), 1);
        // The lower bound shows that the paint was held back and not done at the next turn of the
        // loop.
        QVERIFY(clock.elapsed() >= 450);
        QVERIFY(f->run("w:__needupdate(false)"));
        // The argument false paints without the delay, which brings the count from 1 to 2.
        QTRY_COMPARE(f->value("paints").toInt(), 2);
    }

    // An immediate repaint may name the part that changed; without a usable
    // rect the whole widget is painted again.
    void immediateRepaintOfAPart_data()
    {
        // The text is pasted behind "w:__needupdate(false", so a non-empty part starts with a
        // comma. x, y, w and h are all needed: without h the rect is ignored, not taken as zero
        // high.
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QRect>("painted"); // empty: the whole widget
        QTest::newRow("a rect") << QByteArray(", {x = 2, y = 3, w = 10, h = 5}") << QRect(2, 3, 10, 5);
        QTest::newRow("no rect") << QByteArray("") << QRect();
        QTest::newRow("a table without a height") << QByteArray(", {x = 2, y = 3, w = 10}") << QRect();
        QTest::newRow("an empty table") << QByteArray(", {}") << QRect();
        QTest::newRow("no table") << QByteArray(", 'rows'") << QRect();
    }
    void immediateRepaintOfAPart()
    {
        QFETCH(QByteArray, part);
        QFETCH(QRect, painted);
        QWidget* w = paintCountingWidget();
        QVERIFY(w);
        struct Recorder : QObject
        {
            // Returning false lets the paint go on to the widget; the filter just notes the
            // region.
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    rects.append(static_cast<QPaintEvent*>(event)->region().boundingRect());
                return false;
            }
            QVector<QRect> rects;
        } recorder;
        // Installed after the first paint is over, so the first rect recorded belongs to the
        // request below.
        w->installEventFilter(&recorder);
        QVERIFY(f->run("w:__needupdate(false" + part + ")"));
        QTRY_VERIFY(!recorder.rects.isEmpty());
        w->removeEventFilter(&recorder);
        QCOMPARE(recorder.rects.first(), painted.isEmpty() ? w->rect() : painted);
    }

    void makeFriends_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("grouped");
        QTest::newRow("one button does nothing") << QByteArray("a:__makefriends()") << QByteArray("");
        QTest::newRow("a and b") << QByteArray("a:__makefriends(b)") << QByteArray("ab");
        // The list ends at the first widget that is no button: c comes after the label and stays
        // ungrouped.
        QTest::newRow("a label ends the list") << QByteArray("a:__makefriends(b, l, c)") << QByteArray("ab");
        QTest::newRow("three") << QByteArray("a:__makefriends(b, c)") << QByteArray("abc");
        QTest::newRow("a label first does nothing")
            << QByteArray("a.__makefriends(l, a, b)") << QByteArray("");
        // The first call groups a, b and c. The second puts b and c into a new group, which takes
        // them out of the old one and leaves a there alone: "a|bc".
        QTest::newRow("joining a new group leaves the old")
            << QByteArray("a:__makefriends(b, c) b:__makefriends(c)") << QByteArray("a|bc");
    }
    void makeFriends()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, grouped);
        QVERIFY(f->run(
            "a = make('btn.meta', nil, true) b = make('btn.meta', nil, true) c = make('btn.meta', nil, true)"
            " l = make('lab.meta', nil, true) " +
            call));
        // Buttons are collected per group in the order a, b, c. The map is ordered by pointer, so
        // the names are sorted before joining to give the same text on every run.
        QMap<QButtonGroup*, QByteArray> groups;
        for (const char* name : {"a", "b", "c"}) {
            auto* button = qobject_cast<QPushButton*>(f->widget(name));
            if (button->group()) {
                QVERIFY(button->isCheckable());
                QVERIFY(button->group()->exclusive());
                groups[button->group()] += name;
            }
        }
        QByteArrayList names = groups.values();
        std::sort(names.begin(), names.end());
        QCOMPARE(names.join('|'), grouped);
        // The group is exclusive, so checking c has to uncheck a.
        if (grouped == "abc") {
            QVERIFY(f->run("a:__setchecked(true) c:__setchecked(true)"));
            QCOMPARE(f->value("a:__ischecked()").toBool(), false);
            QCOMPARE(f->value("c:__ischecked()").toBool(), true);
        }
    }

    void contextMenu_data()
    {
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dismissed") << QString() << "nothing";
        QTest::newRow("action with data") << "A"
                                          << "5";
        QTest::newRow("action without data") << "D"
                                             << "nothing";
        QTest::newRow("action in a sub-menu") << "B/C"
                                              << "6";
    }
    void contextMenu()
    {
        QFETCH(QString, choose);
        QFETCH(QString, expected);
        // An entry {1, text, data} is an action and {0, text, entries} a menu, so the outer table
        // has the same form as B inside it. D has no data, which makes choosing it return nothing.
        QVERIFY(f->run("w = make('widget.meta', nil, false) "
                       "menu = {0, '', {{1, 'A', 5}, {2}, {0, 'B', {{1, 'C', 6}}}, {1, 'D'}}}"));
        onPopup([choose](QMenu* menu) {
            QCOMPARE(menu->font().family(), QString::fromUtf8("微软雅黑"));
            QCOMPARE(menu->font().pointSize(), 11);
            if (choose.isEmpty()) {
                QTest::keyClick(menu, Qt::Key_Escape);
            } else if (choose.contains('/')) {
                QAction* sub = actionByText(menu, choose.section('/', 0, 0));
                menu->setActiveAction(sub);
                // The sub-menu is opened by hand and gets the key itself; Return on the main menu
                // would act on B instead.
                sub->menu()->popup(menu->pos());
                QMenu* submenu = sub->menu();
                QAction* leaf = actionByText(submenu, choose.section('/', 1));
                submenu->setActiveAction(leaf);
                QTest::keyClick(submenu, Qt::Key_Return);
            } else {
                menu->setActiveAction(actionByText(menu, choose));
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        const int top = lua_gettop(f->L);
        QVERIFY(f->run("local r = {w:__contextmenu(menu)} result = #r == 0 and 'nothing' or tostring(r[1])"));
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->value("result").toString(), expected);
        // A popup left open would be picked up by onPopup() in a later test.
        QVERIFY(!QApplication::activePopupWidget());
    }

    void widgetDiesWhileItsMenuIsOpen()
    {
        // The handler pops a menu; while it is open the widget is deleted.
        QVERIFY(f->run(R"(
            w = make('lab.meta', nil, false, {
                onMousePress = function(self)
                    local r = {self:__contextmenu({0, '', {{1, 'A', 1}}})}
                    note('after menu', #r, self:__text(), select('#', self:__show()))
                end,
                onEnd = function() note('end') end,
            })
        )"));
        QPointer<QWidget> w = f->widget("w");
        QVERIFY(QTest::qWaitForWindowExposed(w));
        onPopup([w](QMenu* menu) {
            // Runs in the menu's nested loop, with onMousePress still waiting below it. The delete
            // triggers onEnd at once, hence "end" is first in the log.
            delete w.data();
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        const int top = lua_gettop(f->L);
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QCOMPARE(lua_gettop(f->L), top);
        QVERIFY(!w);
        // The resumed handler holds a self without a widget: __contextmenu returned nothing (0),
        // __text() is nil in the middle of the argument list, and __show() adds no value (0).
        QCOMPARE(f->takeLog(), (QStringList{"end", "after menu 0 nil 0"}));
    }

    void closingItselfInsideItsOwnCallback()
    {
        QVERIFY(f->run(R"(
            b = make('btn.meta', nil, false, {
                onClick = function(self)
                    self:__close()
                    self:__settext('still here')
                    note('clicked', self:__text())
                end,
                onEnd = function(self) note('end', self:__text()) end,
            })
        )"));
        QPointer<QWidget> b = f->widget("b");
        QTest::mouseClick(b, Qt::LeftButton);
        QTRY_VERIFY(!b);
        // Inside onClick the widget still works, because closing defers the deletion. In onEnd
        // __text() returns nothing, and as the last argument it adds no word, so the line is "end"
        // alone.
        QCOMPARE(f->takeLog(), (QStringList{"clicked still here", "end"}));
    }

    void stackBalanceOverManyEvents()
    {
        QVERIFY(
            f->run("n = 0 w = make('widget.meta', nil, true, {onMouseMove = function(s, p) n = n + p[1] end,"
                   " onTimer = function() n = n + 1 end, onKeyPress = function() error('x') end})"));
        QWidget* w = f->widget("w");
        const int top = lua_gettop(f->L);
        for (int i = 0; i < 10000; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w, &move);
            // An id the script never started: the event still reaches onTimer and adds 1 to n.
            QTimerEvent tick(12345);
            QApplication::sendEvent(w, &tick);
            // At i = 0, 2000, 4000, 6000 and 8000 a handler fails, so the error path takes part in
            // the balance too.
            if (i % 2000 == 0) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
                QApplication::sendEvent(w, &key);
            }
        }
        QCOMPARE(lua_gettop(f->L), top);
        // Each round adds 1 from the move, where p[1] is 1, and 1 from the tick: 10000 * 2 =
        // 20000.
        QCOMPARE(f->value("n").toInt(), 20000);
    }

    // The loop walks the class tables themselves, so functions added to them later are tested
    // without a change here. They must accept the arguments 'x' and 1 for a dead self and return
    // nothing. new and __tostring are skipped.
    void deadSelfDoesNothing()
    {
        // Every function of every kind, on a table that names no widget.
        QVERIFY(f->run(R"(
            failures = {}
            local dead = {__ref = 987654}
            for _, kind in ipairs({'widget.meta', 'gw.meta', 'lab.meta', 'aa.meta', 'btn.meta', 'scrb.meta', 'pi.meta'}) do
                for name, fn in pairs(_G[kind]) do
                    if type(fn) == 'function' and name ~= 'new' and name ~= '__tostring' then
                        local ok, a, b = pcall(fn, dead, 'x', 1)
                        if not ok or a ~= nil or b ~= nil then failures[#failures + 1] = kind .. name end
                    end
                end
            end
            failures = table.concat(failures, ',')
        )"));
        QCOMPARE(f->value("failures").toString(), QString());
        // __settext checks its text before self
        QVERIFY(f->runError("_G['lab.meta'].__settext({__ref = 987654})").contains("bad argument #2"));
        QVERIFY(f->runError("_G['btn.meta'].__settext({__ref = 987654})").contains("bad argument #2"));
    }

    void kindFunctionsNeedTheirKind()
    {
        // The button is alive but of the wrong kind, and the label's and scroll bar's functions
        // treat it like a dead self: no change, no result.
        QVERIFY(
            f->run("b = make('btn.meta', nil, true) b:__settext('btn') "
                   "_G['lab.meta'].__settext(b, 'label text') n = select('#', _G['scrb.meta'].__value(b))"));
        QCOMPARE(qobject_cast<QPushButton*>(f->widget("b"))->text(), QString("btn"));
        QCOMPARE(f->value("n").toInt(), 0);
    }

    void requiredArguments_data()
    {
        // A missing or mistyped argument raises a Lua error, unlike a dead self, which is passed
        // over silently.
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("__move without y") << QByteArray("w:__move(1)");
        QTest::newRow("__strwidth without text") << QByteArray("w:__strwidth()");
        QTest::newRow("__setobjectname with a table") << QByteArray("w:__setobjectname({})");
        QTest::newRow("__setstylesheet without text") << QByteArray("w:__setstylesheet()");
        QTest::newRow("__setrange with a string") << QByteArray("s:__setrange(1, 'x')");
        QTest::newRow("__setvalue without value") << QByteArray("s:__setvalue()");
    }
    void requiredArguments()
    {
        QFETCH(QByteArray, call);
        QVERIFY(f->run("w = make('widget.meta', nil, true) s = make('scrb.meta', nil, true)"));
        const QByteArray error = f->runError(call);
        QVERIFY2(error.contains("bad argument"), error);
    }

    void commonFunctions()
    {
        QVERIFY(f->run("p = make('widget.meta', nil, false) w = make('lab.meta', p, false)"
                       "w:__setgeometry({x = 10, y = 20, w = 100, h = 50})"));
        QWidget* w = f->widget("w");
        QCOMPARE(w->geometry(), QRect(10, 20, 100, 50));
        QVERIFY(f->run("w:__setgeometry({x = 1, y = 2, w = 3})")); // no h: unchanged
        QCOMPARE(w->geometry(), QRect(10, 20, 100, 50));
        QCOMPARE(f->value("fmt(w:__size())").toString(), QString("S(100,50)"));
        QCOMPARE(f->value("fmt(w:__rect())").toString(), QString("R(0,0,100,50)"));
        QVERIFY(f->run("w:__move(7, 8)"));
        QCOMPARE(f->value("fmt(w:__pos())").toString(), QString("P(7,8)"));
        QCOMPARE(f->value("w:__isvisible()").toBool(), true);
        // nil is taken as false here, so the widget is hidden.
        QVERIFY(f->run("w:__setvisible(nil)"));
        QCOMPARE(f->value("w:__isvisible()").toBool(), false);
        QVERIFY(f->run("w:__setenabled(false)"));
        // The result is a number, and in Lua 0 counts as true: a script has to compare it with 0
        // instead of testing it directly.
        QCOMPARE(f->value("w:__enabled()").toInt(), 0);
        QCOMPARE(f->value("type(w:__enabled())").toByteArray(), QByteArray("number"));
        QVERIFY(f->run("w:__setobjectname('chart1')"));
        QCOMPARE(w->objectName(), QString("chart1"));
        QCOMPARE(f->value("w:__strwidth('abc')").toInt(), w->fontMetrics().horizontalAdvance("abc"));
        QCOMPARE(f->value("tostring(w:__tostring())").toString(), QString("Kxware userdata"));
        QCOMPARE(f->value("type(w:__hasfocus())").toByteArray(), QByteArray("boolean"));
        QCOMPARE(f->value("type(w:__isactive())").toByteArray(), QByteArray("number"));
        // a missing Size class: the function returns nothing
        QVERIFY(f->run("local keep = Size Size = nil n = select('#', w:__size()) Size = keep"));
        // The chunk above took Size away after the widget was made, so the class is looked up at
        // the time of the call.
        QCOMPARE(f->value("n").toInt(), 0);
    }

    void titles_data()
    {
        // The title is "old" before the argument is tried, so a row that leaves it alone is told
        // from one that clears it.
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<QString>("title");
        QTest::newRow("nil leaves the title") << QByteArray("nil") << "old";
        QTest::newRow("table leaves the title") << QByteArray("{}") << "old";
        QTest::newRow("number") << QByteArray("5") << "5";
        QTest::newRow("GBK text") << QByteArray("'\\194\\242'") << QString::fromUtf8("买");
    }
    void titles()
    {
        QFETCH(QByteArray, argument);
        QFETCH(QString, title);
        QVERIFY(
            f->run("w = make('widget.meta', nil, true) w:__settitle('old') w:__settitle(" + argument + ")"));
        QCOMPARE(f->widget("w")->windowTitle(), title);
    }

    void mouseTracking_data()
    {
        // The argument must be the number 1; true, the string '1' and 2 all switch tracking off.
        // It is switched on first, so that an ignored call would show.
        QTest::addColumn<QByteArray>("argument");
        QTest::addColumn<bool>("on");
        QTest::newRow("1 switches on") << QByteArray("1") << true;
        QTest::newRow("true switches off") << QByteArray("true") << false;
        QTest::newRow("'1' switches off") << QByteArray("'1'") << false;
        QTest::newRow("2 switches off") << QByteArray("2") << false;
    }
    void mouseTracking()
    {
        QFETCH(QByteArray, argument);
        QFETCH(bool, on);
        QVERIFY(f->run("w = make('widget.meta', nil, true) w:__setmousetracking(1) w:__setmousetracking(" +
                       argument + ")"));
        QCOMPARE(f->widget("w")->hasMouseTracking(), on);
    }

    void cursorPosition()
    {
        QVERIFY(f->run("w = make('widget.meta', nil, false)"));
        QWidget* w = f->widget("w");
        w->setGeometry(100, 100, 50, 40);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The widget is 50 by 40, so 49,39 is the last point inside. x = 50 is already outside,
        // and there __cursorpos() returns nothing at all.
        QCursor::setPos(w->mapToGlobal(QPoint(49, 39)));
        QCOMPARE(f->value("fmt(w:__cursorpos())").toString(), QString("P(49,39)"));
        QCursor::setPos(w->mapToGlobal(QPoint(50, 10)));
        QCOMPARE(f->value("select('#', w:__cursorpos())").toInt(), 0);
    }

    void labels()
    {
        QVERIFY(f->run("l = make('lab.meta', nil, true) l:__settext('\\194\\242\\200\\235') "
                       "l:__setalignment({1, 'x', 32})"));
        auto* label = qobject_cast<QLabel*>(f->widget("l"));
        QCOMPARE(label->text(), QString::fromUtf8("买入"));
        // The text goes in and comes out as GBK bytes, while the label holds Unicode.
        QCOMPARE(f->value("l:__text()").toByteArray(), KxText::toGbk(QString::fromUtf8("买入")));
        // 1 and 32 are combined to 33; the 'x' between them is skipped.
        QCOMPARE(int(label->alignment()), 33);
    }

    void buttons()
    {
        QVERIFY(f->run(
            "b = make('btn.meta', nil, true, {onClick = function(self) note('click', self:__text()) end})"
            "b:__settext('OK') b:__setchecked(true)"));
        auto* button = qobject_cast<QPushButton*>(f->widget("b"));
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QCOMPARE(f->value("b:__ischecked()").toBool(), false); // not checkable yet
        QVERIFY(f->run("b:__setcheckable(true) b:__setchecked(true)"));
        QCOMPARE(f->value("b:__ischecked()").toBool(), true);
        button->click();
        QCOMPARE(f->takeLog(), QStringList{"click OK"});
    }

    void scrollBars()
    {
        QVERIFY(f->run(
            "s = make('scrb.meta', nil, true, {onValueChanged = function(self, v) note('value', v) end})"
            "s:__setrange(0, 50) s:__setpagestep(7) s:__setorientation(1)"));
        auto* bar = qobject_cast<QScrollBar*>(f->widget("s"));
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(f->value("s:__pagestep()").toInt(), 7);
        QVERIFY(f->run("s:__setvalue(80) note('returned', s:__value())"));
        // 80 is cut to the maximum 50. onValueChanged runs inside __setvalue, so its note comes
        // before "returned".
        QCOMPARE(f->takeLog(), (QStringList{"value 50", "returned 50"}));
        // Narrowing the range to 20 pulls the value down from 50, and the handler is told of that
        // change too.
        QVERIFY(f->run("s:__setrange(0, 20)"));
        QCOMPARE(f->takeLog(), QStringList{"value 20"});
        // Orientation 7 is no valid value and leaves the bar horizontal.
        QVERIFY(f->run("lo, hi = s:__range() s:__setorientation(7)"));
        QCOMPARE(f->value("lo .. ',' .. hi").toString(), QString("0,20"));
        QCOMPARE(bar->orientation(), Qt::Horizontal);
    }

    void spinners()
    {
        QVERIFY(f->run("p = make('pi.meta', nil, true) p:__startanimation()"));
        auto* spinner = qobject_cast<QProgressIndicator*>(f->widget("p"));
        QVERIFY(spinner->isRunning());
        QVERIFY(f->run("p:__stopanimation()"));
        QVERIFY(!spinner->isRunning());
    }

    void toolPanel()
    {
        QVERIFY(f->run(
            "a = make('aa.meta', nil, true, {onBtnClick = function(self, name) note(self == a, name) end})"
            "n = select('#', a:__getconf())"
            "same, arg = a:__getconf('x')"));
        // __getconf gives back self and its argument; without an argument there are still two
        // results.
        QCOMPARE(f->value("n").toInt(), 2);
        QCOMPARE(f->value("same == a").toBool(), true);
        QCOMPARE(f->value("arg").toString(), QString("x"));
        auto* panel = qobject_cast<KxQuillonLua_AnalysisAlgorithm*>(f->widget("a"));
        QVERIFY(panel);
        QVERIFY(panel->owner());
        QCOMPARE(panel->findChildren<QPushButton*>().size(), 12);
        panel->findChild<QPushButton*>("HILEXS")->click();
        // A button added after the panel was made is not connected: its click adds no line to the
        // log.
        auto* late = new QPushButton(panel);
        late->setObjectName("LATE");
        late->click();
        QCOMPARE(f->takeLog(), QStringList{"true HILEXS"});
    }

    void endAllClosesWidgetsWhileTheStateIsOpen()
    {
        QVERIFY(f->run("top = make('widget.meta', nil, false, {onClose = function() note('close') end,"
                       " onEnd = function() note('end top') end})"
                       "child = make('lab.meta', top, false, {onEnd = function() note('end child') end})"));
        QPointer<QWidget> top = f->widget("top");
        // The deletion happens inside the call, without an event loop, so the QPointer is null
        // right after. The child goes with its parent and ends after it.
        KxQuillonLua_WidgetObject::endAll();
        QVERIFY(!top);
        QCOMPARE(f->takeLog(), (QStringList{"close", "end top", "end child"}));
        QVERIFY(KxQuillonLua_WidgetObject::objectsByRef.isEmpty());
    }

    void widgetsMadeWhileEndingAreEndedToo()
    {
        // onEnd makes another widget while endAll() is running, so walking a list taken at the
        // start would miss it. The registry must be empty in the end.
        QVERIFY(
            f->run("w = make('widget.meta', nil, true, {onEnd = function()"
                   " late = make('lab.meta', nil, true, {onEnd = function() note('late end') end}) end})"));
        KxQuillonLua_WidgetObject::endAll();
        QCOMPARE(f->takeLog(), QStringList{"late end"});
        QVERIFY(KxQuillonLua_WidgetObject::objectsByRef.isEmpty());
    }

    void nothingTouchesAClosedState()
    {
        // Every onEnd makes a new widget: one is still alive when the state
        // has closed, and it dies without touching it.
        QVERIFY(
            f->run("function spawn() return make('widget.meta', nil, true, {onEnd = spawn}) end spawn()"));
        // Each ending widget makes the next, so ending cannot go on until none is left. Closing
        // the host stops with exactly one survivor.
        delete f->host;
        f->host = nullptr;
        QCOMPARE(KxQuillonLua_WidgetObject::objectsByRef.size(), 1);
        delete KxQuillonLua_WidgetObject::objectsByRef.first()->widget();
        // If the survivor's onEnd had run, spawn would have registered yet another widget.
        QVERIFY(KxQuillonLua_WidgetObject::objectsByRef.isEmpty());
        // f->L still points to the closed state, so the fixture's script helpers must not be used
        // from here on; cleanup() needs just a host to delete.
        f->host = new KxQuillonLua_Host; // for cleanup
    }

    void eventsWithoutThePointClass()
    {
        // Without Point the position cannot be built. The handler still runs and gets nil in its
        // place, so that the arguments after it keep their positions.
        QVERIFY(f->run("Point = nil w = make('widget.meta', nil, true, {onMousePress = function(s, p, l)"
                       " note(type(p), l) end})"));
        const int top = lua_gettop(f->L);
        QTest::mousePress(f->widget("w"), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->takeLog(), QStringList{"nil true"});
    }
};

// Creates a QApplication, which the widgets, popups and timers here depend on.
QTEST_MAIN(TestScriptWidgets)
#include "tst_scriptwidgets.moc"
