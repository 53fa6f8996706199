/*
 * Runs a long-lived TCP link, itself a QThread, against a local peer and checks its life cycle:
 * handshake, framing, sending, losses, reconnects, stopping and deletion. LineLink supplies the
 * callbacks that the link runs on its own thread, BracketEncoder makes handshake and encoding
 * visible in the bytes, and SignalLog turns the link's signals into strings. StalledPort provides
 * a connect that does not complete. The test body, the peer and the signal receivers live on the
 * main thread, so values shared with the link are atomic or guarded by a mutex, and results are
 * mostly polled with the QTRY macros, which also turn the event loop.
 */
#include "platform/Vy_EncodeHelper.h"
#include "platform/Vy_LongLinkInterface.h"
#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Cuts the stream into lines on the link's thread and records them. "STOP"
// stops the link from inside processData, "BAD" raises the protocol error.
class LineLink : public Vy_LongLinkInterface
{
public:
    // The thread has to end here, while the frame list, the mutex and the overrides still exist. A
    // base class destructor runs only after these are gone, and the loop could still be calling
    // into them.
    ~LineLink() override { stopAndWait(); }

    QList<QByteArray> frames() const
    {
        // The copy is made under the lock because the link's thread may be appending at the same
        // moment; the caller then holds a list of its own.
        QMutexLocker lock(&m_mutex);
        return m_frames;
    }
    int calls() const { return m_calls.load(); }
    int loopStarts() const { return m_loopStarts.load(); }
    int loopEnds() const { return m_loopEnds.load(); }
    int largestBuffer() const { return m_largest.load(); }
    void setReady(bool ready) { m_ready.store(ready); }

protected:
    bool readyForData() const override { return m_ready.load(); }
    // The buffer belongs to the link and is passed by reference: what is removed here counts as
    // consumed, and an unfinished line stays in front of the next bytes. With "hel", "lo" and
    // "\nworld\n" the third call sees "hello\nworld\n" and cuts two frames.
    void processData(QByteArray& buffer) override
    {
        // Counts calls, not frames, so a test can tell that a piece has been handed over even when
        // it completes no line.
        ++m_calls;
        // Measured before anything is cut, so it covers the kept remainder plus the new bytes. A
        // separate load and store is enough, since only this function writes the value.
        if (buffer.size() > m_largest.load())
            m_largest.store(buffer.size());
        int end;
        // An index of 0 is a match as well, so a bare newline yields an empty frame instead of
        // ending the loop.
        while ((end = buffer.indexOf('\n')) >= 0) {
            const QByteArray frame = buffer.left(end);
            // The frame was copied out first; the extra 1 drops the newline. For "a\nbb\n" end is
            // 1, and "bb\n" remains for the next round.
            buffer.remove(0, end + 1);
            {
                // The inner block releases the lock before stop() or setProtocolError() is called,
                // so no call into the link is made while it is held.
                QMutexLocker lock(&m_mutex);
                m_frames.append(frame);
            }
            // The line is recorded before it is acted on, so "STOP" itself shows up in frames().
            // Returning at once leaves the lines behind it in the buffer, uncut.
            if (frame == "STOP") {
                stop();
                return;
            }
            if (frame == "BAD") {
                setProtocolError();
                return;
            }
        }
    }
    void onLoopStart() override { ++m_loopStarts; }
    void onLoopEnd() override { ++m_loopEnds; }

private:
    // Mutable because the const getter frames() has to lock it.
    mutable QMutex m_mutex;
    QList<QByteArray> m_frames;
    std::atomic<int> m_calls{0};
    std::atomic<int> m_loopStarts{0};
    std::atomic<int> m_loopEnds{0};
    std::atomic<int> m_largest{0};
    std::atomic<bool> m_ready{true};
};

// Hands over a key line, waits for "OK\n", wraps outgoing messages in [].
class BracketEncoder : public Vy_EncodeHelper
{
public:
    using Vy_EncodeHelper::Vy_EncodeHelper;
    QByteArray handshakeData() override { return "KEY\n"; }
    // Returns false and leaves the buffer alone until the whole answer is there, so an answer that
    // comes in pieces can add up. On success everything up to and including the answer goes: in
    // "junk OK\nA\n" the match is at 5, 8 bytes are removed and "A\n" is left for processData.
    bool processHandshakeData(QByteArray& buffer) override
    {
        const int at = buffer.indexOf("OK\n");
        if (at < 0)
            return false;
        buffer.remove(0, at + 3);
        return true;
    }
    // The brackets show message borders in the peer's byte stream, so a missing, doubled or merged
    // message changes the compared text.
    QByteArray encode(const QByteArray& message) override { return "[" + message + "]"; }
};

