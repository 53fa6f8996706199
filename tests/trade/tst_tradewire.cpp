// The trading channel against the local exchange over a real login link: the
// exact text of every trading request as the exchange decodes it, answers and
// their contexts coming back, the pushes that follow orders, session numbers
// running on across a relogin, and requests refused without a link.

#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <memory>

#include "tests/trade/FakePanel.h"
#include "tests/trade/TradeLink.h"
#include "trade/KxTradeAnswer.h"

namespace {

struct Answer
{
    int session = 0;
    bool success = false;
    QString message;
    QVariant context;
};

} // namespace

class TestTradeWire : public QObject
{
    Q_OBJECT
    std::unique_ptr<TradeLink> m_link;
    KxSim_LoginServer* m_server = nullptr;
    std::unique_ptr<KxQuillonTessaryUi> m_trading;
    QList<Answer> m_answers;

    // A new login link for `trader`, logged in and current.
    void logIn() { QVERIFY(m_link->logIn(m_trading.get())); }

private slots:
    void init()
    {
        m_link = std::make_unique<TradeLink>();
        m_server = m_link->server.get();
        QVERIFY(m_server->listen());
        m_trading = std::make_unique<KxQuillonTessaryUi>();
        m_answers.clear();
        connect(m_trading.get(), &KxQuillonTessaryUi::signal_RequestEnd, this,
                [this](int session, QScriptValue answer, QVariant context) {
                    m_answers.append({session, KxTradeAnswer::succeeded(answer),
                                      answer.property("message").toString(), context});
                });
        logIn();
    }

    void cleanup()
    {
        m_link.reset();
        m_server = nullptr;
        m_trading.reset();
    }

    // Each request as its sender builds it, and the text the exchange reads.
    void requestTexts_data()
    {
        QTest::addColumn<QVariantMap>("request");
        QTest::addColumn<QVariant>("context");
        QTest::addColumn<QString>("text"); // %1: the session
        QTest::addColumn<bool>("success");
        const QVariantMap page{{"catalogId", 48}, {"page", 1}, {"rows", 10}};
        auto list = [&](const char* command, const QVariantMap& extra = {}) {
            QVariantMap m = page;
            m.insert("command", command);
            for (auto it = extra.begin(); it != extra.end(); ++it)
                m.insert(it.key(), it.value());
            return m;
        };
        QTest::newRow("holdings")
            << list("HoldCommoditiesList") << QVariant()
            << R"({"catalogId":"48","command":"HoldCommoditiesList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("sell orders, load request")
            << list("CancelOrderList", {{"orderType", 2}}) << QVariant()
            << R"({"catalogId":"48","command":"CancelOrderList","orderType":"2","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("deliveries")
            << list("PickupGoodsList") << QVariant()
            << R"({"catalogId":"48","command":"PickupGoodsList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("deal history")
            << list("TransHistoryList", {{"applyValidityDays", 0}}) << QVariant()
            << R"({"applyValidityDays":"0","catalogId":"48","command":"TransHistoryList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("order history")
            << list("PubOrderHistoryList") << QVariant()
            << R"({"catalogId":"48","command":"PubOrderHistoryList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("transfer log")
            << list("TransferMoneyItemList") << QVariant()
            << R"({"catalogId":"48","command":"TransferMoneyItemList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("fund log")
            << list("TransFundItemList") << QVariant()
            << R"({"catalogId":"48","command":"TransFundItemList","page":"1","rows":"10","session":"%1"})"
            << true;
        QTest::newRow("cancel a sell order")
            << QVariantMap{{"command", "CancelOrder"}, {"orderInfoId", "S0003"}, {"amount", 1}} << QVariant(4)
            << R"({"amount":"1","command":"CancelOrder","orderInfoId":"S0003","session":"%1"})" << true;
        QTest::newRow("cancel a delivery")
            << QVariantMap{{"command", "CancelPickUpGoods"}, {"orderInfoId", "D0001"}} << QVariant(7)
            << R"({"command":"CancelPickUpGoods","orderInfoId":"D0001","session":"%1"})" << true;
        QTest::newRow("order")
            << QVariantMap{{"command", "PubOrder"}, {"goodsId", "101"},       {"amount", 3},
                           {"price", 10.5},         {"applyValidityDays", 0}, {"orderType", 1}}
            << QVariant()
            << R"({"amount":"3","applyValidityDays":"0","command":"PubOrder","goodsId":"101","orderType":"1","price":"10.5","session":"%1"})"
            << false; // 101 is not a product of the default markets
        QTest::newRow("storage-fee balance") << QVariantMap{{"command", "StorageFeeBalance"}} << QVariant(0)
                                             << R"({"command":"StorageFeeBalance","session":"%1"})" << true;
        QTest::newRow("pay storage fee")
            << QVariantMap{{"command", "PayStorageFee"}, {"money", "7.00"}, {"catalogId", 48}} << QVariant(1)
            << R"({"catalogId":"48","command":"PayStorageFee","money":"7.00","session":"%1"})" << true;
        QTest::newRow("turn out storage fee")
            << QVariantMap{{"command", "TurnOutFee"}, {"money", "7.00"}, {"catalogId", 48}} << QVariant(2)
            << R"({"catalogId":"48","command":"TurnOutFee","money":"7.00","session":"%1"})" << false;
        QTest::newRow("funds") << QVariantMap{{"command", "TransFund"}} << QVariant(0)
                               << R"({"command":"TransFund","session":"%1"})" << true;
        QTest::newRow("deposit")
            << QVariantMap{{"command", "TransferMoney"}, {"money", "250.00"}, {"orderType", "1"}}
            << QVariant(1) << R"({"command":"TransferMoney","money":"250.00","orderType":"1","session":"%1"})"
            << true;
        QTest::newRow("withdrawal as typed")
            << QVariantMap{{"command", "TransferMoney"}, {"money", "100.5"}, {"orderType", 2}} << QVariant(2)
            << R"({"command":"TransferMoney","money":"100.5","orderType":"2","session":"%1"})" << true;
        QTest::newRow("logout") << QVariantMap{{"command", "Out"}} << QVariant()
                                << R"({"command":"Out","session":"%1"})" << true;
        QTest::newRow("an id with a quote stays one value")
            << QVariantMap{{"command", "CancelOrder"}, {"orderInfoId", "S\",\"x\":\"1"}, {"amount", 1}}
            << QVariant(3)
            << QString("{\"amount\":\"1\",\"command\":\"CancelOrder\",\"orderInfoId\":") +
                   "\"S\\\",\\\"x\\\":\\\"1\",\"session\":\"%1\"}"
            << false;
    }
    void requestTexts()
    {
        QFETCH(QVariantMap, request);
        QFETCH(QVariant, context);
        QFETCH(QString, text);
        QFETCH(bool, success);
        const int session = m_trading->sendRequest(request, context);
        QCOMPARE(session, 2);
        QCOMPARE(request.value("session").toInt(), 2);
        QTRY_VERIFY(!m_answers.isEmpty());
        // The first text the exchange read; pushes after cancels and
        // transfers make the area's current lists ask after it.
        QCOMPARE(m_server->log().at(1).text, text.arg(session));
        QCOMPARE(m_answers.at(0).session, session);
        QCOMPARE(m_answers.at(0).context, context);
        QCOMPARE(m_answers.at(0).success, success);
        QVERIFY(!m_trading->requestContexts.contains(session));
    }

