/*
 * Runs Lua chunks that call the ctrl functions and checks their effect on a real main window. For
 * every test init() builds the shell, the script host, the recorder and the window in that order,
 * and cleanup() takes them down again. Effects are seen in four places: the values left on the Lua
 * stack, the current page of the window's stack, the window's return history and the recorder's
 * log. The last test removes the recorder, so the calls reach the form's script windows, which
 * keep a log of their own in Lua.
 */
#include <QtTest>

#include <QStackedWidget>

#include "ViewRecorder.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_MainWindowHelpers.h"
#include "app/mainwindow/KxQuillonUi_Shell.h"
#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_UuidObject.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

// Writes the return history as "code:parameters" entries separated by spaces, with list parameters
// joined by commas: code 4 with the list 1, A01, 9 becomes "4:1,A01,9". An empty history gives an
// empty string.
QString historyText(KxQuillonUi_MainWindow* window)
{
    QStringList parts;
    for (const auto& entry : window->returnHelper()->entries()) {
        const QString para = entry.para.type() == QVariant::List ? ViewRecorder::text(entry.para.toList())
                                                                 : entry.para.toString();
        parts << QString::number(entry.code) + ":" + para;
    }
    return parts.join(' ');
}

} // namespace

// The control functions called from scripts against the real main window:
// the start scripts of ctrlscripts/ probe them before anything exists.
class TestCtrlFunctions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void beforeTheWindowExists();

    void calls_data();
    void calls();
    void badArguments_data();
    void badArguments();

    void tradingContainer();
    void visitorFlag();
    void hideMainWindow();
    void focusedProduct();
    void realScriptWindows();

private:
    // Runs a chunk; false (with the message) on a script error.
    bool run(const QByteArray& code, QByteArray* error = nullptr);
    QVariant global(const char* name);

    // Held by value so that it outlives each host and window; cleanup() uninstalls the pointer to
    // it between tests.
    KxQuillonUi_Shell m_shell;
    KxQuillonLua_Host* m_host = nullptr;
    lua_State* L = nullptr;
    KxQuillonUi_MainWindow* m_window = nullptr;
    ViewRecorder* m_calls = nullptr;
};

void TestCtrlFunctions::init()
{
    // As the program does: the shell before the host's start scripts.
    KxShell::install(&m_shell);
    m_host = new KxQuillonLua_Host(
        {QStringLiteral("Quillon"), QStringLiteral("--script=" QUILLON_TEST_SRC_DIR "/ctrlscripts")});
    L = m_host->luaState();
    // In place before the window is built, so that calls made during its construction are recorded
    // too.
    m_calls = new ViewRecorder;
    isVisitor = false;
    currentUserName = QStringLiteral("张三");
    m_window = new KxQuillonUi_MainWindow;
    // Gives the function table a short global name, which the chunks in all the tests rely on.
    QVERIFY(run("ctrl = _G['ctrl.meta']"));
}

// Takes things down in the reverse of init()'s order, so the window goes while the hooks, host and
// shell it may use still exist. Tests that delete the window or recorder themselves set the
// pointer to null, which makes the delete here do nothing.
void TestCtrlFunctions::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_calls;
    m_calls = nullptr;
    delete m_host;
    m_host = nullptr;
    KxShell::install(nullptr);
    isVisitor = false;
    currentUserName.clear();
}

// Leaves the Lua stack as it found it, whatever the chunk returned or raised. With no error
// pointer the message goes to the test output instead.
bool TestCtrlFunctions::run(const QByteArray& code, QByteArray* error)
{
    const int top = lua_gettop(L);
    const bool ok = luaL_dostring(L, code.constData()) == LUA_OK;
    // The message is copied before lua_settop drops it, because Lua may free the text once it is
    // off the stack.
    if (!ok && error)
        *error = lua_tostring(L, -1);
    else if (!ok)
        qWarning("script error: %s", lua_tostring(L, -1));
    lua_settop(L, top);
    return ok;
}

// Gives an invalid QVariant for anything but a boolean or a string. lua_type is used because
// lua_isstring would accept numbers as well.
QVariant TestCtrlFunctions::global(const char* name)
{
    lua_getglobal(L, name);
    QVariant value;
    if (lua_type(L, -1) == LUA_TBOOLEAN)
        value = bool(lua_toboolean(L, -1));
    else if (lua_type(L, -1) == LUA_TSTRING)
        value = QString::fromLatin1(lua_tostring(L, -1));
    lua_pop(L, 1);
    return value;
}