// Records the link's signals in arrival order, on the GUI thread.
class SignalLog : public QObject
{
public:
    explicit SignalLog(Vy_LongLinkInterface* link)
    {
        // Naming this object as the context makes the lambdas run on its thread, so events needs
        // no lock. Signals from the link's thread are queued until the event loop turns, which is
        // why tests poll the log even after isFinished() is true.
        connect(link, &Vy_LongLinkInterface::signal_NetStateChanged, this,
                [this](int s) { events << QString("state %1").arg(s); });
        connect(link, &Vy_LongLinkInterface::signal_Reconnect, this, [this] { events << "reconnect"; });
        connect(link, &Vy_LongLinkInterface::signal_ReconnectError, this, [this] { events << "error"; });
        connect(link, &Vy_LongLinkInterface::signal_ReconnectTimer, this,
                [this](int n) { events << QString("timer %1").arg(n); });
        connect(link, &QThread::finished, this, [this] { events << "finished"; });
    }
    QStringList events;
};

// A port whose accept queue is full: the kernel drops further SYNs, so a
// connect to it stays pending.
class StalledPort
{
public:
    StalledPort()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which lets the kernel choose a free one;
        // getsockname() then reads back which it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listener, 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Nobody calls accept() on the listener, and on Linux even a backlog of 0 admits a
        // connection, so several are opened to use up the room.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, because the connects that find the queue full stay pending and would
            // otherwise hang this constructor. Their results are not looked at for the same
            // reason.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            // Kept open for the object's whole life, so that they go on occupying the queue until
            // the destructor closes them.
            m_fillers.append(fd);
        }
    }
    ~StalledPort()
    {
        for (int fd : qAsConst(m_fillers))
            ::close(fd);
        ::close(m_listener);
    }
    quint16 port = 0;

private:
    int m_listener = -1;
    QList<int> m_fillers;
};

// The cast keeps the 16 bits and changes only how they read: port 40000 becomes -25536.
short linkPort(quint16 port)
{
    // The link takes ports as signed 16-bit values (ephemeral ports arrive negative).
    return static_cast<short>(port);
}

// Starts the link on the peer's port and waits until both ends hold a connection.
bool connectLink(LineLink& link, const KxSim_TcpHarness& peer)
{
    link.start("127.0.0.1", linkPort(peer.port()));
    // The two ends notice the connection at different moments. Waiting for both lets callers use
    // peer.connection(0) straight away; a timeout gives false, which callers check with QVERIFY.
    return QTest::qWaitFor([&] { return link.isConnected() && peer.openConnectionCount() > 0; });
}

} // namespace

// Tests share no state: each makes its own link and its own port to connect to. A slot ending in
// _data fills the rows for the slot of the same name.
class TestLongLink : public QObject
{
    Q_OBJECT
private slots:
    void firstMessageAfterEveryReconnect();
    void handshakeGatesProcessData_data();
    void handshakeGatesProcessData();
    void framesAcrossReads_data();
    void framesAcrossReads();
    void heldReadingKeepsTheBytes();
    void stopFromInsideProcessData();
    void stopFromGuiThread();
    void deleteDoesNotFreeze_data();
    void deleteDoesNotFreeze();
    void connectTimeoutCountsAsFailure();
    void reconnectCountdownSignals();
    void reconnectAttemptsAreBounded_data();
    void reconnectAttemptsAreBounded();
    void failedConnectWithoutReconnectEndsLoop();
    void cutStateSignalsKeepTheEnd();
    void bufferCapDropsPeer_data();
    void bufferCapDropsPeer();
    void protocolErrorDropsConnection();
    void sendRequestIsEncodedAndOrdered();
    void sendRequestWithoutConnectionIsDropped();
    void heartbeat();
    void peerWritesWithoutDelay();
    void noSignalAfterDelete();
    void restartAfterFinish();
};

