// The data manager: a login against the local exchange fills the pool and
// starts the two market-data links against the simulator's ports; local
// settings override the result's servers; the end of the login link leads to
// the relogin with the right message.
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include "LinkRecorder.h"
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tests/market/PoolFixture.h"
#include "tests/support/ThreadEnd.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_TcpHarness.h"

namespace {

// A relative name: the file lies in the working directory of the test run.
const char kSettingsFile[] = "kxsettings.ini";

// Replaces the whole file. QVERIFY returns from the function it stands in, so a failure to open
// leaves this helper before the write and marks the running test as failed.
void writeSettings(const QString& text)
{
    QFile file(kSettingsFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

} // namespace

class TestDataManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void loginFillsPoolAndStartsLinks();
    void settingsOverrideResultServers_data();
    void settingsOverrideResultServers();
    void subscriptionText_data();
    void subscriptionText();
    void quotesForUnknownProductsAreDropped();
    void loginLinkEnd_data();
    void loginLinkEnd();
    void serverGoneAfterLogin_data();
    void serverGoneAfterLogin();
    void loginDialogKeepsTheTrayEntryOff();

private:
    // Holds the pool and the manager's lifetime: the manager exists once this is made and is gone
    // after it is reset.
    std::unique_ptr<PoolFixture::Env> env;
    // Borrowed from instance(), not owned; it must not be used after env is reset.
    KxQuillon_DataManager* manager = nullptr;
    // Stand for the quote and chart servers. They are made anew for each data row, so connection
    // counts and received bytes start at zero.
    KxSim_TcpHarness* quote = nullptr;
    KxSim_TcpHarness* chart = nullptr;
};

// The environment comes first, because instance() is asked for the manager only after it is built.
void TestDataManager::initTestCase()
{
    env = std::make_unique<PoolFixture::Env>();
    manager = KxQuillon_DataManager::instance();
    QVERIFY(manager);
}

// Resetting the environment must also take the manager away, which the null instance() confirms.
void TestDataManager::cleanupTestCase()
{
    env.reset();
    QVERIFY(!KxQuillon_DataManager::instance());
}

// Runs before each row. Fresh hooks drop the lambdas of the previous case, which capture that
// case's local variables by reference, and the login flag goes back to false because the manager
// is shared by all cases.
void TestDataManager::init()
{
    manager->hooks = KxQuillon_DataManagerHooks();
    manager->loggedIn = false;
    quote = new KxSim_TcpHarness;
    chart = new KxSim_TcpHarness;
    QVERIFY(quote->listen());
    QVERIFY(chart->listen());
}

// The links are stopped while the two harnesses still exist. The global login link pointed at a
// local variable of the finished case, so it is cleared, and the settings file is removed so that
// the next row doesn't read the old overrides.
void TestDataManager::cleanup()
{
    manager->stopLinks();
    loginInterface = nullptr;
    QFile::remove(kSettingsFile);
    delete quote;
    delete chart;
}

// Logs in over loopback TCP, then passes the recorded result to startLinks() by hand, as the
// manager is not connected to this link. The checks go from what must hold as soon as the call
// returns (hooks, flag, pool) to what needs the event loop (connections, subscription).
void TestDataManager::loginFillsPoolAndStartsLinks()
{
    KxSim_LoginServer server;
    QVERIFY(server.listen());
    // The login answer will name the two harnesses as market servers, which is how their ports
    // reach the manager.
    server.setMarketServers("127.0.0.1", quote->port(), chart->port());
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    link.setConnectTimeout(2000);
    link.setLoginRequest("trader", "trader123");
    // The cast keeps the 16 bits of the port: 50000 is passed as -15536, which is 50000 again when
    // read as unsigned.
    link.start("127.0.0.1", short(server.port()));
    QTRY_COMPARE(recorder.results.size(), 1);
    QCOMPARE(recorder.results.first()->rst, 0);

    QStringList steps;
    // The hooks are set before startLinks() because they run during that call. A failed check
    // inside this lambda returns before the step is noted, so the comparison of steps fails as
    // well.
    manager->hooks.bindIndicators = [&](Vy_LongLinkInterface* price, Vy_LongLinkInterface* graph) {
        QVERIFY(price && graph && price != graph);
        QCOMPARE(price, manager->priceLinkBase());
        steps << "indicators";
    };
    manager->hooks.setMarketsInfo = [&] { steps << "markets"; };
    // The flag must already be true here, so code run by this hook can rely on being logged in.
    manager->hooks.initAfterLogin = [&] {
        QVERIFY(manager->loggedIn);
        steps << "after login";
    };
    // Both spies have to exist before startLinks(): signal_finished is emitted during the call and
    // would otherwise be missed.
    QSignalSpy filled(manager, &KxQuillon_DataManager::signal_finished);
    QSignalSpy states(manager, &KxQuillon_DataManager::signal_ConnectionStateChange);
    manager->startLinks(*recorder.results.first());

    // Compared without waiting, which holds startLinks() to calling the three hooks in this order
    // before it returns.
    QCOMPARE(steps, (QStringList{"indicators", "markets", "after login"}));
    QCOMPARE(filled.size(), 1);
    QVERIFY(manager->loggedIn);

    KxQuillon_DataPool* pool = env->pool;
    QCOMPARE(pool->markets.size(), 2);
    KxQuillon_Merp* monkey = pool->findMerp(1, "600001");
    QVERIFY(monkey);
    QCOMPARE(monkey->name, QString("庚申猴"));
    QCOMPARE(monkey->mpackid, 11);
    QCOMPARE(monkey->precision, 2);
    QCOMPARE(monkey->allpacknum, 800);
    QCOMPARE(monkey->tradingTimes.size(), 5);
    // Slots are half hours counted from midnight: 19 * 30 = 570 minutes is 09:30, and 19 + 11 =
    // slot 30, 900 minutes, is 15:00.
    QCOMPARE(monkey->tradingTimes.value(1).openSlot, 19); // 09:30
    QCOMPARE(monkey->tradingTimes.value(1).span, 11);     // to 15:00
    QVERIFY(pool->findMerp(2, "700001"));

    QCOMPARE(manager->graphIp, QString("127.0.0.1"));
    QCOMPARE(manager->graphPort, int(chart->port()));
    QCOMPARE(manager->pricePort, int(quote->port()));
    // From here on the checks wait, since connecting and sending happen while the event loop runs.
    QTRY_COMPARE(quote->connectionCount(), 1);
    QTRY_COMPARE(chart->connectionCount(), 1);
    // Compared byte for byte. The member names marketIDs and marketID carry no quotes, so this is
    // not strict JSON and a JSON writer would produce other bytes.
    const QByteArray subscription(
        "{\"cmdCode\":\"7004\",marketIDs:[{marketID:\"1\"},{marketID:\"2\"}]}\r\n\r\n");
    QTRY_COMPARE(quote->allReceived(), subscription);
    // Only the quote link subscribes. The check follows the wait for the quote bytes, and the
    // chart connection is already up by then.
    QVERIFY(chart->allReceived().isEmpty());
    QTRY_VERIFY(states.size() >= 2);

    // Stopping clears both pointers by the time it returns, while the harnesses notice the closed
    // sockets only through their own events, hence the waits.
    manager->stopLinks();
    QVERIFY(!manager->priceLink && !manager->graphLink);
    QTRY_COMPARE(quote->openConnectionCount(), 0);
    QTRY_COMPARE(chart->openConnectionCount(), 0);
}

// Columns hold the settings text and the four values expected after the start. Ports are texts, so
// that a placeholder can stand for a number known only when the row runs.
void TestDataManager::settingsOverrideResultServers_data()
{
    // %C and %Q: the chart and quote harnesses' ports; the result names
    // 127.0.0.2 (nothing listens there) and ports 1 and 2.
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("graphIp");
    QTest::addColumn<QString>("graphPort");
    QTest::addColumn<QString>("priceIp");
    QTest::addColumn<QString>("pricePort");
    QTest::newRow("no settings file") << ""
                                      << "127.0.0.2"
                                      << "1"
                                      << "127.0.0.2"
                                      << "2";
    QTest::newRow("all four set") << "[graph]\nip=127.0.0.1\nport=%C\n[price]\nip=127.0.0.1\nport=%Q\n"
                                  << "127.0.0.1"
                                  << "%C"
                                  << "127.0.0.1"
                                  << "%Q";
    // Address and port are overridden separately: here the address comes from the file and port 1
    // from the result.
    QTest::newRow("graph ip alone keeps the result's port") << "[graph]\nip=127.0.0.1\n"
                                                            << "127.0.0.1"
                                                            << "1"
                                                            << "127.0.0.2"
                                                            << "2";
    QTest::newRow("price port alone keeps the result's address") << "[price]\nport=%Q\n"
                                                                 << "127.0.0.2"
                                                                 << "1"
                                                                 << "127.0.0.2"
                                                                 << "%Q";
    // An empty address or a port of 0 counts as not set, so all four values of the result stay.
    QTest::newRow("empty and zero values are ignored") << "[graph]\nip=\nport=0\n[price]\nip=\nport=0\n"
                                                       << "127.0.0.2"
                                                       << "1"
                                                       << "127.0.0.2"
                                                       << "2";
}

// Builds a login result by hand, without a server, and compares the manager's four addresses and
// ports after the start.
void TestDataManager::settingsOverrideResultServers()
{
    QFETCH(QString, settings);
    QFETCH(QString, graphIp);
    QFETCH(QString, graphPort);
    QFETCH(QString, priceIp);
    QFETCH(QString, pricePort);
    // Takes the text by value, so the replacements change a copy. With the chart harness on port
    // 40001, "port=%C" becomes "port=40001"; a text without placeholders comes back unchanged.
    auto ports = [this](QString text) {
        return text.replace("%C", QString::number(chart->port()))
            .replace("%Q", QString::number(quote->port()));
    };
    // Written before startLinks(), which has to find the overrides. The first row writes nothing
    // and so runs without a file.
    if (!settings.isEmpty())
        writeSettings(ports(settings));

    KxQuillon_JsonParserLogin result;
    result.rst = 0;
    // An address that differs from the one in the settings, so each comparison shows which source
    // won.
    result.GIP = result.PIP = "127.0.0.2";
    result.GPort = 1;
    result.PPort = 2;
    manager->startLinks(result);

    QCOMPARE(manager->graphIp, graphIp);
    QCOMPARE(QString::number(manager->graphPort), ports(graphPort));
    QCOMPARE(manager->priceIp, priceIp);
    QCOMPARE(QString::number(manager->pricePort), ports(pricePort));
    if (graphPort == "%C")
        QTRY_COMPARE(chart->connectionCount(), 1);
    if (pricePort == "%Q" && priceIp == "127.0.0.1")
        QTRY_COMPARE(quote->connectionCount(), 1);
    // A result without markets leaves the pool empty.
    QVERIFY(env->pool->markets.isEmpty());
}

// The rows fix the exact bytes, including the blank line that ends the request.
void TestDataManager::subscriptionText_data()
{
    QTest::addColumn<QStringList>("marketIds");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("no markets") << QStringList() << QByteArray("{\"cmdCode\":\"7004\",marketIDs:[]}\r\n\r\n");
    // The ids are deliberately not ascending: 7 before 1 would come out reversed if the text were
    // built from a sorted container.
    QTest::newRow("in the result's order")
        << QStringList{"7", "1"}
        << QByteArray("{\"cmdCode\":\"7004\",marketIDs:[{marketID:\"7\"},{marketID:\"1\"}]}\r\n\r\n");
}

// Needs neither a link nor a pool: the text is made from the market ids of the result alone.
void TestDataManager::subscriptionText()
{
    QFETCH(QStringList, marketIds);
    QFETCH(QByteArray, expected);
    KxQuillon_JsonParserLogin result;
    for (const QString& id : marketIds) {
        KxQuillon_LoginMarketEntry market;
        market.marketID = id;
        result.markets.append(market);
    }
    QCOMPARE(KxQuillon_DataManager::subscriptionText(result), expected);
}

// The pool is set up with market 5 and its product C1. A quote must match both market and code to
// be passed on as a change.
void TestDataManager::quotesForUnknownProductsAreDropped()
{
    env->pool->reset();
    env->addMarket(5, 1);
    QSignalSpy changed(env->pool, &KxQuillon_DataPool::signal_PriceDataChanged);
    // Makes a quote holding just the two members that identify its product.
    auto quoteOf = [](int market, const QString& code) {
        auto p = QSharedPointer<tPriceData>::create();
        p->marketId = quint16(market);
        p->code = code;
        return p;
    };
    // Three quotes to drop: unknown code in a known market, unknown market, and a null pointer.
    manager->slot_PriceData(quoteOf(5, "C9"));
    manager->slot_PriceData(quoteOf(6, "C1"));
    manager->slot_PriceData(nullptr);
    QCOMPARE(changed.size(), 0);
    // The counterpart: a quote for the known product raises the signal once, so the zero above is
    // not due to a spy that sees nothing.
    manager->slot_PriceData(quoteOf(5, "C1"));
    QCOMPARE(changed.size(), 1);
}

// Each row sets how the link ended and what surrounds it, and lists the messages of the relogin
// dialogs expected.
void TestDataManager::loginLinkEnd_data()
{
    QTest::addColumn<bool>("kicked");
    QTest::addColumn<bool>("current");    // the ending link is the program's login link
    QTest::addColumn<bool>("dialogOpen"); // a login dialog is open when it ends
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<bool>("loggedInAfter");
    QTest::newRow("kicked") << true << true << false << QStringList{"用户在别处登录"} << true;
    QTest::newRow("server gone") << false << true << false << QStringList{"服务器退出,请重新登录"} << true;
    // No second dialog is opened, but the login flag is still cleared.
    QTest::newRow("while a login dialog is open") << false << true << true << QStringList() << false;
    // The end of a link that is no longer the program's login link changes nothing: no dialog, and
    // the flag stays true, even though that link was kicked.
    QTest::newRow("replaced link") << true << false << false << QStringList() << true;
}

// Lets a link's thread end by a refused connection and watches what the manager makes of it. The
// dialog is a hook, so nothing is shown and the relogin is only played.
void TestDataManager::loginLinkEnd()
{
    QFETCH(bool, kicked);
    QFETCH(bool, current);
    QFETCH(bool, dialogOpen);
    QFETCH(QStringList, dialogs);
    QFETCH(bool, loggedInAfter);

    QStringList shown;
    int updateDialogsClosed = 0;
    manager->hooks.runLoginDialog = [&](int mode, const QString& message) {
        QCOMPARE(mode, 0);
        shown << message;
        // Sets the flag back to true as a successful login would. In the row with an open dialog
        // this hook doesn't run, so the false expected there is the manager's own doing.
        manager->loggedIn = true; // the relogin succeeds
    };
    manager->hooks.loginDialogOpen = [&] { return dialogOpen; };
    manager->hooks.closeUpdateDialog = [&] { ++updateDialogsClosed; };

    // Listening once gives a port number; closing it again means that nobody answers there, and
    // the link's connection attempt fails.
    KxSim_TcpHarness nobody;
    QVERIFY(nobody.listen());
    nobody.close();
    KxQuillon_LoginInterface link;
    // Never started; it only serves as the other address in the row where the link was replaced.
    KxQuillon_LoginInterface newer;
    // Set by hand in place of a kick from a server, because this link never gets a connection.
    link.kicked = kicked;
    loginInterface = current ? &link : &newer;
    manager->loggedIn = true;
    connect(&link, &QThread::finished, manager, &KxQuillon_DataManager::slot_LoginThreadEnd);
    link.setConnectTimeout(2000);
    link.start("127.0.0.1", short(nobody.port()));
    QVERIFY(waitForThreadEnd(link));
    // Both rounds are needed in the rows that expect no dialog: the comparison below is true at
    // once for an empty list and would pass before an unwanted dialog had a chance to appear.
    QCoreApplication::processEvents(); // the end
    QCoreApplication::processEvents(); // the relogin it posts
    QTRY_COMPARE(shown, dialogs);
    QCOMPARE(manager->loggedIn, loggedInAfter);
    // An open update dialog is closed once for each relogin, and not at all where no relogin
    // follows.
    QCOMPARE(updateDialogsClosed, dialogs.size());
}

// The logins column counts login results: 1 is the first login alone, 2 means that the link logged
// in again by itself after reconnecting.
void TestDataManager::serverGoneAfterLogin_data()
{
    QTest::addColumn<int>("failuresBeforeReturn"); // -1: the exchange stays away
    QTest::addColumn<QStringList>("dialogs");
    QTest::addColumn<int>("logins");
    // The failure count starts at 1, so -1 never matches and the server is not started again.
    QTest::newRow("the exchange stays away: relogin after the last attempt")
        << -1 << QStringList{"服务器退出,请重新登录"} << 1;
    QTest::newRow("the exchange is back after one failed attempt: logged in again")
        << 1 << QStringList() << 2;
    // The latest return that still helps: after this failure one attempt is left.
    QTest::newRow("the exchange is back before the last attempt: logged in again")
        << KxQuillon_LoginInterface::kReconnectAttempts - 1 << QStringList() << 2;
}

// The local exchange stops after a login: the login link keeps trying for a
// while, with the lamp's countdown, then ends, and the data manager opens the
// relogin dialog.
void TestDataManager::serverGoneAfterLogin()
{
    QFETCH(int, failuresBeforeReturn);
    QFETCH(QStringList, dialogs);
    QFETCH(int, logins);

    QStringList shown;
    manager->hooks.runLoginDialog = [&](int, const QString& message) {
        shown << message;
        manager->loggedIn = true; // the relogin succeeds
    };
    manager->hooks.loginDialogOpen = [] { return false; };

    KxSim_LoginServer server;
    QVERIFY(server.listen());
    // Remembered while the server listens, because the restarted server must use the port the link
    // keeps trying.
    const quint16 port = server.port();
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    loginInterface = &link;
    connect(&link, &QThread::finished, manager, &KxQuillon_DataManager::slot_LoginThreadEnd);
    QSignalSpy countdown(&link, &Vy_LongLinkInterface::signal_ReconnectTimer);
    // The exchange listens again as soon as the link reports the failure,
    // well within the countdown before the next attempt.
    int failures = 0;
    // With the server as context object the lambda runs in the server's thread, not in the link's,
    // so listen() is called where the server lives.
    connect(&link, &Vy_LongLinkInterface::signal_ReconnectError, &server, [&] {
        if (++failures == failuresBeforeReturn)
            QVERIFY(server.listen(port));
    });
    link.setConnectTimeout(2000);
    // A short countdown keeps the row with all attempts failing well inside the wait of 10000 ms
    // below.
    link.setReconnectCountdown(2, 100);
    link.setLoginRequest("trader", "trader123");
    link.start("127.0.0.1", short(port));
    QTRY_COMPARE(recorder.results.size(), 1);
    QCOMPARE(recorder.results.first()->rst, 0);
    manager->loggedIn = true;

    // Listening stops before the open connection is dropped. The other way round, the link could
    // find the server still listening and reconnect without a failure.
    server.close();
    server.closeAll();
    // Only here does the thread end; in the other rows the link goes on running. The failure count
    // shows that all attempts were used up before it gave up.
    if (failuresBeforeReturn < 0) {
        QVERIFY(waitForThreadEnd(link, 10000));
        QCOMPARE(failures, KxQuillon_LoginInterface::kReconnectAttempts);
    }
    QTRY_COMPARE(recorder.results.size(), logins);
    QTRY_COMPARE(shown, dialogs);
    QVERIFY(!countdown.isEmpty());
    // The two outcomes exclude each other: either the link is connected again, or a relogin dialog
    // was opened.
    QCOMPARE(link.isConnected(), dialogs.isEmpty());
}

// The three steps must come in this order: relogin is disabled before the dialog runs and enabled
// after it has returned. Mode and message reach the dialog hook unchanged.
void TestDataManager::loginDialogKeepsTheTrayEntryOff()
{
    QStringList steps;
    manager->hooks.disableRelogin = [&] { steps << "off"; };
    manager->hooks.runLoginDialog = [&](int mode, const QString& message) {
        steps << QString("dialog %1 %2").arg(mode).arg(message);
    };
    manager->hooks.enableRelogin = [&] { steps << "on"; };
    manager->showLoginDialog(1, "");
    QCOMPARE(steps, (QStringList{"off", "dialog 1 ", "on"}));
}

QTEST_MAIN(TestDataManager)
#include "tst_datamanager.moc"
