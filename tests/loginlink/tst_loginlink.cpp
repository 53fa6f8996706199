// The login link against the local exchange's login server over loopback TCP,
// and its frame consumer fed directly.
#include <QDateTime>
#include <QScriptValue>
#include <QSignalSpy>
#include <QtTest>

#include "LinkRecorder.h"
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxLoginFrameCodec.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "platform/KxText.h"
#include "platform/Vy_EncodeHelper.h"
#include "tests/support/ThreadEnd.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "trade/KxQuillonTessaryUi.h"

namespace {

// The frame consumer without a connection.
class FedLink : public KxQuillon_LoginInterface
{
public:
    using KxQuillon_LoginInterface::processData;
    // Encodes with this link's own helper, so that its processData() can decode the frame. The
    // text becomes GBK before it is encoded, and the terminator is added afterwards, unencoded,
    // because frames are cut at it.
    QByteArray frame(const QString& json) { return encodeHelper()->encode(KxText::toGbk(json)) + "\r\n\r\n"; }
};

// Sets timeouts and login request before start(), as the thread uses them from then on. The short
// countdown lets a reconnection happen quickly enough for a test.
void startAgainst(KxQuillon_LoginInterface& link, const KxSim_LoginServer& server, const QString& user,
                  const QString& password)
{
    link.setConnectTimeout(2000);
    link.setReconnectCountdown(1, 20);
    link.setLoginRequest(user, password);
    link.start(QStringLiteral("127.0.0.1"), short(server.port()));
}

} // namespace

// The cases share one pattern: a recorder watches the link, the link is started against a fresh
// server, and QTRY macros run the event loop until the signals have come. Checks that something
// did not happen follow an event that proves the link had its chance.
class TestLoginLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void loginRequestText_data();
    void loginRequestText();
    void framesAreCutAtTheirTerminator_data();
    void framesAreCutAtTheirTerminator();

    void loginSucceeds();
    void loginRefused_data();
    void loginRefused();
    void linkEndsWithoutAnswer_data();
    void linkEndsWithoutAnswer();
    void serverTimeReachesTheClockOnTheGuiThread();
    void kickStopsTheLink();
    void messagePushes();
    void otherFramesGoToTheTradingArea();
    void tradingRequestRoundTrip();
    void reconnectSendsSameKeyAndLogin();

private:
    KxSim_LoginServer* server = nullptr;
};

// The three globals get a value that no answer sends. A test can thus tell a value overwritten
// with an empty text from one never touched.
void TestLoginLink::init()
{
    server = new KxSim_LoginServer;
    QVERIFY(server->listen());
    accountRole = pageKeyL = pageKeyM = QStringLiteral("stale");
}

// The time receiver may hold references to local variables of the finished test, and
// loginInterface may point to its link, so both are cleared.
void TestLoginLink::cleanup()
{
    KxQuillon_LoginInterface::setServerTimeReceiver(nullptr);
    loginInterface = nullptr;
    delete server;
    server = nullptr;
}

// The expected bytes fix the order of the members, the session as the text "1", and the blank line
// at the end.
void TestLoginLink::loginRequestText_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain") << "trader"
                           << "trader123"
                           << QByteArray("{\"command\":\"Login\",\"pwd\":\"trader123\",\"session\":\"1\","
                                         "\"userName\":\"trader\"}\r\n\r\n");
    // Each quote and backslash gets a backslash in front: the password p\w" is sent as p\\w\".
    QTest::newRow("quote and backslash escaped")
        << "a\"b"
        << "p\\w\""
        << QByteArray("{\"command\":\"Login\",\"pwd\":\"p\\\\w\\\"\",\"session\":\"1\","
                      "\"userName\":\"a\\\"b\"}\r\n\r\n");
    QTest::newRow("chinese user in GBK")
        << "张三"
        << "1"
        << QByteArray("{\"command\":\"Login\",\"pwd\":\"1\",\"session\":\"1\","
                      "\"userName\":\"") +
               KxText::toGbk("张三") + "\"}\r\n\r\n";
}

