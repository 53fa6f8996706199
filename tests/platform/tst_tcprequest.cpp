/*
 * Runs TCP requests against a local server and checks what signal_Result carries: the answer's
 * text, or a null pointer when there is none to give. answers() plays a table of server
 * behaviours: the handler on dataReceived writes, closes or stays silent, and the test waits for
 * exactly one result. The other cases check the bytes sent, and that a request stopped, replaced
 * or deleted while under way reports nothing. Each case builds its own server and request, so no
 * state passes between them.
 */
#include "platform/KxText.h"
#include "platform/Vy_TcpRequest.h"
#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QtTest>

using Answer = QSharedPointer<QString>;

class TestTcpRequest : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void requestTextArrivesAsGbk();
    void stopDropsTheResult();
    void newRequestReplacesTheOldOne();
    void deleteDuringRequest();
};

void TestTcpRequest::answers_data()
{
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<QString>("peer"); // answer, answer+close, close, refuse, silent
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<QString>("expected");

    // The result ends before the first line end: the CR LF and the bytes after it, here an empty
    // line and "rest", are cut off.
    QTest::newRow("one line, server keeps the connection")
        << true << "answer" << 0 << QByteArray("{\"rst\":0}\r\n\r\nrest") << false << "{\"rst\":0}";
    QTest::newRow("one line in pieces")
        << true << "answer" << 2 << QByteArray("{\"rst\":12}\r\n") << false << "{\"rst\":12}";
    // A close also ends a line: bytes received without a line end still count as the answer, while
    // a close with no bytes at all gives null.
    QTest::newRow("one line, closed before the line end")
        << true << "answer+close" << 0 << QByteArray("{\"rst\":0}") << false << "{\"rst\":0}";
    QTest::newRow("whole answer until close")
        << false << "answer+close" << 3 << QByteArray("a\r\nb\r\n") << false << "a\r\nb\r\n";
    QTest::newRow("GBK answer") << true << "answer" << 0 << KxText::toGbk("登录失败\n") << false
                                << "登录失败";
    // One byte over the limit is enough to lose the whole answer: the result is null, not the text
    // cut to the limit.
    QTest::newRow("answer over the size limit")
        << false << "answer+close" << 0 << QByteArray(Vy_TcpRequest::MaxAnswerSize + 1, 'a') << true << "";
    QTest::newRow("closed without a byte") << true << "close" << 0 << QByteArray() << true << "";
    QTest::newRow("refused") << true << "refuse" << 0 << QByteArray() << true << "";
    QTest::newRow("no answer: time-out") << true << "silent" << 0 << QByteArray() << true << "";
    // Bytes without their line end are not handed out at the time-out; the same reply followed by
    // a close is a valid answer above.
    QTest::newRow("no line end, connection kept: time-out")
        << true << "answer" << 0 << QByteArray("{\"rst\":0}") << true << "";
    QTest::newRow("whole answer, never closed: time-out")
        << false << "answer" << 0 << QByteArray("{\"rst\":0}\r\n") << true << "";
}

void TestTcpRequest::answers()
{
    QFETCH(bool, oneLine);
    QFETCH(QString, peer);
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, reply);
    QFETCH(bool, isNull);
    QFETCH(QString, expected);

    KxSim_TcpHarness server;
    QVERIFY(server.listen());
    server.setFragmentation(pieceSize, 2);
    if (peer == "refuse")
        server.close();
    connect(&server, &KxSim_TcpHarness::dataReceived, this, [&](KxSim_TcpConnection* c, const QByteArray&) {
        // TCP may deliver the request in several parts, so the handler waits for the blank line
        // that ends it; otherwise the reply could be written once per part.
        if (!c->received().endsWith("\r\n\r\n"))
            return;
        // "answer+close" passes both checks and "silent" neither; writing comes before closing so
        // that the reply goes out first.
        if (peer.startsWith("answer"))
            c->write(reply);
        if (peer.endsWith("close"))
            c->close();
    });

    Vy_TcpRequest request;
    request.setOneLine(oneLine);
    request.setTimeout(300);
    QList<Answer> results;
    connect(&request, &Vy_TcpRequest::signal_Result, this, [&](Answer a) { results << a; });
    request.request("127.0.0.1", server.port(), "{\"cmd\":202}\r\n\r\n");
    QCOMPARE(results.size(), 0); // never from inside request()
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(results.first().isNull(), isNull);
    if (!isNull)
        QCOMPARE(*results.first(), expected);
    // Exactly once: neither the server's close nor the time-out adds one.
    QTest::qWait(350);
    QCOMPARE(results.size(), 1);
    QVERIFY(!request.isRunning());
}

void TestTcpRequest::requestTextArrivesAsGbk()
{
    KxSim_TcpHarness server;
    QVERIFY(server.listen());
    Vy_TcpRequest request;
    const QString text = "{\"para\":{\"phoneNumber\":\"手机\"}}\r\n\r\n";
    request.request("127.0.0.1", server.port(), text);
    QTRY_COMPARE(server.allReceived(), KxText::toGbk(text));
}

void TestTcpRequest::stopDropsTheResult()
{
    KxSim_TcpHarness server;
    QVERIFY(server.listen());
    Vy_TcpRequest request;
    request.setTimeout(100);
    QSignalSpy results(&request, &Vy_TcpRequest::signal_Result);
    request.request("127.0.0.1", server.port(), "x\r\n\r\n");
    QTRY_COMPARE(server.connectionCount(), 1);
    request.stop();
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QTest::qWait(250); // past the time-out
    QCOMPARE(results.count(), 0);
}

void TestTcpRequest::newRequestReplacesTheOldOne()
{
    KxSim_TcpHarness server;
    QVERIFY(server.listen());
    // Answers only a connection whose whole input is the second request: had both gone over one
    // connection, received() would hold both lines and no answer would come.
    connect(&server, &KxSim_TcpHarness::dataReceived, this, [](KxSim_TcpConnection* c, const QByteArray&) {
        if (c->received() == "second\n")
            c->write("answer\n");
    });
    Vy_TcpRequest request;
    request.setOneLine(true);
    QList<Answer> results;
    connect(&request, &Vy_TcpRequest::signal_Result, this, [&](Answer a) { results << a; });
    request.request("127.0.0.1", server.port(), "first\n");
    request.request("127.0.0.1", server.port(), "second\n");
    QTRY_COMPARE(results.size(), 1);
    QCOMPARE(*results.first(), QString("answer"));
}

void TestTcpRequest::deleteDuringRequest()
{
    KxSim_TcpHarness server;
    QVERIFY(server.listen());
    int results = 0;
    auto* request = new Vy_TcpRequest;
    connect(request, &Vy_TcpRequest::signal_Result, this, [&] { ++results; });
    request->request("127.0.0.1", server.port(), "x\n");
    QTRY_COMPARE(server.connectionCount(), 1);
    // The destructor has to close the socket by itself: the server must see its open connections
    // fall to 0 without a call of stop().
    delete request;
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QCOMPARE(results, 0);
}

QTEST_GUILESS_MAIN(TestTcpRequest)
#include "tst_tcprequest.moc"
