// The drawing-tool pool with a real chart table in a Lua state: conversions
// through the chart script, the element context menu and its actions, the
// panel's settings and the style dialog.

#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsPool.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsSettingDialog.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"
#include "script/KxLua.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/DialogDriving.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QtTest>

namespace {
// Exercises the drawing pool and its style dialog through simulated mouse calls, a small Lua chart
// and timers that answer popups. A test puts the chart at stack index 1, draws elements, then
// checks the elements, their property records and the Lua stack. Context menus and dialogs block
// the caller, so the choice or the dialog handler must be queued before contextMenu() is called.
// The chart here maps one pixel to 60 time units, so x = 10 is time 600, and counts buffer
// invalidations in w.rebuilt, which rebuilt() reads back.
const char kChart[] = R"(
chart = { w = { rebuilt = 0 } }
function chart.w.invalidateBuffer(w) w.rebuilt = w.rebuilt + 1 end
function chart:getTimeFromX(x) return self, x * 60 end
function chart:getXFromTime(t) return self, t / 60 end
)";

// Acts on the menu that the pool opens: triggers the entry with that text.
void chooseFromNextMenu(const QString& text)
{
    // The zero timer fires inside the event loop that the open menu runs, so this must be called
    // before the menu opens. Without an active popup the callback does nothing.
    QTimer::singleShot(0, [text] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        const QList<QAction*> actions = menu->actions();
        for (QAction* action : actions) {
            if (action->text() == text) {
                // Closed before the trigger, because the action may open a modal dialog and the
                // popup would otherwise still be active behind it.
                menu->close();
                action->trigger();
                return;
            }
        }
        // A text that matches no entry just dismisses the menu; the "none" row relies on this to
        // stand for a cancelled menu.
        menu->close();
    });
}

// A style dialog that tells how many connections its accepted signal has.
class ListenedDialog : public KxQuillonLua_AnalysisAlgorithmsSettingDialog
{
public:
    // QObject::receivers() is protected, which is why a subclass is needed to count the
    // connections.
    int acceptedListeners() const { return receivers(SIGNAL(accepted())); }
};

// Null for an index past the end and for an element that is not a line.
KxQuillonLua_AnalysisAlgorithmsLine* lineAt(KxQuillonLua_AnalysisAlgorithmsPool& pool, size_t index)
{
    if (index >= pool.elements().size())
        return nullptr;
    return dynamic_cast<KxQuillonLua_AnalysisAlgorithmsLine*>(pool.elements()[index].get());
}
} // namespace

class TestDrawPool : public QObject
{
    Q_OBJECT

    lua_State* L = nullptr;

    // The chart table alone at stack index 1, as the binding leaves it.
    void putChart(const char* script = kChart)
    {
        // Whatever an earlier step left on the stack is dropped first, so that the chart really
        // lands at index 1.
        lua_settop(L, 0);
        QVERIFY(runLua(L, script));
        lua_getglobal(L, "chart");
    }
    // How often the chart was told to rebuild since putChart() last ran kChart, which starts the
    // counter at 0.
    int rebuilt()
    {
        // The query pushes its result above the chart; restoring the old top keeps the chart alone
        // at index 1.
        const int top = lua_gettop(L);
        runLua(L, "return chart.w.rebuilt", 1);
        const int n = int(lua_tointeger(L, -1));
        lua_settop(L, top);
        return n;
    }
    // One plain click-and-drag with the tool of the given type. The new element ends up as the
    // sole selected one.
    void drawSegment(KxQuillonLua_AnalysisAlgorithmsPool& pool, int type, QPoint from, QPoint to)
    {
        pool.setCurrentType(type);
        pool.mousePress(from);
        // Clears the selection of earlier elements, as a click without Shift does. Tests that want
        // a Shift-click leave this call out.
        pool.unselectOthers();
        pool.mouseMove(to);
        pool.mouseRelease(to);
    }

private slots:
    // Runs before each data row as well, so globals such as chart and its counter do not carry
    // over between rows.
    void init()
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void cleanup()
    {
        // A menu left open by a test would catch the next test's input, so it is reported here.
        // The pools are locals of the test functions and are gone before the state they point to
        // is closed.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        lua_close(L);
        L = nullptr;
    }