// Takes the link through three connections, the first two closed by the peer, to show that
// handshake and first message are repeated on a new connection and come in that order.
void TestLongLink::firstMessageAfterEveryReconnect()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    auto* encoder = new BracketEncoder(&link);
    link.setEncodeHelper(encoder);
    link.setFirstMsg("FIRST");
    link.setReconnectCountdown(1, 10);
    SignalLog log(&link);
    // The answer is written per connection, so a link that skipped the handshake after a loss
    // would not produce the expected bytes.
    connect(&peer, &KxSim_TcpHarness::newConnection, this, [](KxSim_TcpConnection* c) { c->write("OK\n"); });
    link.start("127.0.0.1", linkPort(peer.port()));

    for (int n = 1; n <= 3; ++n) {
        QTRY_COMPARE(peer.connectionCount(), n);
        // Handshake in clear first, then the encoded first message.
        QTRY_COMPARE(peer.connection(n - 1)->received(), QByteArray("KEY\n[FIRST]"));
        QTRY_VERIFY(link.isConnected());
        // onLoopStart runs once per connection, not once per thread, so the count follows n.
        QCOMPARE(link.loopStarts(), n);
        if (n < 3)
            peer.connection(n - 1)->close();
    }
    QCOMPARE(log.events, QStringList({"state 1", "state 0", "timer 1", "reconnect", "state 1", "state 0",
                                      "timer 1", "reconnect", "state 1"}));
    // A loss followed by a reconnect is not an end: onLoopEnd has not run, although two
    // connections were closed.
    QCOMPARE(link.loopEnds(), 0);
}

void TestLongLink::handshakeGatesProcessData_data()
{
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::newRow("answer and frames in one write")
        << 0 << QByteArray("OK\nA\nB\n") << QList<QByteArray>{"A", "B"};
    QTest::newRow("byte by byte") << 1 << QByteArray("OK\nA\nB\n") << QList<QByteArray>{"A", "B"};
    // With "END\n" appended, pieces of two bytes arrive as "OK", "\nA", "\nE", "ND", "\n". The
    // first must be kept as an incomplete answer, and the "A" that comes with the answer's newline
    // must still reach processData.
    QTest::newRow("answer cut in the middle") << 2 << QByteArray("OK\nA\n") << QList<QByteArray>{"A"};
    QTest::newRow("bytes before the answer are the encoder's")
        << 0 << QByteArray("junk OK\nA\n") << QList<QByteArray>{"A"};
}

void TestLongLink::handshakeGatesProcessData()
{
    QFETCH(int, pieceSize);
    QFETCH(QByteArray, sent);
    QFETCH(QList<QByteArray>, frames);

    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    peer.setFragmentation(pieceSize, 2);
    // The closing frame marks the end of the stream: once it is recorded, everything sent before
    // it has been through the link, so a surplus or missing frame is noticed.
    peer.setGreeting(sent + "END\n");
    LineLink link;
    link.setEncodeHelper(new BracketEncoder(&link));
    link.start("127.0.0.1", linkPort(peer.port()));
    frames << "END";
    QTRY_COMPARE(link.frames(), frames);
}

void TestLongLink::framesAcrossReads_data()
{
    // Each piece reaches the link in a read of its own.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::newRow("many frames in one read")
        << QList<QByteArray>{"a\nbb\nccc\n"} << QList<QByteArray>{"a", "bb", "ccc"};
    QTest::newRow("frame split in three")
        << QList<QByteArray>{"hel", "lo", "\nworld\n"} << QList<QByteArray>{"hello", "world"};
    // The second read completes two frames at once, "abcdef" and "gh", and leaves "ij" waiting for
    // the newline in the third.
    QTest::newRow("frame end in the next read")
        << QList<QByteArray>{"abcdef", "\ngh\nij", "\n"} << QList<QByteArray>{"abcdef", "gh", "ij"};
    QTest::newRow("empty frames kept") << QList<QByteArray>{"\n", "\nx\n"} << QList<QByteArray>{"", "", "x"};
}

void TestLongLink::framesAcrossReads()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<QByteArray>, frames);

    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    QVERIFY(connectLink(link, peer));
    for (int i = 0; i < pieces.size(); ++i) {
        peer.connection(0)->write(pieces.at(i));
        // Waiting for the call before writing the next piece stops TCP from joining pieces into
        // one read. After piece 0 the count must be 1, after piece 1 it must be 2.
        QTRY_COMPARE(link.calls(), i + 1);
    }
    QCOMPARE(link.frames(), frames);
}

