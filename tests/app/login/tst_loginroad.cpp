// The program's login road end to end: the login dialog logs in against the
// local exchange (member, visitor, automatic), reports refusals and a missing
// server, cancels a login that gets no answer, and opens again with the reason
// when the exchange ends a member's session.
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/login/LoginMemberStruct.h"
#include "net/KxQuillon_DataManager.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "tests/market/PoolFixture.h"
#include "tests/support/DialogDriving.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "tools/kxsim/KxSim_TcpHarness.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillon_TSYUrlHelper.h"

namespace {

void typeAndLogin(KxQuillonUi_Login* dialog, const QString& user, const QString& password)
{
    child<QLineEdit>(dialog, "UserNameEdit")->setText(user);
    child<QLineEdit>(dialog, "UserPwdEdit")->setText(password);
    child<QPushButton>(dialog, "UserLoginBtn")->click();
}

} // namespace

class TestLoginRoad : public QObject
{
    Q_OBJECT
    std::unique_ptr<PoolFixture::Env> m_env;
    std::unique_ptr<KxSim_LoginServer> m_server;
    std::unique_ptr<KxSim_TcpHarness> m_quote;
    std::unique_ptr<KxSim_TcpHarness> m_chart;
    std::unique_ptr<KxQuillon_TSYUrlHelper> m_urls;
    KxQuillon_DataManager* m_manager = nullptr;

    void pointSettingsAt(quint16 port)
    {
        QFile settings("kxsettings.ini");
        QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write(QString("[login]\nip=127.0.0.1\nport=%1\n").arg(port).toLatin1());
    }

    // A member logged in through a dialog that is gone again, as after start-up.
    void memberLoggedIn()
    {
        {
            KxQuillonUi_Login dialog(0);
            typeAndLogin(&dialog, "trader", "trader123");
            QTRY_VERIFY(m_manager->loggedIn);
        }
        QTRY_COMPARE(m_server->loggedInConnectionCount(), 1);
        QVERIFY(loginInterface);
    }

private slots:
    void init()
    {
        m_env = std::make_unique<PoolFixture::Env>();
        m_manager = KxQuillon_DataManager::instance();
        QVERIFY(m_manager);
        m_manager->hooks = KxQuillon_DataManagerHooks();
        m_manager->loggedIn = false;
        KxQuillonUi_LoginRoad::install(nullptr);
        KxQuillonUi_LoginRoad::wireDataManager();
        m_urls = std::make_unique<KxQuillon_TSYUrlHelper>();

        m_server = std::make_unique<KxSim_LoginServer>();
        m_quote = std::make_unique<KxSim_TcpHarness>();
        m_chart = std::make_unique<KxSim_TcpHarness>();
        QVERIFY(m_server->listen() && m_quote->listen() && m_chart->listen());
        m_server->setMarketServers("127.0.0.1", m_quote->port(), m_chart->port());
        pointSettingsAt(m_server->port());
        QFile::remove(LoginMemberStruct::defaultFileName());
    }

    void cleanup()
    {
        m_manager->stopLinks();
        m_manager->hooks = KxQuillon_DataManagerHooks();
        delete loginInterface.data();
        // Links retired during the test go with their timers.
        QTest::qWait(20);
        m_urls.reset();
        m_server.reset();
        m_quote.reset();
        m_chart.reset();
        m_env.reset();
        QFile::remove("kxsettings.ini");
        QFile::remove(LoginMemberStruct::defaultFileName());
    }