    void conversionsAskTheChartScript_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("converts");
        QTest::addColumn<bool>("printsError");
        QTest::newRow("method returning the chart and the time")
            << QByteArray("return self, x * 60") << true << false;
        QTest::newRow("only the time: fails") << QByteArray("return x * 60") << false << false;
        QTest::newRow("nil time: fails") << QByteArray("return self, nil") << false << false;
        QTest::newRow("script error: printed, fails") << QByteArray("error('broken chart')") << false << true;
        QTest::newRow("error value that is a table: fails") << QByteArray("error({})") << false << true;
    }
    // Builds a chart whose getTimeFromX has the row's body and converts x = 10. A result counts
    // only when the method returns the chart first and a number second, so 10 * 60 gives 600.
    void conversionsAskTheChartScript()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, converts);
        QFETCH(bool, printsError);
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        pool.luaState = L;
        putChart(QByteArray("chart = {} function chart:getTimeFromX(x) " + method + " end").constData());
        // A value no row can produce: if it is still -5 after a failed conversion, the output
        // argument was left untouched.
        int time = -5;
        // Started after the chart script has run, so that just the conversion's own output is
        // captured.
        StderrCapture capture;
        QCOMPARE(pool.timeFromX(10, time), converts);
        QCOMPARE(time, converts ? 600 : -5);
        // Any output counts as a printed error, since the row that throws a table has no message
        // text to search for.
        QCOMPARE(capture.text().contains("broken chart") || capture.text().size() > 0, printsError);
        // The chart is still alone at index 1 for the next call.
        QCOMPARE(lua_gettop(L), 1);
        QVERIFY(lua_istable(L, 1));
    }

    void conversionsFailWithoutAChart()
    {
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        int x = 3;
        // No Lua state has been set yet, so the conversion must fail before it touches a stack.
        QVERIFY(!pool.xFromTime(60, x));
        pool.luaState = L;
        lua_settop(L, 0);
        // A number where the chart table should be. Conversion and invalidation must both cope
        // with it and leave the stack at one entry.
        lua_pushinteger(L, 5);
        QVERIFY(!pool.xFromTime(60, x));
        QCOMPARE(x, 3);
        pool.invalidateChartBuffer();
        QCOMPARE(lua_gettop(L), 1);
        // A chart without the method fails too.
        putChart("chart = {}");
        QVERIFY(!pool.xFromTime(60, x));
        QCOMPARE(lua_gettop(L), 1);
    }

    // An element keeps times, not pixels: the drag from x = 100 to 200 is stored as 6000 to 12000
    // and converted again when drawn.
    void drawingFollowsTheChartsTimeAxis()
    {
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        pool.luaState = L;
        putChart();
        pool.plotRect = QRect(0, 0, 300, 200);
        pool.priceAtY0 = 200;
        pool.pricePerPix = 1;
        drawSegment(pool, 0, QPoint(100, 100), QPoint(200, 100));
        // The chart scrolls by 50 px: the segment goes with its bars.
        QVERIFY(runLua(L, "function chart:getXFromTime(t) return self, t / 60 - 50 end"));
        QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        {
            // The inner scope ends the painter before the image is read.
            QPainter painter(&image);
            pool.draw(&painter);
        }
        // The start node holds the end where the mouse was released: 12000 / 60 - 50 = 150. The
        // pressed end moves to 6000 / 60 - 50 = 50.
        QCOMPARE(lineAt(pool, 0)->startNode()->pixel(), QPoint(150, 100));
        // x = 120 lies inside the moved segment, 50 to 150. x = 170 was covered before the scroll
        // and must now be background.
        QCOMPARE(image.pixelColor(120, 100), QColor(Qt::red));
        QCOMPARE(image.pixelColor(170, 100), QColor(Qt::black));
        QCOMPARE(lua_gettop(L), 1);
    }

    void menuActsOnTheSelectedElementUnderThePoint_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("remaining");
        QTest::addColumn<QString>("selection"); // per element: S selected, - not
        QTest::addColumn<int>("rebuilds");
        // Both elements are selected when the menu opens, so deleting the one under the point
        // leaves the other, still selected: "S".
        QTest::newRow("delete the element") << QString::fromUtf8("删除(&D)") << 1 << "S" << 1;
        QTest::newRow("delete all selected") << QString::fromUtf8("删除全部所选") << 0 << "" << 1;
        QTest::newRow("deselect the element") << QString::fromUtf8("取消选择(&U)") << 2 << "-S" << 1;
        QTest::newRow("invert the selection") << QString::fromUtf8("反选全部") << 2 << "--" << 1;
        // The 0 also shows that drawing and selecting alone do not rebuild the chart; a rebuild
        // comes from the menu action.
        QTest::newRow("closing the menu changes nothing") << QString("none") << 2 << "SS" << 0;
    }
    // Draws two segments, selects both and opens the menu over the first, so that actions on one
    // element and on the whole selection give different results.
    void menuActsOnTheSelectedElementUnderThePoint()
    {
        QFETCH(QString, entry);
        QFETCH(int, remaining);
        QFETCH(QString, selection);
        QFETCH(int, rebuilds);
        KxQuillonLua_AnalysisAlgorithm panel;
        KxQuillonLua_AnalysisAlgorithmsPool pool(&panel);
        pool.luaState = L;
        putChart();
        pool.plotRect = QRect(0, 0, 300, 200);
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        drawSegment(pool, 1, QPoint(10, 50), QPoint(100, 50));
        // Shift-click the first one back into the selection.
        pool.mousePress(QPoint(50, 10));
        // Without unselectOthers() the second segment stays selected too.
        pool.mouseRelease(QPoint(50, 10));
        QVERIFY(lineAt(pool, 0)->isSelected());
        chooseFromNextMenu(entry);
        QVERIFY(pool.contextMenu(QPoint(50, 10)));
        // Whatever was chosen, the menu must leave the pool without a pending drag or a current
        // element, which might just have been deleted.
        QCOMPARE(pool.mode(), PoolMode::Idle);
        QCOMPARE(pool.currentElement(), nullptr);
        QCOMPARE(int(pool.elements().size()), remaining);
        QString got;
        // Builds one letter per remaining element in pool order, so an empty pool gives an empty
        // string.
        for (const auto& element : pool.elements())
            got += element->isSelected() ? 'S' : '-';
        QCOMPARE(got, selection);
        QCOMPARE(rebuilt(), rebuilds);
    }

    void menuOnlyForASelectedElement()
    {
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        pool.luaState = L;
        putChart();
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        // A plain click on empty space, which clears the selection of the segment just drawn.
        pool.mousePress(QPoint(50, 150));
        pool.unselectOthers();
        pool.mouseRelease(QPoint(50, 150));
        // Arms a tool, so that the refused menu has something to cancel. No menu choice is queued
        // here, as no menu should open.
        pool.setCurrentType(0);
        QVERIFY(!pool.contextMenu(QPoint(50, 10)));
        // The armed tool is disarmed, and no menu ever opened.
        QCOMPARE(pool.mode(), PoolMode::Idle);
        // With the tool still armed this press would start a second segment.
        QVERIFY(!pool.mousePress(QPoint(200, 150)));
        QCOMPARE(pool.elements().size(), size_t(1));
    }

    void deleteActionBelongsToThePanel()
    {
        // On the heap, because it has to be destroyed before the pool.
        auto* panel = new KxQuillonLua_AnalysisAlgorithm;
        KxQuillonLua_AnalysisAlgorithmsPool pool(panel);
        // Index 3 counts the separator at index 1. value() gives null instead of failing when the
        // menu is shorter.
        QAction* deleteAll = pool.menu()->actions().value(3);
        QVERIFY(deleteAll);
        QCOMPARE(deleteAll->text(), QString::fromUtf8("删除全部所选"));
        QCOMPARE(deleteAll->parent(), panel);
        QCOMPARE(deleteAll->shortcut(), QKeySequence(Qt::Key_Delete));
        // With the panel as parent and this context, the Delete key acts only while the panel
        // itself has the focus.
        QCOMPARE(deleteAll->shortcutContext(), Qt::WidgetShortcut);
        QStringList texts;
        for (QAction* action : pool.menu()->actions())
            texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts, QStringList({QString::fromUtf8("属性"), "-", QString::fromUtf8("删除(&D)"),
                                     QString::fromUtf8("删除全部所选"), "-", QString::fromUtf8("反选全部"),
                                     QString::fromUtf8("取消选择(&U)")}));
        // The panel goes first (as at shutdown): the pool still works.
        delete panel;
        QCOMPARE(pool.panel(), nullptr);
        // Seven entries became six: the delete-all action died with its parent panel and took
        // itself out of the menu.
        QCOMPARE(pool.menu()->actions().size(), 6);
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        // Without a panel, new elements fall back to a red pen.
        QCOMPARE(pool.elements()[0]->properties()->pen.color(), QColor(Qt::red));
    }

    void panelSettingsGoToNewElements_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("color");
        QTest::addColumn<Qt::PenStyle>("penStyle");
        QTest::addColumn<int>("penWidth");
        QTest::newRow("untouched panel: solid, width 0, first named colour")
            << QString() << 0 << 0 << 0 << Qt::SolidLine << 0;
        // The list starts at the solid line and follows Qt's order, so index 3 is DashDotLine. For
        // the widths, index and pen width are equal in these rows.
        QTest::newRow("fourth style, first width") << QString() << 3 << 0 << 0 << Qt::DashDotLine << 0;
        QTest::newRow("typed name, width 3") << QString("trend") << 0 << 3 << 5 << Qt::SolidLine << 3;
    }
    // Sets the panel's controls, draws a segment and checks which settings reach its record.
    void panelSettingsGoToNewElements()
    {
        QFETCH(QString, name);
        QFETCH(int, style);
        QFETCH(int, width);
        QFETCH(int, color);
        QFETCH(Qt::PenStyle, penStyle);
        QFETCH(int, penWidth);
        KxQuillonLua_AnalysisAlgorithm panel;
        QCOMPARE(panel.findChildren<QPushButton*>().size(), 12);
        QVERIFY(!panel.findChild<QPushButton*>("HILEXS")->icon().isNull());
        panel.findChild<QLineEdit*>("lineEdit")->setText(name);
        panel.findChild<QComboBox*>("comboBox_2")->setCurrentIndex(style);
        panel.findChild<QComboBox*>("comboBox_3")->setCurrentIndex(width);
        panel.findChild<QComboBox*>("comboBox")->setCurrentIndex(color);
        KxQuillonLua_AnalysisAlgorithmsPool pool(&panel);
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        AlgorithmProperties* record = pool.elements()[0]->properties();
        // The colour box is indexed like QColor::colorNames(), so the expected colour is looked up
        // by the same index.
        const QColor named(QColor::colorNames().at(color));
        QCOMPARE(record->pen.color(), named);
        QCOMPARE(record->pen.style(), penStyle);
        QCOMPARE(record->pen.width(), penWidth);
        // The fill colour box is never changed here, so the brush keeps the first named colour in
        // each row.
        QCOMPARE(record->brush.color(), QColor(QColor::colorNames().at(0)));
        // These two fields stay at their defaults, whatever pen colour the panel chose.
        QCOMPARE(record->penColor, QColor(Qt::red));
        QCOMPARE(record->fillColor, QColor(Qt::white));
        QCOMPARE(pool.elements()[0]->toolTip(),
                 name.isEmpty() ? QString::fromUtf8("线段%1").arg(record->id) : name);
    }

    void styleDialogEditsTheElement_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<int>("widthAfter");
        QTest::newRow("OK writes the changes") << true << QString("mine") << 3;
        // Cancel leaves the pen alone, yet the record's name goes from unset to the numbered name
        // the dialog displayed; the typed text is dropped.
        QTest::newRow("Cancel keeps the record, but the shown name is stored")
            << false << QString("mine") << 0;
        QTest::newRow("OK with a cleared name brings the number back") << true << QString() << 3;
    }
    // Opens the dialog through the menu, edits name and width in it, and compares the record after
    // OK or Cancel.
    void styleDialogEditsTheElement()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typedName);
        QFETCH(int, widthAfter);
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        pool.luaState = L;
        putChart();
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        AlgorithmProperties* record = pool.elements()[0]->properties();
        const QString numbered = QString::fromUtf8("线段%1").arg(record->id);
        QString shownName;
        // Starts as true so that the check below fails if the handler never ran.
        bool fillShown = true;
        ModalCatcher<KxQuillonLua_AnalysisAlgorithmsSettingDialog> catcher(
            [&](KxQuillonLua_AnalysisAlgorithmsSettingDialog* dialog) {
                auto* nameEdit = dialog->findChild<QLineEdit*>("lineEdit");
                shownName = nameEdit->text();
                fillShown = dialog->findChild<QComboBox*>("comboBox_5")->isVisibleTo(dialog);
                nameEdit->setText(typedName);
                dialog->findChild<QComboBox*>("comboBox_3")->setCurrentIndex(3);
                if (accept)
                    dialog->accept();
                else
                    dialog->reject();
            });
        // Armed before the menu choice, because the dialog opens and closes within the
        // contextMenu() call.
        catcher.arm();
        chooseFromNextMenu(QString::fromUtf8("属性"));
        QVERIFY(pool.contextMenu(QPoint(50, 10)));
        QCOMPARE(catcher.seen, 1);
        QCOMPARE(shownName, numbered);
        QVERIFY(!fillShown);
        QCOMPARE(record->pen.width(), widthAfter);
        QCOMPARE(record->name, accept ? typedName : numbered);
        // The tooltip falls back to base name plus number when the stored name is empty, as after
        // OK with a cleared field.
        QCOMPARE(pool.elements()[0]->toolTip(), typedName.isEmpty() || !accept ? numbered : typedName);
        // The chart is rebuilt once even after Cancel.
        QCOMPARE(rebuilt(), 1);
    }

    // Uses the dialog directly, without showing it; accept() emits its signal on a hidden dialog
    // as well.
    void styleDialogWritesOncePerOk()
    {
        ListenedDialog dialog;
        AlgorithmProperties record;
        record.baseName = QString::fromUtf8("椭圆分析");
        record.type = 10;
        record.id = 3;
        record.brush.setColor(QColor("cyan"));
        dialog.setProperties(&record);
        QCOMPARE(dialog.findChild<QLineEdit*>("lineEdit")->text(), QString::fromUtf8("椭圆分析3"));
        // Type 10 has a fill, unlike the segment. isVisibleTo() tells whether the box would show
        // with its dialog, so the dialog can stay hidden.
        QVERIFY(dialog.findChild<QComboBox*>("comboBox_5")->isVisibleTo(&dialog));
        // The first equal colour is shown: cyan comes back as aqua.
        QCOMPARE(dialog.findChild<QComboBox*>("comboBox_5")->currentText(), QString("aqua"));
        dialog.setProperties(&record);
        // Opened twice, OK is still heard once: by the write-back alone.
        QCOMPARE(dialog.acceptedListeners(), 1);
        // OK must overwrite this with the text in the name field, which proves that the single
        // remaining connection does the write-back.
        record.name = "changed behind the dialog";
        dialog.accept();
        QCOMPARE(record.name, QString::fromUtf8("椭圆分析3"));
        // A pen outside the lists leaves that field alone on OK.
        record.pen.setWidth(9);
        // Loads the record again, so that the dialog meets the width of 9 that its list cannot
        // show.
        dialog.setProperties(&record);
        dialog.accept();
        QCOMPARE(record.pen.width(), 9);
    }

    // The dialog edits a record owned by an element, so that record must outlive the element's
    // removal from the pool until the dialog has returned.
    void elementDeletedWhileTheDialogIsOpenStaysValid()
    {
        KxQuillonLua_AnalysisAlgorithmsPool pool(nullptr);
        pool.luaState = L;
        putChart();
        drawSegment(pool, 0, QPoint(10, 10), QPoint(100, 10));
        ModalCatcher<KxQuillonLua_AnalysisAlgorithmsSettingDialog> catcher(
            [&](KxQuillonLua_AnalysisAlgorithmsSettingDialog* dialog) {
                // A script timer deletes the selection meanwhile.
                pool.deleteAllElementSelected();
                dialog->findChild<QLineEdit*>("lineEdit")->setText("late");
                dialog->accept();
            });
        catcher.arm();
        chooseFromNextMenu(QString::fromUtf8("属性"));
        QVERIFY(pool.contextMenu(QPoint(50, 10)));
        QCOMPARE(catcher.seen, 1);
        QVERIFY(pool.elements().empty());
        // The removal must not leave the pool marked as busy once the menu call is over.
        QVERIFY(!pool.isBusy());
    }
};

// Creates a QApplication, which the widgets and menus need. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDrawPool)
#include "tst_drawpool.moc"