// A link that is not ready for data leaves the bytes in the socket while its
// requests still go out; once ready, it gets every byte in order.
void TestLongLink::heldReadingKeepsTheBytes()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    QVERIFY(connectLink(link, peer));
    link.setReady(false);
    peer.connection(0)->write("one\ntwo\n");
    peer.connection(0)->write("three\n");
    link.sendRequest("PING");
    // The arrival of the request proves that the loop kept turning after the hold, so the zero
    // call count checked next is not just a matter of being early.
    QTRY_COMPARE(peer.connection(0)->received(), QByteArray("PING"));
    QCOMPARE(link.calls(), 0);
    QVERIFY(link.isConnected());
    // The peer writes nothing more after this, so the link has to pick up the waiting bytes
    // without new traffic to prompt it.
    link.setReady(true);
    QTRY_COMPARE(link.frames(), (QList<QByteArray>{"one", "two", "three"}));
}

void TestLongLink::stopFromInsideProcessData()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    // All three lines go out together, so "B" may already be in the buffer when "STOP" is handled;
    // it must not become a frame even then.
    peer.setGreeting("A\nSTOP\nB\n");
    LineLink link;
    link.setReconnectCountdown(1, 1);
    SignalLog log(&link);
    link.start("127.0.0.1", linkPort(peer.port()));
    QTRY_VERIFY(link.isFinished());
    QCOMPARE(link.frames(), QList<QByteArray>({"A", "STOP"}));
    QCOMPARE(link.loopEnds(), 1);
    QVERIFY(!link.isConnected());
    QTRY_COMPARE(log.events, QStringList({"state 1", "state 0", "finished"}));
    // Reconnection was on, yet a stop ends the loop for good.
    QTRY_COMPARE(peer.openConnectionCount(), 0);
    // connectionCount() keeps counting closed connections, unlike openConnectionCount(), so 1 here
    // means that no second connect was made.
    QCOMPARE(peer.connectionCount(), 1);
}

// The same ending as a stop from inside the callback, but requested from another thread. Since the
// test goes on to poll isFinished(), it does not rely on stop() waiting for the thread.
void TestLongLink::stopFromGuiThread()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    SignalLog log(&link);
    QVERIFY(connectLink(link, peer));
    link.stop();
    QTRY_VERIFY(link.isFinished());
    QCOMPARE(link.loopEnds(), 1);
    QTRY_COMPARE(log.events, QStringList({"state 1", "state 0", "finished"}));
    QTRY_COMPARE(peer.openConnectionCount(), 0);
}

void TestLongLink::deleteDoesNotFreeze_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("right after start") << "start";
    QTest::newRow("connect pending") << "pending";
    QTest::newRow("during the countdown") << "countdown";
    QTest::newRow("connected") << "connected";
}

// Deletes the link in four states of its thread. The destructor waits for the thread, so the time
// measured is how long the loop takes to notice the stop in that state.
void TestLongLink::deleteDoesNotFreeze()
{
    QFETCH(QString, when);
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    StalledPort stalled;
    auto* link = new LineLink;
    // A countdown of 1000 steps is far from over when the link is deleted, so the delete has to
    // interrupt it, not outlast it.
    link->setReconnectCountdown(1000, 1000);
    if (when == "pending") {
        link->start("127.0.0.1", linkPort(stalled.port));
        // Gives the thread time to get into its connect; the check after it confirms that the
        // connect has not completed.
        QTest::qWait(50);
        QVERIFY(!link->isConnected());
    } else if (when == "countdown") {
        // The log lives only in this block, so its connections are gone before the link is
        // deleted.
        SignalLog log(link);
        peer.close();
        link->start("127.0.0.1", linkPort(peer.port()));
        QTRY_VERIFY(log.events.contains("timer 1000"));
    } else {
        // For the "start" row nothing is awaited, so the delete may come before the thread has
        // reached its loop.
        link->start("127.0.0.1", linkPort(peer.port()));
        if (when == "connected")
            QTRY_VERIFY(link->isConnected());
    }
    QElapsedTimer clock;
    clock.start();
    delete link;
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
}