void TestLoginLink::loginRequestText()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, expected);
    // The request is built by a static function, so no link is needed. Its last four bytes are the
    // terminator, which is cut off before the text is parsed again.
    const QByteArray bytes = KxQuillon_LoginInterface::loginRequestBytes(user, password);
    QCOMPARE(bytes, expected);
    // One JSON object whatever the values hold.
    const QVariant parsed = KxJsonReader::read(KxText::fromGbk(bytes.chopped(4)));
    QCOMPARE(KxJsonValue::textOf(parsed, "userName"), user);
    QCOMPARE(KxJsonValue::textOf(parsed, "pwd"), password);
}

// A split of -2 is a marker, not a position: the test turns it into the place between the two line
// ends of the first terminator.
void TestLoginLink::framesAreCutAtTheirTerminator_data()
{
    QTest::addColumn<int>("split"); // where the bytes are cut into two reads; -1: one read
    QTest::addColumn<QStringList>("expectedTexts");
    QTest::addColumn<int>("leftOver");
    QTest::newRow("two frames in one read") << -1 << QStringList{"{\"a\":1}", "{\"b\":2}"} << 0;
    QTest::newRow("frame split inside its body") << 5 << QStringList{"{\"a\":1}", "{\"b\":2}"} << 0;
    QTest::newRow("frame split inside its terminator") << -2 << QStringList{"{\"a\":1}", "{\"b\":2}"} << 0;
}

// Feeds processData() directly. The link's thread is never started, so the signals arrive during
// the call and the texts can be compared without waiting.
void TestLoginLink::framesAreCutAtTheirTerminator()
{
    QFETCH(int, split);
    QFETCH(QStringList, expectedTexts);
    QFETCH(int, leftOver);
    FedLink link;
    LinkRecorder recorder;
    recorder.watch(&link);
    // An empty frame (a bare terminator) between the two is skipped.
    const QByteArray first = link.frame("{\"a\":1}");
    const QByteArray bytes = first + "\r\n\r\n" + link.frame("{\"b\":2}");
    QByteArray buffer;
    if (split == -1) {
        buffer = bytes;
    } else {
        // Two bytes before the end of the first frame: the first read ends in one CR LF and the
        // second begins with the other.
        const int cut = split == -2 ? first.size() - 2 : split;
        buffer = bytes.left(cut);
        // The buffer is passed by reference and keeps what is not yet a whole frame. A partial
        // frame must neither be reported nor removed.
        link.processData(buffer);
        QVERIFY(recorder.texts.isEmpty());
        QCOMPARE(buffer, bytes.left(cut)); // kept for the next read
        buffer += bytes.mid(cut);
    }
    // With the rest appended the buffer holds both frames again; processData() takes them out in
    // order and leaves it empty.
    link.processData(buffer);
    QCOMPARE(recorder.texts, expectedTexts);
    QCOMPARE(buffer.size(), leftOver);
}

// The whole way of a good login: request, decoded answer, globals, signals, and a link that stays
// up afterwards.
void TestLoginLink::loginSucceeds()
{
    // These ports only travel through the answer; nothing connects to them here.
    server->setMarketServers("127.0.0.1", 4001, 4002);
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");

    QTRY_COMPARE(recorder.results.size(), 1);
    const auto result = recorder.results.first();
    QCOMPARE(result->rst, 0);
    QCOMPARE(result->UID, 1001);
    QCOMPARE(result->PPort, quint16(4001));
    QCOMPARE(result->GPort, quint16(4002));
    QCOMPARE(result->markets.size(), 2);
    QVERIFY(!result->needUpdate);
    // The answer's values were in place when the result's slot ran.
    QCOMPARE(recorder.valuesAtResult, QStringList{"member|L1001|M1001"});
    // The keys are signalled once per answer, with the same values the globals received.
    QCOMPARE(recorder.urlKeys, (QList<QPair<QString, QString>>{{"L1001", "M1001"}}));
    // After a successful login the link keeps running and would reconnect if the connection were
    // lost. After a refusal it does neither.
    QVERIFY(link.needReconnect());
    QVERIFY(link.isRunning());

    QCOMPARE(server->badHandshakes(), 0);
    QCOMPARE(server->commands(), QStringList{"Login"});
    // The server logs the decoded text without the terminator, so this equals the request built in
    // the text test.
    QCOMPARE(
        server->log().first().text,
        QString("{\"command\":\"Login\",\"pwd\":\"trader123\",\"session\":\"1\",\"userName\":\"trader\"}"));
    QCOMPARE(recorder.offGuiThread, 0);
}