// The start scripts set both globals while init() was building the host, before m_window was
// created; this test only reads them.
void TestCtrlFunctions::beforeTheWindowExists()
{
    QCOMPARE(global("startResults"), QVariant(QStringLiteral("0,0,0,0,0,0")));
    QCOMPARE(global("startVisitor"), QVariant(false));
}

void TestCtrlFunctions::calls_data()
{
    QTest::addColumn<QByteArray>("call");
    // The number of values the call leaves on the Lua stack, which separates returning nothing (0)
    // from returning nil (1).
    QTest::addColumn<int>("results");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QStringList>("log");

    // In these rows kind 9 is stored in the history under code 4, and the other kinds under code
    // 3.
    QTest::newRow("one product, kind 9: time-sharing")
        << QByteArray("ctrl.__onemerp(1, 'A01', 9)") << 0 << "main"
        << "4:1,A01,9" << QStringList{"oneGraph 9 1,A01,9"};
    QTest::newRow("one product, kind 11: K-line") << QByteArray("ctrl.__onemerp(1, 'A01', 11)") << 0 << "main"
                                                  << "3:1,A01,11" << QStringList{"oneGraph 11 1,A01,11"};
    QTest::newRow("one product, kind 0: K-line of kind 0")
        << QByteArray("ctrl.__onemerp(2, 'B02', 0)") << 0 << "main"
        << "3:2,B02,0" << QStringList{"oneGraph 0 2,B02,0"};
    // Lua converts between numbers and numeric strings, so '3' and '9' pass as numbers and 77
    // becomes the code "77".
    QTest::newRow("one product, numeric text arguments")
        << QByteArray("ctrl.__onemerp('3', 77, '9')") << 0 << "main"
        << "4:3,77,9" << QStringList{"oneGraph 9 3,77,9"};
    // The script passes the code as two GBK bytes; history and log must hold the one decoded
    // character.
    QTest::newRow("one product, GBK code")
        << QByteArray("ctrl.__onemerp(1, '\xb2\xe2', 9)") << 0 << "main" << QString::fromUtf8("4:1,测,9")
        << QStringList{QString::fromUtf8("oneGraph 9 1,测,9")};
    QTest::newRow("one product, kind beyond int sticks to the limit")
        << QByteArray("ctrl.__onemerp(1, 'A01', 1e30)") << 0 << "main"
        << "3:1,A01,2147483647" << QStringList{"oneGraph 2147483647 1,A01,2147483647"};
    QTest::newRow("one product, market id below int sticks to the limit")
        << QByteArray("ctrl.__onemerp(-1e30, 'A01', 9)") << 0 << "main"
        << "4:-2147483648,A01,9" << QStringList{"oneGraph 9 -2147483648,A01,9"};
    QTest::newRow("one product, NaN kind is 0") << QByteArray("ctrl.__onemerp(1, 'A01', 0/0)") << 0 << "main"
                                                << "3:1,A01,0" << QStringList{"oneGraph 0 1,A01,0"};
    QTest::newRow("quote page 1 is the program's 0") << QByteArray("ctrl.__setcurrentpage(1)") << 0 << "trend"
                                                     << "2:0" << QStringList{"setPage 0"};
    // Scripts count pages from 1 and the program from 0, so 3 is recorded as 2.
    QTest::newRow("quote page 3") << QByteArray("ctrl.__setcurrentpage(3)") << 0 << "trend"
                                  << "2:2" << QStringList{"setPage 2"};
    QTest::newRow("trading visible: one value") << QByteArray("ctrl.__tsyvisible()") << 1 << "main"
                                                << "" << QStringList{};
    QTest::newRow("visitor flag: one value") << QByteArray("ctrl.__isvisitor()") << 1 << "main"
                                             << "" << QStringList{};
    QTest::newRow("no focused product: nothing") << QByteArray("ctrl.__currentmerp()") << 0 << "main"
                                                 << "" << QStringList{};
    QTest::newRow("select a table naming nothing")
        << QByteArray("ctrl.__selectmerp({__uuid = 987654})") << 0 << "main"
        << "" << QStringList{};
    QTest::newRow("select nil") << QByteArray("ctrl.__selectmerp(nil)") << 0 << "main"
                                << "" << QStringList{};
}

