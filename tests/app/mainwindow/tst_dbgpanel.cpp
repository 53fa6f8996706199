/*
 * Clicks the debug panel's buttons by object name and checks which Lua functions and scripts that
 * reaches. Before each test the fixture runs a script defining stub MainWindow and TestWidget
 * classes, and a chart window is then built on the first of them. The stubs and the two general
 * scripts write to the fixture's log, which the tests take and compare. The height of the Lua
 * stack is compared before and after the clicks, so a call that leaves a result or an error
 * message behind fails.
 */
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "app/mainwindow/KxQuillon_DbgWidget.h"
#include "script/KxQuillonLua_GraphWindow.h"
#include "tests/widgets/ScriptFixture.h"

// The panel runs against a scripts folder whose "general/" scripts and chart
// page note what they were asked.
class TestDbgPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scripts;
    // Made anew by init() and freed by cleanup(); a test may delete the chart itself if it leaves
    // null or a new chart here.
    ScriptFixture* f = nullptr;
    KxQuillonLua_GraphWindow* m_chart = nullptr;

    // The folder is made first because QFile creates files but no folders. A failing QVERIFY
    // returns from this helper only, so the caller still goes on.
    void writeScript(const QString& name, const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(m_scripts.filePath(name)).absolutePath());
        QFile file(m_scripts.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // click() works on a hidden button as long as it is enabled, so the panel need not be shown
    // nor its layout buttons revealed first.
    static void click(KxQuillon_DbgWidget& panel, const QString& name)
    {
        auto* button = panel.findChild<QPushButton*>(name);
        QVERIFY2(button, qPrintable(name));
        button->click();
    }

private slots:
    // Written once for the whole run, so a test that moves a script has to put it back.
    void initTestCase()
    {
        writeScript("general/printmerpinfo.lua", "note('printmerpinfo')\n");
        // The three results give the stack check something to find if the caller does not drop
        // them.
        writeScript("general/test1.lua", "note('test1') return 1, 2, 3\n");
    }

    void init()
    {
        f = new ScriptFixture({"Quillon", "--script=" + m_scripts.path()});
        QVERIFY(f->run(R"(
            MainWindow = {}
            function MainWindow.new()
                return make('widget.meta', nil, true, {
                    onDistribute = noting('distribute'), onOneDistribute = noting('one'),
                    onMoreRowDistribute = noting('morerow'),
                })
            end
            TestWidget = {}
            function TestWidget.new() note('testwidget') return make('lab.meta', nil, true) end
        )"));
        m_chart = new KxQuillonLua_GraphWindow;
        // Without a hosted page the layout clicks would log nothing, and tests that expect an
        // empty log would prove nothing.
        QVERIFY(m_chart->hostedObject());
    }

    // The chart goes first because the object it hosts lives in the fixture's Lua state.
    void cleanup()
    {
        delete m_chart;
        m_chart = nullptr;
        delete f;
        f = nullptr;
    }

    void buttons_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("log");

        // Button and script names are crossed: the button "test1" runs printmerpinfo.lua, and
        // "merpinfo" runs test1.lua.
        QTest::newRow("test1 runs printmerpinfo") << QStringList{"test1"} << QStringList{"printmerpinfo"};
        QTest::newRow("print merp runs test1") << QStringList{"merpinfo"} << QStringList{"test1"};
        QTest::newRow("gendata does nothing") << QStringList{"gendata"} << QStringList{};
        QTest::newRow("startfromCpp makes a TestWidget")
            << QStringList{"startfromCpp"} << QStringList{"testwidget"};
        // The panel remembers both settings between clicks. The first click sends 0 1 16; the
        // second changes only the first number to 1 and repeats the 16.
        QTest::newRow("16 charts, then without the time-sharing chart")
            << QStringList{"Btn_SixGraph", "Btn_NotDateGraph"}
            << QStringList{"distribute 0 1 16", "distribute 1 1 16"};
        QTest::newRow("4 and 9 charts") << QStringList{"Btn_NineGraph", "Btn_FourGraph"}
                                        << QStringList{"distribute 0 1 9", "distribute 0 1 4"};
        // No count button is clicked here, so the last number is the 4 a new panel starts with.
        QTest::newRow("time-sharing chart back on") << QStringList{"Btn_NotDateGraph", "Btn_DateGraph"}
                                                    << QStringList{"distribute 1 1 4", "distribute 0 1 4"};
        QTest::newRow("one product's K-line chart")
            << QStringList{"Btn_ShowOneGraph"} << QStringList{"one 4 1 Gold"};
        QTest::newRow("one product's time-sharing chart")
            << QStringList{"Btn_ShowOneDDGraph"} << QStringList{"one 9 1 Gold"};
        QTest::newRow("one product in rows")
            << QStringList{"Btn_ShowOneMerpMoreGraph"} << QStringList{"morerow 1 1 Gold"};
    }

    void buttons()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, log);
        KxQuillon_DbgWidget panel;
        // Taken after the panel is built, so only the clicks are measured.
        const int top = lua_gettop(f->L);
        for (const QString& name : clicks)
            click(panel, name);
        QCOMPARE(f->takeLog(), log);
        QCOMPARE(lua_gettop(f->L), top);
    }

    void constructionHidesTheLayoutButtons()
    {
        KxQuillon_DbgWidget panel;
        QCOMPARE(panel.objectName(), QStringLiteral("KxQuillon_DbgWidget"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(panel.graphCount(), 4);
        QCOMPARE(panel.hideDate(), 0);
        QCOMPARE(panel.findChildren<QPushButton*>().size(), 13);
        QStringList hidden;
        // isHidden() reads the button's own flag; isVisible() would be false for all of them while
        // the panel is not shown.
        for (QPushButton* button : panel.findChildren<QPushButton*>())
            if (button->isHidden())
                hidden << button->objectName();
        hidden.sort();
        QCOMPARE(hidden, (QStringList{"Btn_DateGraph", "Btn_FourGraph", "Btn_NineGraph", "Btn_NotDateGraph",
                                      "Btn_ShowOneDDGraph", "Btn_ShowOneGraph", "Btn_ShowOneMerpMoreGraph",
                                      "Btn_SixGraph"}));

        click(panel, "loginok");
        for (const char* name : {"Btn_ShowOneGraph", "Btn_ShowOneDDGraph", "Btn_ShowOneMerpMoreGraph"})
            QVERIFY(!panel.findChild<QPushButton*>(name)->isHidden());
        QVERIFY(panel.findChild<QPushButton*>("Btn_SixGraph")->isHidden());

        const QRect desk = QGuiApplication::primaryScreen()->geometry();
        // Centred on the full screen, then 40 pixels higher: a 400x300 panel on a 1920x1080 screen
        // at the origin lands at (760, 350).
        QCOMPARE(panel.pos(), QPoint(desk.x() + (desk.width() - panel.width()) / 2,
                                     desk.y() + (desk.height() - panel.height()) / 2 - 40));
    }

    void failuresLeaveTheStackAlone_data()
    {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QString>("button");
        // For the two chart rows the setup text is pasted into the page's method table, so an
        // empty text leaves no methods at all. For the TestWidget rows it is run as a script.
        QTest::newRow("chart script without the method") << QByteArray("") << "Btn_ShowOneGraph";
        QTest::newRow("chart method raises")
            << QByteArray("onDistribute = function() error('bad layout') end") << "Btn_SixGraph";
        QTest::newRow("missing general script") << QByteArray("") << "test1";
        QTest::newRow("no TestWidget class") << QByteArray("TestWidget = nil") << "startfromCpp";
        QTest::newRow("TestWidget raises")
            << QByteArray("TestWidget = {new = function() error('no') end}") << "startfromCpp";
    }

    void failuresLeaveTheStackAlone()
    {
        QFETCH(QByteArray, setup);
        QFETCH(QString, button);
        // The chart is rebuilt because the page comes from MainWindow.new at construction;
        // redefining the function later would not change an existing page.
        if (button == QLatin1String("Btn_ShowOneGraph") || setup.startsWith("onDistribute")) {
            // A chart page whose script lacks or breaks the layout callbacks.
            delete m_chart;
            QVERIFY(f->run("MainWindow.new = function() return make('widget.meta', nil, true, {" + setup +
                           "}) end"));
            m_chart = new KxQuillonLua_GraphWindow;
        } else if (button == QLatin1String("test1")) {
            // Renamed rather than deleted, as the folder serves the later tests too.
            QVERIFY(QFile::rename(m_scripts.filePath("general/printmerpinfo.lua"),
                                  m_scripts.filePath("general/moved.lua")));
        } else {
            QVERIFY(f->run(setup));
        }
        KxQuillon_DbgWidget panel;
        const int top = lua_gettop(f->L);
        click(panel, button);
        QCOMPARE(lua_gettop(f->L), top);
        QCOMPARE(f->takeLog(), QStringList());
        if (button == QLatin1String("test1"))
            QVERIFY(QFile::rename(m_scripts.filePath("general/moved.lua"),
                                  m_scripts.filePath("general/printmerpinfo.lua")));
    }

    // With no chart window the layout buttons have nobody to ask: they must neither log a call nor
    // touch the stack.
    void withoutChartPage()
    {
        delete m_chart;
        m_chart = nullptr;
        KxQuillon_DbgWidget panel;
        const int top = lua_gettop(f->L);
        for (const char* name :
             {"Btn_SixGraph", "Btn_ShowOneGraph", "Btn_ShowOneDDGraph", "Btn_ShowOneMerpMoreGraph"})
            click(panel, name);
        QCOMPARE(f->takeLog(), QStringList());
        QCOMPARE(lua_gettop(f->L), top);
    }
};

QTEST_MAIN(TestDbgPanel)
#include "tst_dbgpanel.moc"