    void dialogLogsIn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("member keeps its login link") << "member";
        QTest::newRow("visitor drops its login link") << "visitor";
        QTest::newRow("automatic login from the saved users") << "auto";
    }
    void dialogLogsIn()
    {
        QFETCH(QString, how);
        const bool visitor = how == "visitor";
        if (how == "auto") {
            LoginMemberStruct saved;
            saved.autoLoginUser = "trader";
            saved.lastUser = "trader";
            saved.users.replace("trader", "trader123");
            saved.save();
        }
        {
            KxQuillonUi_Login dialog(how == "auto" ? 1 : 0);
            if (visitor)
                dialog.slot_VisitorLoginReq();
            else if (how == "member")
                typeAndLogin(&dialog, "trader", "trader123");
            QCOMPARE(dialog.loginState(), 1);
            QTRY_VERIFY(m_manager->loggedIn);
        }
        QCOMPARE(m_server->commands(), QStringList{"Login"});
        QCOMPARE(m_env->pool->markets.size(), 2);
        QTRY_COMPARE(m_quote->connectionCount(), 1);
        QTRY_COMPARE(m_chart->connectionCount(), 1);
        QCOMPARE(m_urls->user, visitor ? KxQuillonUi_Login::visitorUser() : QString("trader"));
        QCOMPARE(bool(loginInterface), !visitor);
        if (!visitor) {
            QCOMPARE(currentUserId, 1001);
            QTRY_COMPARE(m_urls->keyL, QString("L1001"));
            QCOMPARE(accountRole, QString("member"));
        }
    }

    // A refused or impossible login: the box names the reason, the dialog is
    // ready again, no link is kept and nothing of the market starts.
    void loginFails_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("serverUp");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused account") << "frozen"
                                         << "frozen123" << true << "账户已冻结";
        QTest::newRow("wrong password") << "trader"
                                        << "nope" << true << "用户名或密码错误";
        QTest::newRow("no server answers the connection") << "trader"
                                                          << "trader123" << false << "登录失败";
    }
    void loginFails()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, serverUp);
        QFETCH(QString, shown);
        if (!serverUp) {
            KxSim_TcpHarness gone;
            QVERIFY(gone.listen());
            pointSettingsAt(gone.port());
        }
        KxQuillonUi_Login dialog(0);
        dialog.show();
        BoxCatcher box;
        box.arm();
        typeAndLogin(&dialog, user, password);
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("登录"));
        QCOMPARE(box.text, shown);
        QCOMPARE(dialog.loginState(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(child<QLineEdit>(&dialog, "UserNameEdit")->isEnabled());
        QCOMPARE(child<QPushButton>(&dialog, "UserLoginBtn")->text(), QString("登录"));
        QVERIFY(!loginInterface);
        QVERIFY(!m_manager->loggedIn);
        QTest::qWait(100);
        QCOMPARE(m_quote->connectionCount(), 0);
        QCOMPARE(m_server->loggedInConnectionCount(), 0);
    }

    // The exchange takes the connection but never answers: the button cancels,
    // the link goes quietly and the dialog is ready again 1.5 s later.
    void cancelWhileConnecting()
    {
        m_server->setAnswerMode(KxSim_LoginServer::AnswerNone);
        KxQuillonUi_Login dialog(0);
        dialog.show();
        BoxCatcher box;
        box.arm();
        auto* button = child<QPushButton>(&dialog, "UserLoginBtn");
        typeAndLogin(&dialog, "trader", "trader123");
        QTRY_COMPARE(m_server->commands(), QStringList{"Login"});
        QCOMPARE(button->text(), QString("取消"));

        button->click();
        QCOMPARE(dialog.loginState(), 2);
        QCOMPARE(button->text(), QString("正在取消登录..."));
        QVERIFY(!button->isEnabled());
        QVERIFY(!loginInterface);
        QTRY_COMPARE(m_server->openConnectionCount(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(dialog.loginState(), 0, 3000);
        QVERIFY(button->isEnabled());
        QCOMPARE(button->text(), QString("登录"));
        QVERIFY(child<QLineEdit>(&dialog, "UserNameEdit")->isEnabled());
        // The ended link reports nothing: no failure box, no relogin.
        QCOMPARE(box.seen, 0);
        QVERIFY(!m_manager->loggedIn);

        // The same dialog logs in afterwards.
        m_server->setAnswerMode(KxSim_LoginServer::AnswerFromAccounts);
        button->click();
        QTRY_VERIFY(m_manager->loggedIn);
        QVERIFY(!dialog.isVisible());
    }

    // The dialog opened from the menu during a session: closing it leaves the
    // session alone; a login started there ends the old links at once, before
    // its own answer is known.
    void dialogDuringSession()
    {
        memberLoggedIn();
        QTRY_COMPARE(m_quote->openConnectionCount(), 1);
        QTRY_COMPARE(m_chart->openConnectionCount(), 1);
        QPointer<KxQuillon_LoginInterface> first = loginInterface.data();
        {
            KxQuillonUi_Login dialog(0);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            dialog.close();
        }
        QTest::qWait(100);
        QVERIFY(first && loginInterface.data() == first.data());
        QVERIFY(m_manager->loggedIn);
        QCOMPARE(m_quote->openConnectionCount(), 1);
        QCOMPARE(m_chart->openConnectionCount(), 1);
        QCOMPARE(m_server->openConnectionCount(), 1);

        m_server->setAnswerMode(KxSim_LoginServer::AnswerNone);
        KxQuillonUi_Login dialog(0);
        typeAndLogin(&dialog, "trader", "trader123");
        QCOMPARE(dialog.loginState(), 1);
        QVERIFY(!m_manager->loggedIn);
        QVERIFY(m_env->pool->markets.isEmpty());
        QVERIFY(loginInterface.data() != first.data());
        QTRY_VERIFY(!first);
        QTRY_COMPARE(m_quote->openConnectionCount(), 0);
        QTRY_COMPARE(m_chart->openConnectionCount(), 0);
        QTRY_COMPARE(m_server->commands(), (QStringList{"Login", "Login"}));
        QCOMPARE(m_server->openConnectionCount(), 1);
    }

    // The exchange ends the session because the user logged in elsewhere,
    // by its own command or through a trading push: the login dialog opens
    // again with the reason, does not log in by itself, and the user logs in
    // again through it.
    void reloginAfterKick_data()
    {
        QTest::addColumn<bool>("throughTrading");
        QTest::newRow("forced logout") << false;
        QTest::newRow("repeated login pushed to trading") << true;
    }
    void reloginAfterKick()
    {
        QFETCH(bool, throughTrading);
        KxQuillonTessaryUi trading;
        memberLoggedIn();
        QPointer<KxQuillon_LoginInterface> first = loginInterface.data();

        QString shownReason;
        int stateWhenShown = -1;
        ModalCatcher<KxQuillonUi_Login> relogin([&](KxQuillonUi_Login* dialog) {
            shownReason = child<QLabel>(dialog, "lab_msg")->text();
            stateWhenShown = dialog->loginState();
            typeAndLogin(dialog, "trader", "trader123");
        });
        relogin.arm();
        if (throughTrading)
            m_server->pushRepeatLogin();
        else
            m_server->pushKick();

        QTRY_COMPARE(relogin.seen, 1);
        QCOMPARE(shownReason, QString("用户在别处登录"));
        QCOMPARE(stateWhenShown, 0);
        QTRY_VERIFY(m_manager->loggedIn);
        QTRY_VERIFY(!KxQuillonUi_Login::instance());
        QVERIFY(loginInterface);
        QVERIFY(loginInterface.data() != first.data());
        QVERIFY(!loginInterface->kicked);
        QCOMPARE(m_server->commands(), (QStringList{"Login", "Login"}));
        QTRY_COMPARE(m_server->loggedInConnectionCount(), 1);
        QTRY_VERIFY(!first);
    }
};

QTEST_MAIN(TestLoginRoad)
#include "tst_loginroad.moc"
