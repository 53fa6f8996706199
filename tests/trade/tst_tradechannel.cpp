// The trading channel's reading of received texts: which are answers (and to
// which session, with which stored context), which are pushes, and what the
// receivers find in the answer object.

#include "trade/KxQuillonTessaryUi.h"

#include <QScriptValue>
#include <QtTest>

#include "trade/tTSYPanData.h"

namespace {

// Feeds received texts straight into dispatchMessage of a trading area that has no link, then
// compares what signal_RequestEnd handed out with what is left in requestContexts. Each test
// builds its own Channel, whose recorder stores session and context in one list and the "success"
// member in another under the same index. The dispatch table covers how a session is read; the
// other two tests cover a repeated answer and the contents of the answer object. The slots run
// inside dispatchMessage, so results are checked right after the call, without an event loop.
struct Answer
{
    int session = 0;
    QVariant context;
};

// A trading area with requests 5 and 6 pending, recording what it hands out.
struct Channel
{
    KxQuillonTessaryUi trading;
    QList<Answer> answers;
    QVariantList successes; // "success" as the receivers read it, per answer

    Channel()
    {
        // The area's own panels start at session 0, so a text without a
        // session would be theirs too (and box "获取数据失败"): here they
        // wait for nothing.
        for (tTSYPanData* panel : tTSYPanData::allPanels)
            panel->session = -1;
        // The two contexts differ in type, a text and a number, so an answer given the other
        // request's context would show in the comparison.
        trading.requestContexts.insert(5, QStringLiteral("five"));
        trading.requestContexts.insert(6, 6);
        QObject::connect(&trading, &KxQuillonTessaryUi::signal_RequestEnd,
                         [this](int session, QScriptValue answer, QVariant context) {
                             answers.append({session, context});
                             // A missing member is stored as an invalid QVariant, not skipped, so
                             // both lists keep the same length and index.
                             successes.append(answer.property("success").toVariant());
                         });
    }
};

} // namespace

