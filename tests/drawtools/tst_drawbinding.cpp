// The "aagd.meta" functions from Lua through the real script host: argument
// errors, a freed pool, paint objects, selection with and without Shift, and
// the pool kept alive while its menu is open.

#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsPool.h"
#include "drawtools/model/AlgorithmProperties.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/widgets/ScriptFixture.h"

#include <QMenu>
#include <QtTest>

namespace {
// Lua prelude that init() runs before each test. It leaves the globals D, panel, pool, chart and
// segment for the test snippets. Both chart conversions return the chart first and the converted
// number second, so a caller has to read the second result. Time is x * 60, and with 300 at row 0
// and 1 per row, row 50 stands for price 250. segment() passes its release's answer on and leaves
// the new figure selected, which later presses rely on.
const char kSetup[] = R"(
D = _G['aagd.meta']
panel = make('aa.meta', nil, true, {})
pool = D.__getInstant(panel)
chart = { w = { rebuilt = 0 } }
function chart.w.invalidateBuffer(w) w.rebuilt = w.rebuilt + 1 end
function chart:getTimeFromX(x) return self, x * 60 end
function chart:getXFromTime(t) return self, t / 60 end
D.__setRect(pool, {x = 0, y = 0, w = 400, h = 300})
D.__setPriceAtY0(pool, 300)
D.__setPriceAtPerPix(pool, 1)
-- A segment from (x1, y) to (x2, y), pressed at x1 with the given modifiers.
function segment(p, x1, x2, y, mods)
    D.__registerAAnalysisAlgorithm(p, 0)
    D.__mousePress(p, x1, y, mods or 0)
    D.__mouseMove(p, x2, y, chart)
    return D.__mouseRelease(p, x2, y, chart)
end
)";
} // namespace

// Drives the pool as a chart script does: snippets run in the Lua state of f, and their results
// come back through Lua globals or through the C++ pool. QtTest calls init() and cleanup() around
// each data row, so no pool or selection carries over from one row to the next. The figure numbers
// do carry over, because they belong to the process, so ids are compared relative to each other.
class TestDrawBinding : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptFixture> f;

    // Looks up a Lua global and unwraps the C++ pool behind it, giving null once that pool has
    // been freed. One push is matched by one pop, which keeps the stack level that cleanup()
    // checks. The caller does not own the result and should ask again after a script that may free
    // the pool.
    KxQuillonLua_AnalysisAlgorithmsPool* pool(const char* global = "pool")
    {
        lua_getglobal(f->L, global);
        KxQuillonLua_AnalysisAlgorithmsPool* p = algorithmPoolFromValue(f->L, -1);
        lua_pop(f->L, 1);
        return p;
    }

