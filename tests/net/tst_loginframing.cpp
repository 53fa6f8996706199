/*
 * Checks a login codec that XORs a message with a repeating 16-byte key, turns the result into
 * Base64 and wraps it as "<...><EOF>". The codec is tried alone first, then through the
 * Vy_EncodeHelper hooks, and last over a local TCP connection where a link sends the clear
 * handshake, the encoded request and then takes the server's answer. Tests with literal frames use
 * one constant key, while default-made codecs cover the generated one. A "_data" function fills
 * the rows that the test of the same name fetches by column name, so names and types must agree in
 * both.
 */
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxLoginFrameCodec.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginEncodeHelper.h"
#include "platform/Vy_LongLinkInterface.h"

#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

class tst_LoginFraming : public QObject
{
    Q_OBJECT
private slots:
    void sessionKey();
    void handshake();
    void roundTrip_data();
    void roundTrip();
    void knownFrame();
    void decodeRules_data();
    void decodeRules();
    void processHandshake_data();
    void processHandshake();
    void helperHooks();
    void throughLink();
};

// A link that only records what reaches its frame handler.
class RecordingLink : public Vy_LongLinkInterface
{
public:
    // Stops the link here because processData and the two members below belong to this class: by
    // the time a base destructor ran they would be gone, and a late frame could no longer be
    // delivered to them.
    ~RecordingLink() override { stopAndWait(); }
    QByteArray received()
    {
        // The test polls this while the link may be appending from another thread. The returned
        // copy is made before the lock is released.
        QMutexLocker lock(&m_mutex);
        return m_received;
    }

protected:
    void processData(QByteArray& buffer) override
    {
        QMutexLocker lock(&m_mutex);
        // Appends and then empties the buffer, so the pieces add up to the whole stream however
        // the network split it.
        m_received += buffer;
        buffer.clear();
    }

private:
    QMutex m_mutex;
    QByteArray m_received;
};

// Bytes 0 to 14 equal their own index, which lets an XOR be worked out by hand. The last is 0xfe,
// the highest value a session key may hold, since sessionKey() rules out 0xff.
static const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0efe");

void tst_LoginFraming::sessionKey()
{
    // Steps of 7 sample 143 of the 1000 milliseconds, 0 to 994. On a failure the QVERIFY2 message
    // names the millisecond that gave the bad key.
    for (int ms = 0; ms < 1000; ms += 7) {
        const QByteArray key = KxLoginFrameCodec::makeSessionKey(ms);
        QCOMPARE(key.size(), 16);
        QVERIFY2(!key.contains(char(255)), qPrintable(QString::number(ms)));
        QCOMPARE(KxLoginFrameCodec::makeSessionKey(ms), key); // same millisecond, same key
    }
    QVERIFY(KxLoginFrameCodec::makeSessionKey(1) != KxLoginFrameCodec::makeSessionKey(2));
    const KxLoginFrameCodec codec;
    QCOMPARE(codec.sessionKey().size(), 16);
    QVERIFY(!codec.sessionKey().contains(char(255)));
}

void tst_LoginFraming::handshake()
{
    const KxLoginFrameCodec codec(kKey);
    const QByteArray handshake = codec.handshakeData();
    // 70 bytes of JSON and the 4-byte terminator. Sixteen key bytes always make 24 Base64
    // characters, so the length is the same for any key; throughLink() relies on that to find
    // where the handshake ends.
    QCOMPARE(handshake.size(), 74);
    QCOMPARE(handshake, QByteArray("{\"command\": \"Send_Pwd\",\"pwd\":\"AAECAwQFBgcICQoLDA0O/g==\","
                                   "\"session\":\"0\"}\r\n\r\n"));

    const KxLoginFrameCodec randomKey;
    const QByteArray text = randomKey.handshakeData();
    QCOMPARE(text.size(), 74);
    QVERIFY(text.endsWith("\r\n\r\n"));
    // The one space stands after "command":, and Base64 can add none.
    QCOMPARE(text.count(' '), 1);
    // The first 70 bytes leave out the terminator, so the reader gets the JSON object alone.
    const QVariant json = KxJsonReader::read(QString::fromLatin1(text.left(70)));
    QCOMPARE(QByteArray::fromBase64(KxJsonValue::textOf(json, "pwd").toLatin1()), randomKey.sessionKey());
    QCOMPARE(KxJsonValue::textOf(json, "command"), QString("Send_Pwd"));
    QCOMPARE(KxJsonValue::textOf(json, "session"), QString("0"));
}