// With reconnecting off, a connect that runs into the timeout ends the loop. There was no
// connection, so onLoopStart did not run, yet onLoopEnd did, and "state 0" is reported without a
// "state 1" before it.
void TestLongLink::connectTimeoutCountsAsFailure()
{
    StalledPort stalled;
    LineLink link;
    link.setNeedReconnect(false);
    link.setConnectTimeout(100);
    SignalLog log(&link);
    link.start("127.0.0.1", linkPort(stalled.port));
    QTRY_VERIFY(link.isFinished());
    QCOMPARE(link.loopStarts(), 0);
    QCOMPARE(link.loopEnds(), 1);
    QTRY_COMPARE(log.events, QStringList({"state 0", "finished"}));
}

void TestLongLink::reconnectCountdownSignals()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    // Read while the peer still listens, since the same port is needed again further down.
    const quint16 port = peer.port();
    peer.close(); // refused from now on
    LineLink link;
    link.setReconnectCountdown(3, 20);
    SignalLog log(&link);
    link.start("127.0.0.1", linkPort(port));
    QTRY_VERIFY(log.events.size() >= 9);
    // The first failed connect reports "state 0", the later ones "error". Only the first nine
    // entries are compared because the loop goes on and may have added more by now.
    QCOMPARE(log.events.mid(0, 9), QStringList({"state 0", "timer 3", "timer 2", "timer 1", "reconnect",
                                                "error", "timer 3", "timer 2", "timer 1"}));
    QVERIFY(peer.listen(port));
    QTRY_VERIFY(link.isConnected());
    QTRY_COMPARE(log.events.last(), QString("state 1"));
    // The successful attempt follows its "reconnect" directly, with no "error" between them.
    QCOMPARE(log.events.at(log.events.size() - 2), QString("reconnect"));
    // Further failures do not repeat the state: it is reported on a change, and the link was
    // already down.
    QCOMPARE(log.events.count("state 0"), 1);
    QCOMPARE(link.loopStarts(), 1);
}

void TestLongLink::reconnectAttemptsAreBounded_data()
{
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("failuresBeforeReturn"); // -1: the peer stays away
    QTest::addColumn<QStringList>("events");
    const QStringList lost{"state 1", "state 0", "timer 2", "timer 1", "reconnect"};
    const QStringList failed{"error", "timer 2", "timer 1", "reconnect"};
    QTest::newRow("one attempt") << 1 << -1 << lost + QStringList{"error", "finished"};
    // The first list already contains attempt one. Each further block is the error of the previous
    // attempt plus the countdown and start of the next, so two blocks make three attempts, and the
    // last error ends the loop.
    QTest::newRow("three attempts") << 3 << -1 << lost + failed + failed + QStringList{"error", "finished"};
    QTest::newRow("the peer returns at the last attempt")
        << 3 << 2 << lost + failed + failed + QStringList{"state 1"};
}

// The peer goes away after a connection: the link tries the allowed number of
// times and ends; a connection before that keeps it going.
void TestLongLink::reconnectAttemptsAreBounded()
{
    QFETCH(int, attempts);
    QFETCH(int, failuresBeforeReturn);
    QFETCH(QStringList, events);
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    const quint16 port = peer.port();
    LineLink link;
    link.setReconnectAttempts(attempts);
    link.setReconnectCountdown(2, 100);
    SignalLog log(&link);
    // The peer listens again as soon as the link reports the failure, well
    // within the countdown before the next attempt.
    int failures = 0;
    // The peer as context makes the lambda run on the peer's thread, where listen() has to be
    // called. With -1 the comparison cannot match, because the counter starts at 0 and only grows.
    connect(&link, &Vy_LongLinkInterface::signal_ReconnectError, &peer, [&] {
        if (++failures == failuresBeforeReturn)
            QVERIFY(peer.listen(port));
    });
    link.start("127.0.0.1", linkPort(port));
    QTRY_VERIFY(link.isConnected());
    // Listening stops before the connection is closed; in the other order the link could find the
    // port still open and get straight back in.
    peer.close();
    peer.closeAll();
    if (failuresBeforeReturn < 0)
        QTRY_VERIFY(link.isFinished());
    QTRY_COMPARE(log.events, events);
    QCOMPARE(link.isConnected(), failuresBeforeReturn >= 0);
}

