// The program's login road end to end: the login dialog logs in against the
// local exchange, the pool fills and the market-data links start.
#include <QFile>
#include <QLineEdit>
#include <QtTest>

#include "app/KxQuillonUi_Login.h"
#include "app/KxQuillonUi_LoginRoad.h"
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tests/market/PoolFixture.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_TcpHarness.h"
#include "trade/KxQuillon_TSYUrlHelper.h"

// Runs one login per data row against servers on the loopback address. The row picks the dialog
// slot: the visitor login, or a name and password put into the dialog's edits. The dialog finds
// the login port through kxsettings.ini and the login server is given the two market ports, so the
// servers must listen first and the file must be written before the dialog is built. The checks
// then follow the login outward, from the command the server saw to the pool, the links and the
// global login state.
class TestLoginRoad : public QObject
{
    Q_OBJECT
private slots:
    void dialogLogsIn_data();
    void dialogLogsIn();
};

void TestLoginRoad::dialogLogsIn_data()
{
    QTest::addColumn<bool>("visitor");
    QTest::newRow("member keeps its login link") << false;
    QTest::newRow("visitor drops its login link") << true;
}

void TestLoginRoad::dialogLogsIn()
{
    QFETCH(bool, visitor);
    PoolFixture::Env env;
    KxQuillon_DataManager* manager = KxQuillon_DataManager::instance();
    QVERIFY(manager);
    KxQuillonUi_LoginRoad::install(nullptr);
    KxQuillon_TSYUrlHelper urls;

    KxSim_LoginServer server;
    KxSim_TcpHarness quote;
    KxSim_TcpHarness chart;
    QVERIFY(server.listen() && quote.listen() && chart.listen());
    server.setMarketServers("127.0.0.1", quote.port(), chart.port());
    {
        // The block ends the QFile's life, so the text is flushed and closed before the dialog is
        // built.
        QFile settings("kxsettings.ini");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QString("[login]\nip=127.0.0.1\nport=%1\n").arg(server.port()).toLatin1());
    }

    {
        KxQuillonUi_Login dialog(0);
        if (visitor) {
            dialog.slot_VisitorLoginReq();
        } else {
            dialog.findChild<QLineEdit*>("UserNameEdit")->setText("trader");
            dialog.findChild<QLineEdit*>("UserPwdEdit")->setText("trader123");
            dialog.slot_LoginReq();
        }
        QTRY_VERIFY(manager->loggedIn);
    }
    QCOMPARE(server.commands(), QStringList{"Login"});
    QCOMPARE(env.pool->markets.size(), 2);
    QTRY_COMPARE(quote.connectionCount(), 1);
    QTRY_COMPARE(chart.connectionCount(), 1);
    QCOMPARE(urls.user, visitor ? KxQuillonUi_Login::visitorUser() : QString("trader"));
    QCOMPARE(bool(loginInterface), !visitor);
    if (!visitor) {
        QCOMPARE(currentUserId, 1001);
        QTRY_COMPARE(urls.keyL, QString("L1001"));
        QCOMPARE(accountRole, QString("member"));
    }

    // The links stop while both harnesses still exist. For a visitor loginInterface is already
    // null, and deleting null does nothing.
    manager->stopLinks();
    delete loginInterface.data();
    QFile::remove("kxsettings.ini");
}

QTEST_MAIN(TestLoginRoad)
#include "tst_loginroad.moc"