void tst_LoginFraming::roundTrip_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("exactly 16") << QByteArray("0123456789abcdef");
    // One byte more than the key, so the last byte is the first to meet key byte 0 a second time.
    QTest::newRow("17 bytes") << QByteArray("0123456789abcdefg");
    // The user name is not valid UTF-8 and the text contains the terminator itself, so this row
    // passes only if the codec handles raw bytes and does not interpret them.
    QTest::newRow("login request") << QByteArray(
        "{\"command\":\"Login\",\"pwd\":\"s3cr\\\"et\",\"session\":\"1\","
        "\"userName\":\"\xd5\xc5\xc8\xfd\"}\r\n\r\n");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("every byte value") << all;
    QTest::newRow("long") << all.repeated(40);
}

void tst_LoginFraming::roundTrip()
{
    QFETCH(QByteArray, message);
    const KxLoginFrameCodec codec(kKey);
    const QByteArray frame = codec.encode(message);
    QVERIFY(frame.startsWith('<'));
    QVERIFY(frame.endsWith("><EOF>"));
    QCOMPARE(frame.count('>'), 2); // Base64 holds no ">", so the first one ends it
    QCOMPARE(codec.decode(frame), message);
    // The two codecs may be made in different milliseconds and so hold different keys. The text
    // can then come back changed, but XOR and Base64 still keep its length.
    QCOMPARE(KxLoginFrameCodec().decode(KxLoginFrameCodec().encode(message)).size(), message.size());
}

// A frame worked out by hand: "AB" XOR key bytes 0 and 1 (0x00, 0x01) is
// "AC"; the key restarts for every message, so twice gives the same frame.
void tst_LoginFraming::knownFrame()
{
    const KxLoginFrameCodec codec(kKey);
    QCOMPARE(codec.encode("AB"), QByteArray("<QUM=><EOF>"));
    QCOMPARE(codec.encode("AB"), QByteArray("<QUM=><EOF>"));
    QCOMPARE(codec.encode(QByteArray()), QByteArray("<><EOF>"));
    // Byte 16 uses key byte 0 again.
    const QByteArray seventeen(17, '\0');
    // Zero bytes XORed with the key give the key itself, so the frame shows it directly. Seventeen
    // bytes make 24 Base64 characters, and mid(1, 24) steps over the "<".
    QCOMPARE(QByteArray::fromBase64(codec.encode(seventeen).mid(1, 24)), kKey + QByteArray(1, '\0'));
}

void tst_LoginFraming::decodeRules_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("plain");

    // Without a ">" there is nothing to unwrap and the input comes back unchanged. The opening
    // byte does not decide this, as the "first byte not checked" row shows.
    QTest::newRow("clear JSON passes") << QByteArray("{\"cmd\":101}") << QByteArray("{\"cmd\":101}");
    QTest::newRow("\">\" first passes") << QByteArray(">abc") << QByteArray(">abc");
    QTest::newRow("bare wrapper is empty") << QByteArray("<><EOF>") << QByteArray();
    QTest::newRow("\"<>\" alone is empty") << QByteArray("<>") << QByteArray();
    QTest::newRow("padding skipped") << QByteArray("<QUM><EOF>") << QByteArray("AB");
    QTest::newRow("line breaks skipped") << QByteArray("<Q\r\nU\nM=><EOF>") << QByteArray("AB");
    // "-" and "_" are digits in the URL-safe Base64 alphabet, but here they are skipped like any
    // other foreign character.
    QTest::newRow("foreign characters skipped") << QByteArray("<Q-U_M*=><EOF>") << QByteArray("AB");
    QTest::newRow("after first > ignored") << QByteArray("<QUM=>QUFB<EOF>") << QByteArray("AB");
    QTest::newRow("first byte not checked") << QByteArray("xQUM=><EOF>") << QByteArray("AB");
    QTest::newRow("no <EOF>") << QByteArray("<QUM=>") << QByteArray("AB");
    // Four characters fill three bytes, 0x41 0x43 0x31. XOR with key bytes 0, 1 and 2 makes them
    // "A", "B" and "3".
    QTest::newRow("stray bits dropped") << QByteArray("<QUMx><EOF>") << QByteArray("AB3");
    // One character carries 6 bits, too few for a byte.
    QTest::newRow("lone character") << QByteArray("<Q><EOF>") << QByteArray();
}

void tst_LoginFraming::decodeRules()
{
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, plain);
    QCOMPARE(KxLoginFrameCodec(kKey).decode(frame), plain);
}