// The role column shows that a refusal can still carry a role: it is empty for the wrong password
// and "member" for the frozen account.
void TestLoginLink::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("role");
    QTest::newRow("wrong password") << "trader"
                                    << "nope" << 1 << "用户名或密码错误"
                                    << "";
    QTest::newRow("account refused with its reason") << "frozen"
                                                     << "frozen123" << 3 << "账户已冻结"
                                                     << "member";
}

// A refusal ends the link's thread by itself, without stop(). The result still arrives first and
// carries the server's code and reason.
void TestLoginLink::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, role);
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, user, password);

    QVERIFY(waitForThreadEnd(link));
    QTRY_COMPARE(recorder.results.size(), 1);
    QCOMPARE(recorder.results.first()->rst, code);
    QCOMPARE(recorder.results.first()->reason, reason);
    QVERIFY(recorder.results.first()->markets.isEmpty());
    // A refusal still overwrites the three values and hands on the keys.
    QCOMPARE(recorder.valuesAtResult, QStringList{role + "||"});
    QCOMPARE(recorder.urlKeys.size(), 1);
    QVERIFY(!link.needReconnect());
    // onLoopEnd added nothing.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.results.size(), 1);
    // The server saw a single connection, so the refused link did not try again.
    QCOMPARE(server->connectionCount(), 1);
    QCOMPARE(recorder.offGuiThread, 0);
}

// Three ways to lose the server before an answer: after the request, before a connection exists,
// and in the middle of an answer.
void TestLoginLink::linkEndsWithoutAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("server closes before answering") << "close";
    QTest::newRow("connection refused") << "refused";
    QTest::newRow("connection dropped inside a frame") << "midframe";
}