private slots:
    void init()
    {
        f = std::make_unique<ScriptFixture>();
        QVERIFY(f->run(kSetup));
        // Without a live pool the tests would dereference null; a failed check in init() makes
        // QtTest skip the test function.
        QVERIFY(pool());
    }
    void cleanup()
    {
        // Has to come before the reset, since it reads the state that f holds. A value left behind
        // by any call of the test shows up here as a nonzero top.
        QCOMPARE(lua_gettop(f->L), 0);
        f.reset();
    }

    // Each row names the position of the argument to be refused. Only the start of Lua's message
    // is given, so its function name and reason are free to vary.
    void badCallsRaiseArgumentErrors_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("press on a string")
            << QByteArray("D.__mousePress('x')") << QByteArray("bad argument #1");
        QTest::newRow("move without anything")
            << QByteArray("D.__mouseMove()") << QByteArray("bad argument #1");
        // The pool is valid here, so the check has to get past argument 1 and stop at the paint
        // object.
        QTest::newRow("draw with a number as paint")
            << QByteArray("D.__draw(pool, 5, chart)") << QByteArray("bad argument #2");
        QTest::newRow("foreground without paint")
            << QByteArray("D.__drawForeground(pool)") << QByteArray("bad argument #2");
        QTest::newRow("gc of a table") << QByteArray("D.__gc({})") << QByteArray("bad argument #1");
        QTest::newRow("tool tip of a panel table")
            << QByteArray("D.__toolTip(panel, 1, 1)") << QByteArray("bad argument #1");
    }
    void badCallsRaiseArgumentErrors()
    {
        QFETCH(QByteArray, call);
        QFETCH(QByteArray, error);
        // runError() hands back the message of a call that is expected to fail; contains() also
        // allows the script position that Lua may put in front of it.
        QVERIFY(f->runError(call).contains(error));
    }

    // The rows call the pool functions on a userdata whose pool is already gone. This is a
    // different case from a wrong type: no error is raised and no value is returned.
    void freedPoolAnswersNothing_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("press") << QByteArray("D.__mousePress(pool, 1, 2, 0)");
        QTest::newRow("move") << QByteArray("D.__mouseMove(pool, 1, 2, chart)");
        QTest::newRow("release") << QByteArray("D.__mouseRelease(pool, 1, 2, chart)");
        QTest::newRow("menu") << QByteArray("D.__contextMenu(pool, 1, 2, chart)");
        QTest::newRow("tool tip") << QByteArray("D.__toolTip(pool, 1, 2)");
        QTest::newRow("delete") << QByteArray("D.__deleteAllElementSelected(pool)");
        QTest::newRow("gc again") << QByteArray("D.__gc(pool)");
        QTest::newRow("setter") << QByteArray("D.__setSpace(pool, 3)");
    }
    void freedPoolAnswersNothing()
    {
        QFETCH(QByteArray, call);
        QVERIFY(f->run("D.__gc(pool)"));
        // The Lua variable still holds its userdata; just the C++ object behind it is gone.
        QCOMPARE(pool(), nullptr);
        // select('#', ...) counts results, so it tells "returned nothing" (0) from "returned nil"
        // (1), which a plain assignment could not.
        QVERIFY(f->run("n = select('#', " + call + ")"));
        QCOMPARE(f->value("n").toInt(), 0);
        // The collector's own __gc later finds nothing to free.
        QVERIFY(f->run("pool = nil collectgarbage() collectgarbage()"));
    }

    // The values are Qt's modifier bits: 0x02000000 is Shift, 0x04000000 is Control, and
    // 0x06000000 is both together. The combined row shows that the Shift bit is tested by itself
    // rather than the whole value being compared.
    void shiftKeepsTheOtherSelections_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("no modifier") << 0 << false;
        QTest::newRow("shift") << 0x02000000 << true;
        QTest::newRow("shift and control") << 0x06000000 << true;
        QTest::newRow("control alone") << 0x04000000 << false;
    }
    void shiftKeepsTheOtherSelections()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, keeps);
        QVERIFY(f->run("segment(pool, 10, 100, 50)"));
        // The press at (300, 250) is far from the segment on row 50, so its one effect is to
        // deselect or keep. Its release ends that press. The last press lies on the segment and
        // carries Shift, so it deselects nothing itself; it answers true just when the segment is
        // still selected, because an unselected figure cannot be pressed.
        QVERIFY(f->run("pressed = D.__mousePress(pool, 300, 250, " + QByteArray::number(modifiers) +
                       ") released = D.__mouseRelease(pool, 300, 250, chart)"
                       " onFirst = D.__mousePress(pool, 50, 50, 0x02000000)"));
        QCOMPARE(f->value("pressed").toBool(), false);
        QCOMPARE(f->value("released").toBool(), false);
        QCOMPARE(f->value("onFirst").toBool(), keeps);
    }

    void numbersAreReadAsTheInterpreterConvertsThem()
    {
        // Fractions and the numeric string '20' pass as coordinates without an argument error. The
        // text 'x' is no number, yet __setSpace accepts it too, and the spacing becomes 0.
        QVERIFY(f->run("D.__registerAAnalysisAlgorithm(pool, 0)"
                       "D.__mousePress(pool, 10.9, '20', 0)"
                       "D.__mouseMove(pool, 100.7, 20, chart)"
                       "D.__mouseRelease(pool, 100.7, 20, chart)"
                       "D.__setRect(pool, {x = 10, y = 20, w = 100, h = 50})"
                       "D.__setSpace(pool, 'x')"));
        KxQuillonLua_AnalysisAlgorithmsPool* p = pool();
        QCOMPARE(p->elements().size(), size_t(1));
        // QRect corners are inclusive: x 10 with width 100 ends at 109, and y 20 with height 50
        // ends at 69.
        QCOMPARE(p->plotRect, QRect(QPoint(10, 20), QPoint(109, 69)));
        QCOMPARE(p->space, 0.0);
        const AlgorithmProperties* first = p->elements()[0]->properties();
        QVERIFY(first);
        // One unreadable field empties the whole rectangle. Reading 'abc' as width 0 would instead
        // keep the corner (10, 20), which differs from QRect().
        QVERIFY(f->run("D.__setRect(pool, {x = 10, y = 20, w = 'abc', h = 50})"));
        QCOMPARE(p->plotRect, QRect());
        // A value that is no table raises no error either, and the rectangle stays empty.
        QVERIFY(f->run("D.__setRect(pool, 7)"));
        QCOMPARE(p->plotRect, QRect());
    }

    void callsWithoutAChartConvertNothing()
    {
        // The chart argument is left out of the move and the release. Both still answer true,
        // since the drag itself works on pixels.
        QVERIFY(f->run("D.__registerAAnalysisAlgorithm(pool, 0)"
                       "a = D.__mousePress(pool, 10, 20, 0)"
                       "b = D.__mouseMove(pool, 100, 20)"
                       "c = D.__mouseRelease(pool, 100, 20)"));
        QVERIFY(f->value("a").toBool() && f->value("b").toBool() && f->value("c").toBool());
        auto* line = pool()->elements()[0].get();
        // The moved anchor's price comes from the scale; no time was given.
        QCOMPARE(line->properties()->time, 0);
    }

    void negativeTypeCreatesNothing()
    {
        // The press is consumed although no element results, while the release finds nothing to
        // finish. Deleting answers true even with an empty pool, so that answer does not prove
        // that something was removed.
        QVERIFY(f->run("D.__registerAAnalysisAlgorithm(pool, -1)"
                       "a = D.__mousePress(pool, 10, 20, 0)"
                       "b = D.__mouseRelease(pool, 10, 20, chart)"
                       "c = D.__deleteAllElementSelected(pool)"));
        QCOMPARE(f->value("a").toBool(), true);
        QCOMPARE(f->value("b").toBool(), false);
        QCOMPARE(f->value("c").toBool(), true);
        QVERIFY(pool()->elements().empty());
    }

    void twoPoolsAreArmedApartAndNumberOnOneCounter()
    {
        // Both pools share one panel, but arming belongs to the pool: the press on "other" answers
        // false while "pool" is armed. The two segments are then made one after the other, so
        // their numbers must be neighbours.
        QVERIFY(f->run("other = D.__getInstant(panel)"
                       "D.__registerAAnalysisAlgorithm(pool, 0)"
                       "otherCreates = D.__mousePress(other, 10, 10, 0)"
                       "segment(pool, 10, 100, 50) segment(other, 10, 100, 50)"
                       "tipA = D.__toolTip(pool, 50, 50) tipB = D.__toolTip(other, 50, 50)"));
        QCOMPARE(f->value("otherCreates").toBool(), false);
        const int a = pool()->elements()[0]->properties()->id;
        const int b = pool("other")->elements()[0]->properties()->id;
        QCOMPARE(b, a + 1);
        // The tip is a name followed by the number, so comparing the end leaves the wording out of
        // it.
        QVERIFY(f->value("tipA").toByteArray().endsWith(QByteArray::number(a)));
        QVERIFY(f->value("tipB").toByteArray().endsWith(QByteArray::number(b)));
        QCOMPARE(f->value("D.__toolTip(pool, 300, 300)").toByteArray(), QByteArray(""));
    }

    void poolOutlivesItsPanel()
    {
        KxQuillonLua_AnalysisAlgorithm* panel = pool()->panel();
        QVERIFY(panel);
        // Deletes the panel from C++ while its Lua table is still reachable. The local pointer
        // dangles from here on, so the pool is asked anew and must answer null.
        delete panel;
        QCOMPARE(pool()->panel(), nullptr);
        QVERIFY(f->run("segment(pool, 10, 100, 50) gone = D.__deleteAllElementSelected(pool)"));
        QCOMPARE(f->value("gone").toBool(), true);
        QVERIFY(pool()->elements().empty());
        // A table that is no panel still gives a pool without settings.
        QVERIFY(f->run("bare = D.__getInstant({}) segment(bare, 10, 100, 50)"));
        // Red is the default pen of AlgorithmProperties, left in place because the plain table
        // supplies no settings.
        QCOMPARE(pool("bare")->elements()[0]->properties()->pen.color(), QColor(Qt::red));
    }

    void paintsOnlyThroughALivePaintObject()
    {
        // The click on the empty area deselects the segment, so its anchor marks are not painted.
        // The script stores the paint object in "kept" to try it again once the paint event is
        // over.
        QVERIFY(f->run("segment(pool, 10, 100, 50)"
                       "D.__mousePress(pool, 300, 250, 0) D.__mouseRelease(pool, 300, 250, chart)"
                       "canvas = make('widget.meta', nil, false, {onPaint = function(self, p)"
                       "    kept = p D.__draw(pool, p, chart) D.__drawForeground(pool, p) end})"));
        QWidget* canvas = f->widget("canvas");
        QVERIFY(canvas);
        canvas->resize(200, 100);
        const QImage image = canvas->grab().toImage();
        // With this panel the pen is the first entry of Qt's colour name list, unlike the red that
        // a pool without a panel uses.
        const QColor pen(QColor::colorNames().at(0));
        QCOMPARE(image.pixelColor(50, 50), pen);
        // The kept paint object is over: drawing with it does nothing.
        QVERIFY(f->run("n = select('#', D.__draw(pool, kept, chart)) D.__drawForeground(pool, kept)"));
        // A finished paint object is ignored with no results, whereas a number in its place raises
        // an argument error, as badCallsRaiseArgumentErrors() shows.
        QCOMPARE(f->value("n").toInt(), 0);
    }

    // A figure being dragged asks the chart for times; the chart's method may
    // run any script, here one that deletes the figure or frees the pool.
    void chartScriptMayDeleteWhileAFigureMoves_data()
    {
        // inChart is the script run from inside the time conversion, and call is the mouse event
        // that triggers the conversion. The release repeats the point of the last move and must
        // still ask the chart.
        QTest::addColumn<QByteArray>("inChart");
        QTest::addColumn<QByteArray>("call");
        const QByteArray deleteSelection("D.__deleteAllElementSelected(pool)");
        const QByteArray freePool("D.__gc(pool)");
        const QByteArray move("D.__mouseMove(pool, 80, 70, chart)");
        const QByteArray release("D.__mouseRelease(pool, 70, 60, chart)");
        QTest::newRow("the selection is deleted during a move") << deleteSelection << move;
        QTest::newRow("the selection is deleted during the release") << deleteSelection << release;
        QTest::newRow("the pool is freed during a move") << freePool << move;
        QTest::newRow("the pool is freed during the release") << freePool << release;
    }
    void chartScriptMayDeleteWhileAFigureMoves()
    {
        QFETCH(QByteArray, inChart);
        QFETCH(QByteArray, call);
        // The press at x 55 takes the middle of the segment, so both anchors are dragged. The
        // first move still uses the plain converter; the replacement comes afterwards, so inChart
        // runs inside the call under test. The "done" flag limits it to the first conversion, and
        // the converter then goes on to answer normally, so the interrupted move continues with a
        // valid time.
        QVERIFY(f->run("segment(pool, 10, 100, 50)"
                       "D.__mousePress(pool, 55, 50, 0) D.__mouseMove(pool, 70, 60, chart)"
                       "local convert = chart.getTimeFromX\n"
                       "function chart:getTimeFromX(x)\n"
                       "    if not done then done = true " +
                       inChart +
                       " end\n"
                       "    return convert(self, x)\n"
                       "end"));
        // QPointer turns null when the pool is destroyed, which a raw pointer could not show.
        QPointer<KxQuillonLua_AnalysisAlgorithmsPool> watched = pool();
        QVERIFY(f->run(call));
        // Proves that the chart was really asked; otherwise the row would pass without testing
        // anything.
        QVERIFY(f->value("done").toBool());
        // Freed once the call is over, not under it.
        if (inChart.contains("__gc"))
            QVERIFY(!watched);
        else
            QVERIFY(watched && watched->elements().empty());
    }

    void menuKeepsThePoolAliveAndFreesItAfterAnExplicitGc_data()
    {
        QTest::addColumn<QByteArray>("duringMenu");
        QTest::newRow("the script drops its pool and collects") << QByteArray("pool = nil collectgarbage()");
        QTest::newRow("the script frees its pool") << QByteArray("D.__gc(pool) pool = nil collectgarbage()");
    }
    void menuKeepsThePoolAliveAndFreesItAfterAnExplicitGc()
    {
        QFETCH(QByteArray, duringMenu);
        QVERIFY(f->run("segment(pool, 10, 100, 50)"));
        QPointer<KxQuillonLua_AnalysisAlgorithmsPool> watched = pool();
        // The timer is queued before the menu opens and fires in the menu's own event loop,
        // because __contextMenu does not return until the menu is closed.
        QTimer::singleShot(0, [&] {
            QVERIFY(f->run(duringMenu));
            // Holds in both rows: neither a collection nor an explicit __gc may destroy the pool
            // under its open menu.
            QVERIFY(watched);
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                menu->close();
        });
        QVERIFY(f->run("shown = D.__contextMenu(pool, 50, 50, chart)"));
        QCOMPARE(f->value("shown").toBool(), true);
        // With the menu closed and the global cleared, nothing in the script refers to the pool
        // any more, so it must be gone after collecting.
        QVERIFY(f->run("collectgarbage() collectgarbage()"));
        QVERIFY(!watched);
    }
};

// The menu and the grabbed canvas need the application object that this macro creates. The
// Q_OBJECT class lives in this .cpp, so its generated .moc is included after it.
QTEST_MAIN(TestDrawBinding)
#include "tst_drawbinding.moc"