// A replaced link reports no state to its old lamps, but its end still arrives.
void TestLongLink::cutStateSignalsKeepTheEnd()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    const quint16 port = peer.port();
    peer.close();
    LineLink link;
    link.setReconnectCountdown(1, 5);
    SignalLog log(&link);
    // Called after the log has connected, so it is existing connections that are cut.
    // QThread::finished must survive, as it tells the owner that the link is done.
    link.disconnectStateSignals();
    link.start("127.0.0.1", linkPort(port));
    // Leaves time for failed attempts and short countdowns, whose signals would be in the log if
    // they were still connected.
    QTest::qWait(100);
    // Changed while the loop is running: the link has to take it up and end without a call to
    // stop().
    link.setNeedReconnect(false);
    QTRY_VERIFY(link.isFinished());
    QTRY_COMPARE(log.events, QStringList{"finished"});
}

// The refused counterpart of the connect timeout: the port is closed, so the connect fails by
// itself, and the hooks and signals must come out the same.
void TestLongLink::failedConnectWithoutReconnectEndsLoop()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    const quint16 port = peer.port();
    peer.close();
    LineLink link;
    link.setNeedReconnect(false);
    SignalLog log(&link);
    link.start("127.0.0.1", linkPort(port));
    QTRY_VERIFY(link.isFinished());
    QCOMPARE(link.loopEnds(), 1);
    QCOMPARE(link.loopStarts(), 0);
    QTRY_COMPARE(log.events, QStringList({"state 0", "finished"}));
}

void TestLongLink::bufferCapDropsPeer_data()
{
    QTest::addColumn<bool>("reconnect");
    QTest::newRow("dropped and reconnected") << true;
    QTest::newRow("dropped, loop ends") << false;
}

void TestLongLink::bufferCapDropsPeer()
{
    QFETCH(bool, reconnect);
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    // The peer offers 524288 bytes, and the largest buffer allowed below is 1000 + 65536 = 66536,
    // so a link that read on without limit would fail clearly.
    const int cap = 1000;
    // One endless frame, far beyond the cap.
    peer.setGreeting(QByteArray(512 * 1024, 'x'));
    LineLink link;
    link.setMaxBufferSize(cap);
    link.setNeedReconnect(reconnect);
    link.setReconnectCountdown(1, 10);
    SignalLog log(&link);
    link.start("127.0.0.1", linkPort(peer.port()));
    QTRY_VERIFY(log.events.contains("state 0"));
    QCOMPARE(log.events.first(), QString("state 1"));
    QTRY_VERIFY(peer.connectionCount() >= 1);
    QTRY_VERIFY(!peer.connection(0)->isOpen());
    if (reconnect) {
        // At least two, not exactly two: a new connection gets the same greeting and is dropped
        // again, so the count keeps rising.
        QTRY_VERIFY(peer.connectionCount() >= 2);
    } else {
        QTRY_VERIFY(link.isFinished());
        QCOMPARE(peer.connectionCount(), 1);
    }
    // Bounded by the cap plus one read step, never by what the peer sends.
    QVERIFY2(link.largestBuffer() <= cap + 64 * 1024, qPrintable(QString::number(link.largestBuffer())));
    // The greeting contains no newline, so LineLink cuts nothing and the buffer can only grow
    // until the link gives up.
    QVERIFY(link.frames().isEmpty());
}

void TestLongLink::protocolErrorDropsConnection()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    link.setReconnectCountdown(1, 10);
    connect(&peer, &KxSim_TcpHarness::newConnection, this,
            [](KxSim_TcpConnection* c) { c->write(c->index() == 0 ? "A\nBAD\nlost\n" : "C\n"); });
    link.start("127.0.0.1", linkPort(peer.port()));
    QTRY_COMPARE(peer.connectionCount(), 2);
    // "lost" was still in the buffer when "BAD" was handled. Its absence, and "C" standing as a
    // clean frame, show that the rest is not carried into the next connection.
    QTRY_COMPARE(link.frames(), QList<QByteArray>({"A", "BAD", "C"}));
    QVERIFY(!peer.connection(0)->isOpen());
    QCOMPARE(link.protocolError(), qint16(0)); // cleared for the new connection
}