class TestTradeChannel : public QObject
{
    Q_OBJECT
private slots:
    void dispatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("session"); // -1: nothing handed out
        QTest::addColumn<QVariant>("context");
        QTest::addColumn<QList<int>>("pendingAfter");
        const QList<int> both{5, 6};
        const QList<int> six{6};
        QTest::newRow("answer to a pending request")
            << "{\"session\":5,\"success\":true}" << 5 << QVariant("five") << six;
        QTest::newRow("session as a numeric text")
            << "{\"session\":\"5\",\"success\":true}" << 5 << QVariant("five") << six;
        QTest::newRow("session with a fraction is cut")
            << "{\"session\":5.9}" << 5 << QVariant("five") << six;
        // An unknown session is still handed out, with an invalid context, and takes nothing from
        // the pending requests.
        QTest::newRow("session never issued: no context") << "{\"session\":9}" << 9 << QVariant() << both;
        QTest::newRow("no session member: session 0")
            << "{\"command\":\"VovoZadud_Order_One\"}" << 0 << QVariant() << both;
        QTest::newRow("not JSON: session 0") << "not json at all" << 0 << QVariant() << both;
        QTest::newRow("not an object: session 0") << "[5]" << 0 << QVariant() << both;
        QTest::newRow("null session: a push")
            << "{\"command\":\"VovoZadud_Deal_One\",\"session\":null}" << -1 << QVariant() << both;
        QTest::newRow("negative session: a push")
            << "{\"command\":\"VovoZadud_Deal_One\",\"session\":-1}" << -1 << QVariant() << both;
        // Request 6 is pending here, so reading "-6" without its sign would hand out an answer and
        // drop context 6.
        QTest::newRow("negative numeric text: a push") << "{\"session\":\"-6\"}" << -1 << QVariant() << both;
        // The number wraps in the conversion to a 32-bit int: 4294967295 becomes -1, which marks a
        // push.
        QTest::newRow("2^32 - 1 is -1: a push") << "{\"session\":4294967295}" << -1 << QVariant() << both;
        QTest::newRow("a push name with a session is an answer")
            << "{\"command\":\"VovoZadud_Deal_One\",\"session\":6}" << 6 << QVariant(6) << QList<int>{5};
        // Both conversion members are plain data and cannot be called, so the object yields no
        // number; the text still counts as an answer, for session 0.
        QTest::newRow("session object that cannot become a number: session 0")
            << "{\"session\":{\"valueOf\":7,\"toString\":\"7\"}}" << 0 << QVariant() << both;
        QTest::newRow("session in a one-element array reads as that number")
            << "{\"session\":[5]}" << 5 << QVariant("five") << six;
        // Session 5 is pending, yet the command wins: nothing is emitted and "five" stays stored.
        QTest::newRow("forced logout without a link: nothing, context kept")
            << "{\"command\":\"RepeatLogin\",\"session\":5}" << -1 << QVariant() << both;
    }
    void dispatch()
    {
        QFETCH(QString, text);
        QFETCH(int, session);
        QFETCH(QVariant, context);
        QFETCH(QList<int>, pendingAfter);
        Channel c;
        c.trading.dispatchMessage(text);
        if (session < 0) {
            QVERIFY(c.answers.isEmpty());
        } else {
            QCOMPARE(c.answers.size(), 1);
            QCOMPARE(c.answers.at(0).session, session);
            QCOMPARE(c.answers.at(0).context, context);
        }
        // Checked for pushes as well: a push must leave both contexts, an answer takes out its own
        // and no other. The comparison is by list, so the keys must come in ascending order.
        QCOMPARE(c.trading.requestContexts.keys(), pendingAfter);
    }

    // The first answer takes context "five" out of the store. The second is not swallowed:
    // receivers get it with session 5 and an invalid context, and must cope with that.
    void secondAnswerFindsNoContext()
    {
        Channel c;
        c.trading.dispatchMessage("{\"session\":5,\"success\":true}");
        c.trading.dispatchMessage("{\"session\":5,\"success\":false}");
        QCOMPARE(c.answers.size(), 2);
        QCOMPARE(c.answers.at(0).context, QVariant("five"));
        QCOMPARE(c.answers.at(1).context, QVariant());
        QCOMPARE(c.successes, (QVariantList{true, false}));
    }

    // The answer is data: a member named like the prototype link stays out of
    // the object's inheritance, and values keep their JSON types.
    void answerObjectIsData()
    {
        Channel c;
        QVariant proto;
        QString payload, rowId, message;
        double total = 0;
        QObject::connect(
            &c.trading, &KxQuillonTessaryUi::signal_RequestEnd, [&](int, QScriptValue answer, QVariant) {
                // Were the member taken as the prototype link, "success" would be inherited as
                // true, and the recorder's plain read of it would find true instead of nothing.
                proto = answer.property("__proto__").property("success").toVariant();
                payload = answer.property("payload").isObject() ? "object" : "other";
                rowId = answer.property("payload").property("rows").property(0).property("id").toString();
                total = answer.property("payload").property("total").toNumber();
                message = answer.property("message").toString();
            });
        c.trading.dispatchMessage(
            QString::fromUtf8("{\"session\":6,\"__proto__\":{\"success\":true},"
                              "\"message\":\"下单成功\",\"payload\":{\"rows\":[{\"id\":\"77\"}],"
                              "\"total\":1}}"));
        QCOMPARE(c.answers.size(), 1);
        QCOMPARE(c.successes.at(0), QVariant());
        QCOMPARE(proto, QVariant());
        QCOMPARE(payload, QString("object"));
        QCOMPARE(rowId, QString("77"));
        QCOMPARE(total, 1.0);
        QCOMPARE(message, QString::fromUtf8("下单成功"));
    }
};

QTEST_MAIN(TestTradeChannel)
#include "tst_tradechannel.moc"