void TestCtrlFunctions::calls()
{
    QFETCH(QByteArray, call);
    QFETCH(int, results);
    QFETCH(QString, page);
    QFETCH(QString, history);
    QFETCH(QStringList, log);

    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    // Every row starts on the main page, so an expected "trend" proves that the call itself
    // changed the page.
    ui->stack->setCurrentWidget(ui->main);
    const int top = lua_gettop(L);
    // The added "return" passes the call's results on, and LUA_MULTRET keeps them all, so the
    // growth of the stack is exactly their number.
    QCOMPARE(luaL_loadstring(L, "return " + call), LUA_OK);
    QCOMPARE(lua_pcall(L, 0, LUA_MULTRET, 0), LUA_OK);
    QCOMPARE(lua_gettop(L), top + results);
    lua_settop(L, top);

    QCOMPARE(ui->stack->currentWidget()->objectName(), page);
    QCOMPARE(historyText(m_window), history);
    QCOMPARE(m_calls->take(), log);
}

void TestCtrlFunctions::badArguments_data()
{
    QTest::addColumn<QByteArray>("call");
    // Only the start of the message is given, up to the function name; what follows in the error
    // is not compared.
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("market id not a number")
        << QByteArray("ctrl.__onemerp('x', 'A01', 9)") << QByteArray("bad argument #1 to '__onemerp'");
    QTest::newRow("code missing") << QByteArray("ctrl.__onemerp(1, nil, 9)")
                                  << QByteArray("bad argument #2 to '__onemerp'");
    QTest::newRow("kind missing") << QByteArray("ctrl.__onemerp(1, 'A01')")
                                  << QByteArray("bad argument #3 to '__onemerp'");
    QTest::newRow("code a table") << QByteArray("ctrl.__onemerp(1, {}, 9)")
                                  << QByteArray("bad argument #2 to '__onemerp'");
    QTest::newRow("page missing") << QByteArray("ctrl.__setcurrentpage()")
                                  << QByteArray("bad argument #1 to '__setcurrentpage'");
    QTest::newRow("page not a number") << QByteArray("ctrl.__setcurrentpage('first')")
                                       << QByteArray("bad argument #1 to '__setcurrentpage'");
}

void TestCtrlFunctions::badArguments()
{
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, message);
    QByteArray error;
    // Arguments must be checked before anything is done, so after the error both the history and
    // the log are still empty.
    QVERIFY(!run(call, &error));
    QVERIFY2(error.contains(message), error.constData());
    // Nothing ran.
    QCOMPARE(historyText(m_window), QString());
    QCOMPARE(m_calls->take(), QStringList{});
}

void TestCtrlFunctions::tradingContainer()
{
    m_window->show();
    // isVisible() is true only when every parent is shown as well, so the container can be tested
    // only in a visible window.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QWidget* container = m_window->form()->tsycontainer;
    QVERIFY(run("ctrl.__settsyvisible(nil); hidden = ctrl.__tsyvisible()"));
    QVERIFY(!container->isVisible());
    QCOMPARE(global("hidden"), QVariant(false));
    // In Lua only nil and false count as false, so 0 shows the container.
    QVERIFY(run("ctrl.__settsyvisible(0); shown = ctrl.__tsyvisible()"));
    QVERIFY(container->isVisible());
    QCOMPARE(global("shown"), QVariant(true));
}

void TestCtrlFunctions::visitorFlag()
{
    QVERIFY(run("before = ctrl.__isvisitor()"));
    QCOMPARE(global("before"), QVariant(false));
    // Changed after the window and scripts are up: the function has to read the flag on each call,
    // not keep an earlier value.
    isVisitor = true;
    QVERIFY(run("after = ctrl.__isvisitor()"));
    QCOMPARE(global("after"), QVariant(true));
}

// The logout dialog's way to the main window; gone with the window, the
// call does nothing.
void TestCtrlFunctions::hideMainWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_shell.hideMainWindow();
    QVERIFY(m_window->isHidden());

    delete m_window;
    m_window = nullptr;
    m_shell.hideMainWindow();
    // Without a window the answer is an empty optional, which is different from false, a container
    // that is hidden.
    QCOMPARE(m_shell.tradingVisible(), std::optional<bool>());
}