void TestLongLink::sendRequestIsEncodedAndOrdered()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    peer.setGreeting("OK\n");
    LineLink link;
    link.setEncodeHelper(new BracketEncoder(&link));
    link.setFirstMsg("FIRST");
    QVERIFY(connectLink(link, peer));
    for (int i = 1; i <= 20; ++i)
        link.sendRequest("R" + QByteArray::number(i));
    // The key goes out unencoded and before everything else, then the first message, then the
    // requests in the order of the calls, each in brackets of its own: "[R1][R2]" and so on.
    QByteArray expected("KEY\n[FIRST]");
    for (int i = 1; i <= 20; ++i)
        expected += "[R" + QByteArray::number(i) + "]";
    QTRY_COMPARE(peer.connectionCount(), 1);
    QTRY_COMPARE(peer.connection(0)->received(), expected);
}

void TestLongLink::sendRequestWithoutConnectionIsDropped()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    link.sendRequest("early"); // before start: nothing to send it on
    link.setFirstMsg("FIRST\n");
    QVERIFY(connectLink(link, peer));
    link.sendRequest("late\n");
    QTRY_COMPARE(peer.connectionCount(), 1);
    // "early" was neither queued for the later connection nor able to disturb it. Without an
    // encode helper the bytes go out as they are.
    QTRY_COMPARE(peer.connection(0)->received(), QByteArray("FIRST\nlate\n"));
}

void TestLongLink::heartbeat()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    link.setHeartSecs(1);
    link.setFirstMsg("FIRST\n");
    link.start("127.0.0.1", linkPort(peer.port()));
    // The whole received stream is compared, so this matches once exactly one heartbeat has
    // followed the first message.
    QTRY_COMPARE_WITH_TIMEOUT(peer.allReceived(), QByteArray("FIRST\n") + Vy_LongLinkInterface::HeartBeatData,
                              5000);
}

// The local exchange answers a request with several writes (the login
// answer after the handshake's, quotes after the product table): with
// Nagle's algorithm on its sockets a later write waited for the client's
// delayed acknowledgement of the earlier one.
void TestLongLink::peerWritesWithoutDelay()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    QVERIFY(connectLink(link, peer));
    // This is the peer's end of the connection; the option is checked there because it is the
    // peer's writes that must not be held back.
    KxSim_TcpConnection* accepted = peer.connection(0);
    QVERIFY(accepted);
    QCOMPARE(accepted->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

void TestLongLink::noSignalAfterDelete()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    auto* link = new LineLink;
    link->setReconnectCountdown(1, 1);
    int received = 0;
    QObject receiver;
    connect(link, &Vy_LongLinkInterface::signal_NetStateChanged, &receiver, [&] { ++received; });
    connect(link, &Vy_LongLinkInterface::signal_ReconnectTimer, &receiver, [&] { ++received; });
    connect(link, &Vy_LongLinkInterface::signal_Reconnect, &receiver, [&] { ++received; });
    connect(link, &QThread::finished, &receiver, [&] { ++received; });
    link->start("127.0.0.1", linkPort(peer.port()));
    // At least one signal has to arrive first, or the unchanged count at the end would prove
    // nothing.
    QTRY_VERIFY(received >= 1);
    // Losses and reconnects keep the loop busy while the link goes.
    peer.abortAll();
    peer.close();
    // Queued signals are delivered only when the event loop turns, and the test does not turn it
    // again before qWait(). Anything the thread emitted up to its end would therefore raise the
    // count there.
    const int before = received;
    delete link;
    QTest::qWait(100);
    QCOMPARE(received, before);
}

void TestLongLink::restartAfterFinish()
{
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    LineLink link;
    link.setFirstMsg("FIRST\n");
    QVERIFY(connectLink(link, peer));
    link.stop();
    // The old run must be over before the second start, as a QThread that is still running cannot
    // be started again.
    QTRY_VERIFY(link.isFinished());
    link.start("127.0.0.1", linkPort(peer.port()));
    QTRY_COMPARE(peer.connectionCount(), 2);
    QTRY_COMPARE(peer.connection(1)->received(), QByteArray("FIRST\n"));
    // Only the first run has ended. The second is still connected, which also shows that the
    // earlier stop does not carry over.
    QCOMPARE(link.loopEnds(), 1);
}

// The guiless main creates a QCoreApplication, which is enough for the event loop and sockets, so
// no display is needed.
QTEST_GUILESS_MAIN(TestLongLink)
#include "tst_longlink.moc"