void tst_LoginFraming::processHandshake_data()
{
    const KxLoginFrameCodec codec(kKey);
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QByteArray>("left");

    QTest::newRow("empty") << QByteArray() << false << QByteArray();
    QTest::newRow("no terminator yet")
        << QByteArray("{\"session\":5}\r\n\r") << false << QByteArray("{\"session\":5}\r\n\r");
    // The terminator is consumed although no answer came before it, so the result is false and yet
    // the buffer has changed.
    QTest::newRow("bare terminator dropped") << QByteArray("\r\n\r\nX") << false << QByteArray("X");
    QTest::newRow("clear answer") << QByteArray("{\"session\":5}\r\n\r\nX") << true << QByteArray("X");
    // Just the first terminator ends the answer. The frame behind it keeps its own and stays in
    // the buffer for the frame handler.
    QTest::newRow("encoded answer") << codec.encode("{\"session\":5}") + "\r\n\r\n<abc><EOF>\r\n\r\n"
                                    << true << QByteArray("<abc><EOF>\r\n\r\n");
    QTest::newRow("not JSON still counts") << QByteArray("hello\r\n\r\n") << true << QByteArray();
    // The explicit length of 24 is needed because a plain literal would end at the NUL.
    QTest::newRow("NUL in answer") << QByteArray("{\"session\":5}\0junk\r\n\r\nXY", 24) << true
                                   << QByteArray("XY");
}

void tst_LoginFraming::processHandshake()
{
    QFETCH(QByteArray, buffer);
    QFETCH(bool, done);
    QFETCH(QByteArray, left);
    const KxLoginFrameCodec codec(kKey);
    QCOMPARE(codec.processHandshakeData(buffer), done);
    QCOMPARE(buffer, left);
}

// The four hooks through the library's base class, and the encoder's life
// bound to its parent.
void tst_LoginFraming::helperHooks()
{
    auto* parent = new QObject;
    // QPointer turns null when its object is destroyed, which is how the last line sees that the
    // parent took the helper with it.
    QPointer<KxQuillon_LoginEncodeHelper> helper = new KxQuillon_LoginEncodeHelper(parent);
    Vy_EncodeHelper* base = helper;
    const QByteArray handshake = base->handshakeData();
    QCOMPARE(handshake, helper->codec().handshakeData());
    QCOMPARE(handshake.size(), 74);
    QCOMPARE(base->handshakeData(), handshake); // one key for every reconnection
    QCOMPARE(base->decode(base->encode("{\"cmd\":1}")), QByteArray("{\"cmd\":1}"));
    QByteArray buffer("{\"session\":1}\r\n\r\nrest");
    QVERIFY(base->processHandshakeData(buffer));
    QCOMPARE(buffer, QByteArray("rest"));
    delete parent;
    QVERIFY(helper.isNull());
}

// On a real connection: the handshake goes first in clear, the first message
// follows encoded, and the frame handler gets exactly the bytes after the
// server's handshake answer, still encoded.
void tst_LoginFraming::throughLink()
{
    QTcpServer server;
    // With no port given, the system picks a free one, so parallel runs do not collide.
    QVERIFY(server.listen(QHostAddress::LocalHost));

    // Declared after the server, so the link is destroyed, and thereby stopped, first. It also
    // owns the helper, which keeps the codec reference below valid.
    RecordingLink link;
    auto* helper = new KxQuillon_LoginEncodeHelper(&link);
    const KxLoginFrameCodec& codec = helper->codec();
    const QByteArray request =
        KxQuillon_JsonBuilder::toRequestBytes({{"command", "Login"}, {"pwd", "x"}, {"session", 1}});
    link.setEncodeHelper(helper);
    link.setNeedReconnect(false);
    link.setFirstMsg(request);
    // A port such as 50000 goes in as the short -15536, whose low 16 bits are still the port.
    link.start("127.0.0.1", short(server.serverPort()));

    QVERIFY(server.waitForNewConnection(10000));
    QTcpSocket* peer = server.nextPendingConnection();
    QByteArray got;
    const QByteArray frame = codec.encode(request);
    // The macro evaluates its expression repeatedly while events run, so each pass has to add to
    // got; a plain assignment would lose earlier pieces.
    QTRY_VERIFY_WITH_TIMEOUT((got += peer->readAll()).size() >= 74 + frame.size(), 10000);
    QCOMPARE(got.left(74), codec.handshakeData());
    QCOMPARE(got.mid(74), frame);
    QCOMPARE(codec.decode(got.mid(74)), request);

    const QByteArray pushed = codec.encode("{\"cmd\":101}") + "\r\n\r\n";
    // Answer and pushed frame go out in one write, so they can arrive in a single read and the
    // link has to cut between them itself.
    peer->write(codec.encode("{\"session\":9}") + "\r\n\r\n" + pushed);
    QTRY_COMPARE_WITH_TIMEOUT(link.received(), pushed, 10000);
    link.stop();
    QTRY_VERIFY_WITH_TIMEOUT(link.isFinished(), 10000);
}

// A core application provides the event loop that the socket test needs, without a display.
QTEST_GUILESS_MAIN(tst_LoginFraming)
#include "tst_loginframing.moc"