void TestCtrlFunctions::focusedProduct()
{
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    QVERIFY(pool);
    // The pool is a shared instance, so products left by another test are cleared before new ones
    // are added.
    pool->reset();
    const int market = pool->addMarket("market", "1", 1, QDateTime());
    const int first = pool->addMerp(market, "A01", "first", 0.01, 1, QDateTime());
    const int second = pool->addMerp(market, "A02", "second", 0.01, 1, QDateTime());
    for (const auto& [name, uuid] : {std::pair<const char*, int>{"p1", first}, {"p2", second}}) {
        // Leaves the product's table on the Lua stack; lua_setglobal then pops it into p1 or p2,
        // so the stack stays level.
        KxQuillonLua_UuidObject::pushTableOf(L, uuid);
        lua_setglobal(L, name);
    }

    QSignalSpy selected(KxQuillon_FocusMerpHelper::instance(),
                        &KxQuillon_FocusMerpHelper::signal_MerpSelected);
    // Lua compares tables by identity unless a metatable defines __eq, so a new plain table with
    // the same __uuid would not equal p2.
    QVERIFY(run("ctrl.__selectmerp(p2); same = ctrl.__currentmerp() == p2"));
    QCOMPARE(global("same"), QVariant(true));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(KxQuillon_FocusMerpHelper::instance()->code(), QStringLiteral("A02"));

    // A table naming no living product leaves the focus where it was.
    QVERIFY(run("ctrl.__selectmerp({__uuid = -5}); ctrl.__selectmerp('A01');"
                "still = ctrl.__currentmerp() == p2"));
    QCOMPARE(global("still"), QVariant(true));
    QCOMPARE(selected.count(), 1);

    QVERIFY(run("ctrl.__selectmerp(p1); now = ctrl.__currentmerp() == p1"));
    QCOMPARE(global("now"), QVariant(true));
    QCOMPARE(selected.count(), 2);
}

void TestCtrlFunctions::realScriptWindows()
{
    // Without stand-ins the codes reach the script windows of the form.
    delete m_calls;
    m_calls = nullptr;
    // Reads the script's log array from index 1 up to the first entry that is not a string, then
    // replaces it with an empty table, so each call returns only new lines.
    auto takeLog = [this] {
        QStringList lines;
        lua_getglobal(L, "log");
        for (int i = 1;; ++i) {
            lua_rawgeti(L, -1, i);
            if (!lua_isstring(L, -1))
                break;
            lines << QString::fromLatin1(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        // The loop ends with the entry that stopped it still on the stack above the log table, so
        // two values have to go.
        lua_pop(L, 2);
        run("log = {}");
        return lines;
    };
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // Drops whatever the windows logged while they were being shown.
    takeLog();

    QVERIFY(run("ctrl.__onemerp(1, 'A01', 9) ctrl.__onemerp(1, 'A01', 11)"));
    QCOMPARE(takeLog(), (QStringList{"one 9 1 A01", "one 11 1 A01"}));
    QTest::keyClick(m_window, Qt::Key_F5);
    QCOMPARE(takeLog(), QStringList{"switch"});

    // The list's own page decides whether the quote list is recorded again.
    QVERIFY(run("ctrl.__setcurrentpage(2) ctrl.__setcurrentpage(2) ctrl.__setcurrentpage(3)"));
    QCOMPARE(takeLog(), (QStringList{"page 2", "page 2", "page 3"}));
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,A01,9 3:1,A01,11 2:1 2:2"));
    QCOMPARE(ui->stack->currentWidget(), ui->trend);

    // F5 on the quote list: only with a product, then its time-sharing chart.
    QTest::keyClick(m_window, Qt::Key_F5);
    QCOMPARE(takeLog(), QStringList{});
    KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
    pool->reset();
    // The inner addMarket call runs first and supplies the market id the product is added under.
    pool->addMerp(pool->addMarket("market", "5", 1, QDateTime()), "E05", "e", 0.01, 1, QDateTime());
    QTest::keyClick(m_window, Qt::Key_F5);
    QCOMPARE(takeLog(), QStringList{"one 9 5 E05"});
    QCOMPARE(ui->stack->currentWidget(), ui->main);

    // ESC twice: back to the quote list's page 3, then page 2.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(takeLog(), (QStringList{"page 3", "page 2"}));
}

QTEST_MAIN(TestCtrlFunctions)
#include "tst_ctrlfunctions.moc"