    // An order is answered, then pushed: the panels on the current tabs reload.
    void orderPushReloadsCurrentTabs()
    {
        QStringList loads;
        auto* holdings = new FakePanel("holdings", &loads);
        auto* behind = new FakePanel("behind", &loads);
        m_trading->tabWidget()->addTab(holdings, "h");
        m_trading->tabWidget()->addTab(behind, "b");
        m_trading->tabWidget()->setCurrentWidget(holdings);
        holdings->loaded = behind->loaded = true;

        QVariantMap order{{"command", "PubOrder"}, {"goodsId", "11"},        {"amount", 1},
                          {"price", 10},           {"applyValidityDays", 0}, {"orderType", 2}};
        const int session = m_trading->sendRequest(order, QVariant());
        QTRY_COMPARE(loads, QStringList{"holdings"});
        // The order's answer comes first; the area's own list current on the
        // assets page reloads on the push as well, and its answer may already
        // be in.
        QVERIFY(!m_answers.isEmpty());
        QCOMPARE(m_answers.at(0).session, session);
        QCOMPARE(m_answers.at(0).message, QString("挂单成功"));
        QVERIFY(!behind->loaded);
    }

    // Session numbers run on over a new login; without a connected link
    // nothing is sent and no number is used.
    void sessionsAcrossRelogin()
    {
        QVariantMap funds{{"command", "TransFund"}};
        QCOMPARE(m_trading->sendRequest(funds, 0), 2);
        QCOMPARE(m_trading->sendRequest(funds, 0), 3);
        QTRY_COMPARE(m_answers.size(), 2);

        // A link that has ended is still the current one until a new login.
        m_link->link->stop();
        QVERIFY(m_link->link->wait(5000));
        QVERIFY(!m_link->link->isConnected());
        QCOMPARE(m_trading->sendRequest(funds, 9), -1);
        QVERIFY(!m_trading->requestContexts.contains(4));
        m_link->end();
        QCOMPARE(m_trading->sendRequest(funds, 9), -1);

        logIn();
        QCOMPARE(m_trading->sendRequest(funds, 0), 4);
        QTRY_COMPARE(m_answers.size(), 3);
        QCOMPARE(m_answers.last().session, 4);
        QCOMPARE(m_server->log().last().text, QString(R"({"command":"TransFund","session":"4"})"));
    }

    // Scripted answers: a session as a text is the number; a session never
    // issued comes with no context; a stale duplicate finds none.
    void scriptedAnswers()
    {
        KxSim_LoginServer::TradingFault asText;
        asText.sessionForm = KxSim_LoginServer::SessionForm::Text;
        asText.duplicate = true;
        m_server->overrideNext("TransFund", asText);
        QVariantMap funds{{"command", "TransFund"}};
        m_trading->sendRequest(funds, 5);
        QTRY_COMPARE(m_answers.size(), 2);
        QCOMPARE(m_answers.at(0).session, 2);
        QCOMPARE(m_answers.at(0).context, QVariant(5));
        QCOMPARE(m_answers.at(1).session, 2);
        QCOMPARE(m_answers.at(1).context, QVariant());

        KxSim_LoginServer::TradingFault failed;
        failed.members.insert("success", "false");
        m_server->overrideNext("TransFund", failed);
        m_trading->sendRequest(funds, 6);
        QTRY_COMPARE(m_answers.size(), 3);
        QVERIFY(!m_answers.at(2).success); // the text "false" is no success
        QCOMPARE(m_answers.at(2).context, QVariant(6));

        KxSim_LoginServer::TradingFault dropped;
        dropped.drop = true;
        m_server->overrideNext("TransFund", dropped);
        m_trading->sendRequest(funds, 8);
        QVERIFY(m_server->waitForRequest("TransFund"));
        m_trading->sendRequest(funds, 10);
        QTRY_COMPARE(m_answers.size(), 4);
        QCOMPARE(m_answers.at(3).session, 5);
        QCOMPARE(m_trading->requestContexts.keys(), QList<int>{4});
    }
};

QTEST_MAIN(TestTradeWire)
#include "tst_tradewire.moc"