// In all three rows the link itself must report the failure, once, as result -1, since no answer
// exists to take a code from.
void TestLoginLink::linkEndsWithoutAnswer()
{
    QFETCH(QString, how);
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    if (how == "refused") {
        server->close();
    } else {
        // The server reads the login but stays silent. Acting on messageReceived makes sure that
        // the request has arrived before the connection is cut.
        server->setAnswerMode(KxSim_LoginServer::AnswerNone);
        connect(server, &KxSim_LoginServer::messageReceived, server, [this, how] {
            if (how == "close") {
                server->closeAll();
            } else {
                KxSim_TcpConnection* c = server->lastConnection();
                // Encoded with the key of this very connection, but only the first ten bytes are
                // sent, without a terminator, so the link holds an incomplete frame when the
                // connection drops.
                c->write(KxLoginFrameCodec(server->sessionKey(c->index())).encode("{\"cmd\":102}").left(10));
                // The delay gives the bytes time to leave, because abort() discards what is still
                // unsent. The connection is the context object, so the timer does nothing if it is
                // gone by then.
                QTimer::singleShot(20, c, [c] { c->abort(); });
            }
        });
    }
    startAgainst(link, *server, "trader", "trader123");

    QVERIFY(waitForThreadEnd(link));
    QTRY_COMPARE(recorder.results.size(), 1);
    QCOMPARE(recorder.results.first()->rst, -1);
    // Without an answer there are no keys to hand on, and the globals keep their old value.
    QVERIFY(recorder.urlKeys.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(recorder.results.size(), 1);
    QCOMPARE(accountRole, QString("stale"));
}

// Time pushes go to a receiver function shared by all links rather than to a signal. The test
// notes the thread of each call and expects the GUI thread, although the link runs in its own.
void TestLoginLink::serverTimeReachesTheClockOnTheGuiThread()
{
    QList<QDateTime> times;
    QList<QThread*> threads;
    KxQuillon_LoginInterface::setServerTimeReceiver([&](const QDateTime& t) {
        times.append(t);
        threads.append(QThread::currentThread());
    });
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");
    QTRY_COMPARE(recorder.results.size(), 1);

    // A value in milliseconds, too large for 32 bits. The 123 at the end would be lost if the time
    // were cut to whole seconds.
    server->pushServerTime(1700000000123);
    // A time that is no number counts as 0.
    server->pushText("{\"cmd\":101,\"para\":{\"time\":\"soon\"}}");
    // Without the para member the time also counts as 0, and the receiver is still called.
    server->pushText("{\"cmd\":101}");
    QTRY_COMPARE(times.size(), 3);
    QCOMPARE(times.at(0).toMSecsSinceEpoch(), qint64(1700000000123));
    QCOMPARE(times.at(1).toMSecsSinceEpoch(), qint64(0));
    QCOMPARE(times.at(2).toMSecsSinceEpoch(), qint64(0));
    for (QThread* t : threads)
        QCOMPARE(t, qApp->thread());
    // Time frames are used up by the link and not passed on as text to the trading area.
    QVERIFY(recorder.texts.isEmpty());
}

// A kick sets the flag and ends the thread. The flag is read only after the thread has ended, when
// the link no longer changes it.
void TestLoginLink::kickStopsTheLink()
{
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");
    QTRY_COMPARE(recorder.results.size(), 1);
    QVERIFY(!link.kicked);

    server->pushKick();
    QVERIFY(waitForThreadEnd(link));
    QVERIFY(link.kicked);
    // Answered already: the end reports nothing more, and no reconnection.
    QCoreApplication::processEvents();
    QCOMPARE(recorder.results.size(), 1);
    // Unlike a lost connection, a kick is not followed by another attempt.
    QCOMPARE(server->connectionCount(), 1);
}

// Message pushes are sorted into three signals by the cmd inside the message. An empty url and an
// unknown inner cmd raise none of them.
void TestLoginLink::messagePushes()
{
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");
    QTRY_COMPARE(recorder.results.size(), 1);

    server->pushNewMessage("http://msg.example/notice");
    server->pushNewMessage(""); // nothing
    // The id has a fraction to show what becomes of it: 12.7 arrives as 12, cut and not rounded,
    // but still stored as a double.
    server->pushUpdateMessage(12.7, "d41d8cd9", "休市通知", "周五休市", "http://msg.example/notice");
    server->pushText("{\"cmd\":108,\"para\":{\"message\":{\"cmd\":1,\"url\":\"u\"}}}"); // members missing
    server->pushDeleteMessage("http://msg.example/notice", 5);
    server->pushText("{\"cmd\":108,\"para\":{\"message\":{\"cmd\":7,\"url\":\"u\"}}}"); // nothing
    // A frame the link passes on as plain text marks the end. Frames are handled in order, so once
    // it has arrived the pushes before it are done and the lists can be compared without waiting.
    server->pushText("{\"end\":1}");
    QTRY_COMPARE(recorder.texts.size(), 1);

    QCOMPARE(recorder.newMessages, QStringList{"http://msg.example/notice"});
    QCOMPARE(recorder.updates.size(), 2);
    const QMap<QString, QVariant> full = recorder.updates.at(0);
    QCOMPARE(full.value("id").userType(), int(QMetaType::Double));
    QCOMPARE(full.value("id").toDouble(), 12.0);
    QCOMPARE(full.value("md5").toString(), QString("d41d8cd9"));
    QCOMPARE(full.value("title").toString(), QString("休市通知"));
    QCOMPARE(full.value("shortmsg").toString(), QString("周五休市"));
    QCOMPARE(full.value("url").toString(), QString("http://msg.example/notice"));
    const QMap<QString, QVariant> sparse = recorder.updates.at(1);
    QCOMPARE(sparse.value("id").toDouble(), 0.0);
    QCOMPARE(sparse.value("title").toString(), QString(""));
    // Missing members don't shorten the map: all five keys are there, with 0 or an empty text as
    // the value.
    QCOMPARE(sparse.keys(), (QStringList{"id", "md5", "shortmsg", "title", "url"}));
    QCOMPARE(recorder.deletes, (QList<QPair<QString, int>>{{"http://msg.example/notice", 5}}));
    QCOMPARE(recorder.offGuiThread, 0);
}

// What the link doesn't handle itself is handed on unchanged and in order, even text that is no
// JSON.
void TestLoginLink::otherFramesGoToTheTradingArea()
{
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");
    QTRY_COMPARE(recorder.results.size(), 1);

    const QStringList sent{"{\"command\":\"VovoZadud_Order_One\",\"session\":-1}",
                           "{\"cmd\":104,\"x\":\"y\"}", "not json at all", "{\"cmd\":0}"};
    for (const QString& text : sent)
        server->pushText(text);
    QTRY_COMPARE(recorder.texts.size(), sent.size());
    QCOMPARE(recorder.texts, sent);
}

// Follows a trading request through the link and back. The trading object finds the link through
// the global loginInterface, while answers reach it through signal_StrReceived, so both must be
// set up.
void TestLoginLink::tradingRequestRoundTrip()
{
    // The server's answer to this command is fixed in advance; the balance has a fraction, to show
    // that it comes back as a number unharmed.
    server->setCannedAnswer("TransFund",
                            {{"success", true}, {"payload", QVariantMap{{"currentBalance", 1234.5}}}});
    KxQuillonTessaryUi trading;
    struct Answer
    {
        int session;
        bool success;
        double balance;
        QVariant context;
    };
    QList<Answer> answers;
    connect(&trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
            [&](int session, QScriptValue answer, QVariant context) {
                // Read during the emission: the channel keeps no copy.
                answers.append({session, answer.property("success").toBool(),
                                answer.property("payload").property("currentBalance").toNumber(), context});
            });
    QVariantMap request{{"command", "TransFund"}};
    // No login link: nothing sent, no number used.
    QCOMPARE(trading.sendRequest(request, 0), -1);

    KxQuillon_LoginInterface link;
    loginInterface = &link;
    LinkRecorder recorder;
    recorder.watch(&link);
    connect(&link, &KxQuillon_LoginInterface::signal_StrReceived, &trading,
            &KxQuillonTessaryUi::slot_StrReceived);
    startAgainst(link, *server, "trader", "trader123");
    QTRY_COMPARE(recorder.results.size(), 1);

    // The first number given out is 2, as the login request uses session 1. The attempt without a
    // link returned -1 and did not use up a number.
    QCOMPARE(trading.sendRequest(request, 77), 2);
    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(answers.at(0).session, 2);
    QVERIFY(answers.at(0).success);
    QCOMPARE(answers.at(0).balance, 1234.5);
    QCOMPARE(answers.at(0).context.toInt(), 77);
    // The context 77 was kept under the session number until the answer came, and is removed with
    // it.
    QVERIFY(trading.requestContexts.isEmpty());
    // sendRequest() adds the session to the request, as text and not as a number.
    QCOMPARE(server->log().last().text, QString("{\"command\":\"TransFund\",\"session\":\"2\"}"));

    // The forced-logout push stops the link as a kick.
    server->pushRepeatLogin();
    QVERIFY(waitForThreadEnd(link));
    QVERIFY(link.kicked);
    // The logout push was not taken for an answer to a request.
    QCOMPARE(answers.size(), 1);
}

// The server closes the connection after each login, which makes the link reconnect and log in
// again without help.
void TestLoginLink::reconnectSendsSameKeyAndLogin()
{
    server->setCloseAfterLogin(true);
    KxQuillon_LoginInterface link;
    LinkRecorder recorder;
    recorder.watch(&link);
    startAgainst(link, *server, "trader", "trader123");

    // Both counts are needed: the second connection is made before its login request has arrived.
    // The limit of 10000 ms leaves room for the countdown.
    QTRY_VERIFY_WITH_TIMEOUT(server->connectionCount() >= 2 && server->log().size() >= 2, 10000);
    // Stopped before the log is compared, or the link would go on reconnecting and adding entries.
    link.stop();
    const QByteArray key = server->sessionKey(0);
    QCOMPARE(key.size(), 16);
    // The key belongs to the link and not to the connection: the second handshake sends the same
    // 16 bytes.
    QCOMPARE(server->sessionKey(1), key);
    QCOMPARE(server->log().at(0).text, server->log().at(1).text);
    QCOMPARE(server->log().at(1).command, QString("Login"));
    // Connections are numbered from 0, so 1 is the second one; the repeated login came over the
    // new connection.
    QCOMPARE(server->log().at(1).connection, 1);
    QCOMPARE(server->badHandshakes(), 0);
}

QTEST_MAIN(TestLoginLink)
#include "tst_loginlink.moc"
