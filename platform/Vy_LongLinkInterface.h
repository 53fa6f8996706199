#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

class Vy_EncodeHelper;
class Vy_LongLinkLoop;

// A long-lived TCP link: a thread of its own whose connection loop owns the
// socket, connects, sends the encoder's handshake and the first message after
// every connect, feeds received bytes to processData, keeps a heartbeat and,
// when asked, reconnects after a countdown.
//
// Threads
// - The object itself lives on the thread that created it (the GUI thread);
//   configure it there before start().
// - On the link's own thread: run() and the hooks processData(),
//   readyForData(), onLoopStart() and onLoopEnd(), the encoder's hooks, the socket and every
//   timer of the loop. A subclass keeps the state its hooks use to itself (or
//   hands it over by queued signals); signals it emits from a hook reach
//   GUI-thread receivers queued.
// - Callable from any thread: stop(), sendRequest(), isConnected(),
//   setNeedReconnect(), setProtocolError(), protocolError().
// - The four signal_ signals below are emitted on the object's own thread
//   (the GUI thread): the loop posts them there, so they keep their order with
//   the signals a subclass emits from its hooks, and a signal still on its way
//   when the link is deleted is dropped with it.
//
// Connection loop, per connection: connect (bounded by the connect time-out)
// -> onLoopStart() -> connected flag set, signal_NetStateChanged(1) ->
// handshake in clear (encoder set) -> first message (encoded) -> received
// bytes go to the encoder's processHandshakeData() until it returns true, then
// all unconsumed bytes go to processData(). A lost or failed connection gives
// signal_NetStateChanged(0) (a failed reconnect attempt signal_ReconnectError()
// instead); then, when reconnection is on, signal_ReconnectTimer(n) counts
// down n..1, signal_Reconnect() starts the next attempt; when it is off, or
// the allowed reconnect attempts have all failed, the loop ends. At the loop's
// end onLoopEnd() runs once, then finished().
//
// A subclass whose receiver falls behind holds the reading (readyForData()):
// the bytes then wait in the socket and at the peer, never in an unbounded
// queue of ours.
//
// A connection is dropped (and reconnected when reconnection is on) when a
// hook sets the protocol-error flag, or when the unconsumed bytes exceed the
// receive cap: a peer never makes the buffer grow without bound.
//
// Destruction: a subclass destructor calls stopAndWait() first, so that the
// loop is gone before the subclass's own state (and its overrides) go; the
// base destructor does the same for a plain link. Never delete a link from its
// own thread.
class Vy_LongLinkInterface : public QThread
{
    Q_OBJECT
public:
    // Sent every setHeartSecs() seconds while connected, in clear, between
    // messages: servers skip CR LF between frames (the quote server sends the
    // same bytes to us as its keep-alive).
    static const QByteArray HeartBeatData;
    static constexpr int DefaultMaxBufferSize = 4 * 1024 * 1024;
    static constexpr int DefaultConnectTimeoutMs = 10000;
    static constexpr int DefaultReconnectCount = 5;

    explicit Vy_LongLinkInterface(QObject* parent = nullptr);
    ~Vy_LongLinkInterface() override;

    // Returns at once; the loop runs on the link's thread. The port travels as
    // a signed 16-bit value and is read back as unsigned (ports above 32767
    // arrive negative). A link that still runs is stopped and joined first.
    void start(const QString& host, short port);

    // Ends the loop: at once when called inside a hook (after the hook
    // returns), otherwise as soon as the link's thread gets to it. Returns at
    // once; finished() follows.
    void stop();

    // For destructors: disconnects every receiver of the link's signals (so
    // nothing emitted while the loop winds down reaches anyone), stops the
    // loop and joins the thread. The link is mute afterwards. From the link's
    // own thread it only stops.
    void stopAndWait();

    // Queued to the link's thread and sent there, encoded when an encoder is
    // set, on the connection that is up at that moment. Without a connection
    // the bytes are dropped: callers check isConnected() first.
    void sendRequest(const QByteArray& data);

    // Sent after the handshake on every connection, reconnects included.
    void setFirstMsg(const QByteArray& msg);
    // 0 or less: no heartbeat (the default). Read at each connect.
    void setHeartSecs(int secs);
    // Not owned (usually a child of the link). Set before start(); it must
    // outlive the loop.
    void setEncodeHelper(Vy_EncodeHelper* helper);
    Vy_EncodeHelper* encodeHelper() const { return m_encoder; }
    // true (the default): a lost or failed connection is retried after the
    // countdown; false: it ends the loop.
    void setNeedReconnect(bool on);
    bool needReconnect() const { return m_needReconnect.load(); }
    // With reconnection on: the loop ends after this many reconnect attempts
    // in a row have failed (a connection that comes up starts the count
    // anew). 0 or less (the default): it retries for ever.
    void setReconnectAttempts(int attempts);

    // True from the connect until the connection is lost or dropped.
    bool isConnected() const { return m_connected.load(); }

    // Set by a hook that found the peer's bytes unusable: the link drops the
    // connection after the hook returns. Cleared at every new connection.
    void setProtocolError(qint16 code = 1) { m_protocolError.store(code); }
    qint16 protocolError() const { return m_protocolError.load(); }

    // Tuning (tests use short values). The countdown runs `count` steps of
    // `tickMs` (at least 1 step of 1 ms).
    void setReconnectCountdown(int count, int tickMs = 1000);
    void setConnectTimeout(int ms);
    // Receive cap in bytes: unconsumed bytes beyond it drop the connection.
    void setMaxBufferSize(int bytes);

    // Cuts every receiver of the four state signals below (lamps, dialogs):
    // a link being replaced reports nothing more to what showed its state.
    void disconnectStateSignals();

signals:
    void signal_NetStateChanged(int state);
    void signal_Reconnect();
    void signal_ReconnectError();
    void signal_ReconnectTimer(int count);

protected:
    // The connection loop; not to be overridden.
    void run() override;

    // Link thread: all received bytes not consumed yet, the handshake answer
    // already removed. Remove from the front what is used; the rest comes back
    // with the next bytes. The base consumes and discards everything.
    virtual void processData(QByteArray& buffer);
    // Link thread, before every read: false leaves the received bytes in the
    // socket (the peer then waits, by TCP's flow control) and asks again every
    // millisecond, while heartbeats, requests and the end of the connection
    // go on as usual. The base is always ready.
    virtual bool readyForData() const;
    // Link thread: at every connection start (first connect and each
    // reconnect), before any byte is sent or received.
    virtual void onLoopStart();
    // Link thread: once when the loop ends, before finished().
    virtual void onLoopEnd();

private:
    friend class Vy_LongLinkLoop;

    QList<QByteArray> takePending();

    Vy_EncodeHelper* m_encoder = nullptr;

    mutable QMutex m_mutex; // guards the members up to m_loop
    QString m_host;
    quint16 m_port = 0;
    QByteArray m_firstMsg;
    QList<QByteArray> m_pending;
    Vy_LongLinkLoop* m_loop = nullptr; // lives on the link's thread while run() runs

    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_needReconnect{true};
    std::atomic<qint16> m_protocolError{0};
    std::atomic<int> m_heartSecs{0};
    std::atomic<int> m_reconnectAttempts{0};
    std::atomic<int> m_reconnectCount{DefaultReconnectCount};
    std::atomic<int> m_reconnectTickMs{1000};
    std::atomic<int> m_connectTimeoutMs{DefaultConnectTimeoutMs};
    std::atomic<int> m_maxBufferSize{DefaultMaxBufferSize};
};
