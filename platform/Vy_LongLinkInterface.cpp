/*
 * Runs one TCP connection after another on a thread of its own. run() builds a Vy_LongLinkLoop on
 * its stack and publishes it in m_loop; stop() and sendRequest() leave a flag or a list entry and
 * post a wake to that loop. Inside it, connects, bytes, timers and wakes arrive as events of one
 * event loop. A connection that fails goes through lost(), which chooses between a countdown and
 * the end; a stop goes through finish(). Apart from the encoder pointer, which is set before
 * start(), state shared between threads sits behind m_mutex or in atomics.
 */
#include "platform/Vy_LongLinkInterface.h"

#include "platform/Vy_EncodeHelper.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lcLink, "quillon.net.link", QtInfoMsg)

// Read size per step: Qt's own socket buffer is capped to it as well, so the
// only place received bytes pile up is the link's buffer, which is capped.
constexpr qint64 ReadChunk = 64 * 1024;
// While a link holds its reading, it asks again this often.
constexpr int kHoldRetryMs = 1;
} // namespace

const QByteArray Vy_LongLinkInterface::HeartBeatData("\r\n");

// The connection loop. Created on the stack of run(), so it, its socket and
// its timers live on the link's thread; nothing here is touched from another
// thread except through events posted to it.
class Vy_LongLinkLoop : public QObject
{
public:
    explicit Vy_LongLinkLoop(Vy_LongLinkInterface* link) : m_link(link)
    {
        m_socket.setReadBufferSize(ReadChunk);
        m_connectTimer.setSingleShot(true);
        QObject::connect(&m_socket, &QTcpSocket::connected, this, [this] { onConnected(); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        // One ending can raise both this signal and errorOccurred; lost() acts on whichever comes
        // first and ignores the other.
        QObject::connect(&m_socket, &QTcpSocket::disconnected, this, [this] { lost("closed by peer"); });
        QObject::connect(&m_socket, &QAbstractSocket::errorOccurred, this,
                         [this](QAbstractSocket::SocketError) { lost(m_socket.errorString()); });
        QObject::connect(&m_connectTimer, &QTimer::timeout, this, [this] { lost("connect timed out"); });
        QObject::connect(&m_heartTimer, &QTimer::timeout, this, [this] { heartBeat(); });
        QObject::connect(&m_countdownTimer, &QTimer::timeout, this, [this] { countdownTick(); });
        m_holdTimer.setSingleShot(true);
        QObject::connect(&m_holdTimer, &QTimer::timeout, this, [this] { onReadyRead(); });
    }

    void exec()
    {
        attempt();
        // attempt() may already have finished the loop when a stop came early. quit() has no
        // effect before exec(), so entering it then would block for good.
        if (!m_ended)
            m_eventLoop.exec();
    }

    // Posted by stop() and sendRequest().
    void wake()
    {
        if (m_ended)
            return;
        // Stop comes before the requests: those still pending are not sent, and run() clears them.
        if (m_link->m_stopRequested.load()) {
            finish();
            return;
        }
        // Each sendRequest() posts a wake, but the first one takes the whole list; later ones may
        // find it empty.
        flushPending();
    }

    void finish()
    {
        if (m_ended)
            return;
        // Set before the socket is closed, so that nothing the abort raises can start a countdown.
        m_ended = true;
        // Stopped here because closeConnection() returns early during a countdown, when no
        // connection is active.
        m_countdownTimer.stop();
        closeConnection();
        m_eventLoop.quit();
    }

private:
    // The link's signals go out on the link object's thread, queued behind
    // what its hooks emitted before.
    template <typename... Args> void post(void (Vy_LongLinkInterface::*signal)(Args...), Args... args)
    {
        // The lambda captures the link and not the loop: it may run after run() has returned and
        // the loop is gone.
        Vy_LongLinkInterface* link = m_link;
        QMetaObject::invokeMethod(
            link, [link, signal, args...] { (link->*signal)(args...); }, Qt::QueuedConnection);
    }

    void attempt()
    {
        // Catches a stop() made before the loop was published in m_loop, for which no wake was
        // posted.
        if (m_link->m_stopRequested.load()) {
            finish();
            return;
        }
        QString host;
        quint16 port;
        {
            QMutexLocker lock(&m_link->m_mutex);
            host = m_link->m_host;
            port = m_link->m_port;
            m_link->m_pending.clear(); // requests never outlive the connection they were meant for
        }
        m_buffer.clear();
        // Set before connectToHost(), since onConnected() and lost() ignore whatever comes while
        // it is false.
        m_active = true;
        qCDebug(lcLink) << "connecting to" << host << port;
        // Started before connectToHost(), so the time for the host name lookup counts as well.
        m_connectTimer.start(qMax(1, m_link->m_connectTimeoutMs.load()));
        m_socket.connectToHost(host, port);
    }

    void onConnected()
    {
        if (!m_active)
            return;
        m_connectTimer.stop();
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        // An error flagged on the previous connection would otherwise drop this one at its first
        // bytes.
        m_link->m_protocolError.store(0);
        Vy_EncodeHelper* encoder = m_link->m_encoder;
        m_handshakeDone = (encoder == nullptr);
        {
            QMutexLocker lock(&m_link->m_mutex);
            // Drops requests queued while connecting whose wake has not run yet; they would
            // otherwise go out after this connect.
            m_link->m_pending.clear();
        }
        m_link->onLoopStart();
        // onLoopStart() may have called stop(). Leaving before the connected flag is set means no
        // state signal is posted for this connection.
        if (m_link->m_stopRequested.load()) {
            finish();
            return;
        }
        // Set before the signal is posted, so a receiver asking isConnected() does not find the
        // old value.
        m_link->m_connected.store(true);
        m_reconnecting = false;
        m_failedAttempts = 0;
        qCDebug(lcLink) << "connected";
        post(&Vy_LongLinkInterface::signal_NetStateChanged, 1);

        if (encoder) {
            const QByteArray handshake = encoder->handshakeData();
            if (!handshake.isEmpty())
                m_socket.write(handshake);
        }
        QByteArray first;
        {
            QMutexLocker lock(&m_link->m_mutex);
            first = m_link->m_firstMsg;
        }
        // Written straight after the handshake, without waiting for the peer's answer to it.
        if (!first.isEmpty())
            send(first);
        const int heart = m_link->m_heartSecs.load();
        if (heart > 0)
            m_heartTimer.start(heart * 1000);
        // Bytes may have arrived together with the connect.
        if (m_socket.bytesAvailable() > 0)
            onReadyRead();
    }

    void onReadyRead()
    {
        // Tested anew each round, because feed() can close the connection or end the loop.
        while (m_active && !m_ended && m_socket.bytesAvailable() > 0) {
            // Bytes left unread stay in the socket: once its buffer is full
            // the peer waits (TCP's flow control) and nothing is lost.
            if (!m_link->readyForData()) {
                // The socket need not signal again for bytes it already holds, so the timer calls
                // back here.
                m_holdTimer.start(kHoldRetryMs);
                return;
            }
            const QByteArray chunk = m_socket.read(ReadChunk);
            if (chunk.isEmpty())
                break;
            m_buffer.append(chunk);
            feed();
        }
    }

    void feed()
    {
        if (!m_handshakeDone) {
            Vy_EncodeHelper* encoder = m_link->m_encoder;
            while (!m_handshakeDone) {
                // The size shows whether the hook made progress. With 10 bytes, a hook that takes
                // 4 and returns false is called again with 6; if it then takes nothing, the loop
                // waits for more. A hook that takes everything and returns false is called once
                // more with an empty buffer.
                const int before = m_buffer.size();
                if (encoder->processHandshakeData(m_buffer))
                    m_handshakeDone = true;
                else if (m_buffer.size() >= before)
                    break; // nothing consumed: wait for more bytes
            }
        }
        // Bytes left behind by the handshake are handled in this same pass, since no further read
        // may come to trigger it.
        if (m_handshakeDone && !m_buffer.isEmpty() && !m_link->m_stopRequested.load())
            m_link->processData(m_buffer);
        // Stop is tested before the protocol error: when a hook sets both, the loop ends and does
        // not reconnect.
        if (m_link->m_stopRequested.load()) {
            finish();
            return;
        }
        if (m_link->m_protocolError.load() != 0) {
            qCInfo(lcLink) << "protocol error" << m_link->m_protocolError.load()
                           << "- dropping the connection";
            lost("protocol error");
            return;
        }
        // Measured after the hook has consumed its part. With the default cap, 4194304 bytes left
        // over are kept and 4194305 drop the connection, so the cap must exceed the longest frame
        // a subclass waits for.
        if (m_buffer.size() > m_link->m_maxBufferSize.load()) {
            qCWarning(lcLink) << "receive buffer over" << m_link->m_maxBufferSize.load()
                              << "bytes - dropping the connection";
            lost("receive buffer full");
        }
    }

    void send(const QByteArray& message)
    {
        Vy_EncodeHelper* encoder = m_link->m_encoder;
        const QByteArray wire = encoder ? encoder->encode(message) : message;
        // An encoder can suppress a message by returning nothing.
        if (!wire.isEmpty())
            m_socket.write(wire);
    }

    void flushPending()
    {
        // The list is taken in one step and sent without the lock, so encoding does not hold up
        // callers of sendRequest().
        const QList<QByteArray> pending = m_link->takePending();
        if (pending.isEmpty())
            return;
        if (!m_link->m_connected.load()) {
            qCDebug(lcLink) << "not connected:" << pending.size() << "request(s) dropped";
            return;
        }
        for (const QByteArray& message : pending)
            send(message);
    }

    void heartBeat()
    {
        // Written directly, because send() would pass it through the encoder.
        if (m_link->m_connected.load())
            m_socket.write(Vy_LongLinkInterface::HeartBeatData);
    }

    // Ends the current connection or attempt, if any. Returns whether a
    // connection was up.
    bool closeConnection()
    {
        if (!m_active)
            return false;
        m_active = false;
        m_connectTimer.stop();
        m_heartTimer.stop();
        m_holdTimer.stop();
        // Reads and clears the flag in one step, so the state signal below is posted once per
        // connection.
        const bool wasConnected = m_link->m_connected.exchange(false);
        m_socket.abort(); // re-entrant signals find m_active false
        // Half a frame from this connection must not end up in front of the next one's bytes.
        m_buffer.clear();
        if (wasConnected)
            post(&Vy_LongLinkInterface::signal_NetStateChanged, 0);
        return wasConnected;
    }

    void lost(const QString& why)
    {
        if (!m_active || m_ended)
            return;
        qCDebug(lcLink) << "connection ended:" << why;
        const bool wasConnected = closeConnection();
        // A connection that was up has had its state signal from closeConnection(). Here the first
        // attempt reports state 0, while a failed reconnect is counted and reported as such.
        if (!wasConnected) {
            if (m_reconnecting) {
                ++m_failedAttempts;
                post(&Vy_LongLinkInterface::signal_ReconnectError);
            } else {
                post(&Vy_LongLinkInterface::signal_NetStateChanged, 0);
            }
        }
        // The first attempt is not counted: with 3 allowed and a host that never answers, the link
        // tries 4 times in all, then ends. 0 sets no limit.
        const int allowed = m_link->m_reconnectAttempts.load();
        if (m_link->m_stopRequested.load() || !m_link->m_needReconnect.load() ||
            (allowed > 0 && m_failedAttempts >= allowed)) {
            finish();
            return;
        }
        // With 5 steps of 1000 ms, 5 is posted at once, then 4, 3, 2 and 1 a second apart, and the
        // next attempt starts on the fifth tick.
        m_countdown = qMax(1, m_link->m_reconnectCount.load());
        post(&Vy_LongLinkInterface::signal_ReconnectTimer, m_countdown);
        m_countdownTimer.start(qMax(1, m_link->m_reconnectTickMs.load()));
    }

    void countdownTick()
    {
        if (m_ended)
            return;
        if (--m_countdown > 0) {
            post(&Vy_LongLinkInterface::signal_ReconnectTimer, m_countdown);
            return;
        }
        // The timer repeats, so it must stop before the attempt; a failure starts it afresh.
        m_countdownTimer.stop();
        m_reconnecting = true;
        post(&Vy_LongLinkInterface::signal_Reconnect);
        attempt();
    }

    Vy_LongLinkInterface* m_link;
    QEventLoop m_eventLoop;
    QTcpSocket m_socket;
    QTimer m_connectTimer;
    QTimer m_heartTimer;
    QTimer m_countdownTimer;
    QTimer m_holdTimer; // reading held while the link is not ready for data
    // Received bytes that neither the handshake hook nor processData() has consumed yet.
    QByteArray m_buffer;
    int m_countdown = 0;
    int m_failedAttempts = 0; // reconnect attempts in a row that failed
    bool m_active = false;    // an attempt or a connection is under way
    bool m_handshakeDone = true;
    // Tells lost() whether a failed attempt was a reconnect; set by the countdown, cleared by a
    // connect.
    bool m_reconnecting = false;
    // Never cleared: each run() builds a new loop.
    bool m_ended = false;
};

Vy_LongLinkInterface::Vy_LongLinkInterface(QObject* parent) : QThread(parent) {}

Vy_LongLinkInterface::~Vy_LongLinkInterface()
{
    stopAndWait();
}

void Vy_LongLinkInterface::start(const QString& host, short port)
{
    if (isRunning()) {
        // Joining from the link's own thread would mean waiting for itself.
        if (QThread::currentThread() == this) {
            qCWarning(lcLink) << "start() from the link's own thread ignored";
            return;
        }
        stop();
        wait();
    }
    {
        QMutexLocker lock(&m_mutex);
        m_host = host;
        // Undoes the signed form: port 40000 arrives as -25536 and becomes 40000 again.
        m_port = static_cast<quint16>(port);
        m_pending.clear();
    }
    // Cleared after the old thread is joined, as an earlier reset could hide the stop from it, and
    // before the new thread starts to read it.
    m_stopRequested.store(false);
    QThread::start();
}

void Vy_LongLinkInterface::stop()
{
    // Set before m_loop is looked at. If the loop is not published yet, no wake is posted, but
    // attempt() reads the flag when it starts.
    m_stopRequested.store(true);
    QMutexLocker lock(&m_mutex);
    // run() clears m_loop under the same lock before the loop is destroyed, so the pointer is
    // valid while the wake is posted; an undelivered wake is discarded with the loop.
    if (m_loop) {
        Vy_LongLinkLoop* loop = m_loop;
        QMetaObject::invokeMethod(
            loop, [loop] { loop->wake(); }, Qt::QueuedConnection);
    }
}

void Vy_LongLinkInterface::stopAndWait()
{
    // metaObject() is virtual: called from a subclass destructor, it still lists that subclass's
    // signals along with the inherited ones.
    const QMetaObject* meta = metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // destroyed() stays: others learn of the link's end through it.
        if (method.methodType() == QMetaMethod::Signal && method.name() != "destroyed")
            QObject::disconnect(this, method, nullptr, QMetaMethod());
    }
    stop();
    if (QThread::currentThread() != this)
        wait();
}

void Vy_LongLinkInterface::sendRequest(const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    m_pending.append(data);
    // With no loop published there is nobody to wake; the entry stays until start() or attempt()
    // clears the list.
    if (m_loop) {
        Vy_LongLinkLoop* loop = m_loop;
        QMetaObject::invokeMethod(
            loop, [loop] { loop->wake(); }, Qt::QueuedConnection);
    }
}

void Vy_LongLinkInterface::setFirstMsg(const QByteArray& msg)
{
    QMutexLocker lock(&m_mutex);
    m_firstMsg = msg;
}

void Vy_LongLinkInterface::setHeartSecs(int secs)
{
    m_heartSecs.store(secs);
}

void Vy_LongLinkInterface::setEncodeHelper(Vy_EncodeHelper* helper)
{
    if (isRunning())
        qCWarning(lcLink) << "encoder changed while the link runs";
    m_encoder = helper;
}

void Vy_LongLinkInterface::disconnectStateSignals()
{
    disconnect(this, &Vy_LongLinkInterface::signal_NetStateChanged, nullptr, nullptr);
    disconnect(this, &Vy_LongLinkInterface::signal_Reconnect, nullptr, nullptr);
    disconnect(this, &Vy_LongLinkInterface::signal_ReconnectError, nullptr, nullptr);
    disconnect(this, &Vy_LongLinkInterface::signal_ReconnectTimer, nullptr, nullptr);
}

void Vy_LongLinkInterface::setNeedReconnect(bool on)
{
    m_needReconnect.store(on);
}

void Vy_LongLinkInterface::setReconnectAttempts(int attempts)
{
    m_reconnectAttempts.store(qMax(0, attempts));
}

void Vy_LongLinkInterface::setReconnectCountdown(int count, int tickMs)
{
    m_reconnectCount.store(qMax(1, count));
    m_reconnectTickMs.store(qMax(1, tickMs));
}

void Vy_LongLinkInterface::setConnectTimeout(int ms)
{
    m_connectTimeoutMs.store(qMax(1, ms));
}

void Vy_LongLinkInterface::setMaxBufferSize(int bytes)
{
    m_maxBufferSize.store(qMax(1, bytes));
}

void Vy_LongLinkInterface::run()
{
    Vy_LongLinkLoop loop(this);
    {
        QMutexLocker lock(&m_mutex);
        // From here on stop() and sendRequest() can post to the loop; the wakes run once exec()
        // handles events.
        m_loop = &loop;
    }
    loop.exec();
    {
        QMutexLocker lock(&m_mutex);
        // Withdrawn before the loop leaves the stack, so no new wake can be aimed at it.
        m_loop = nullptr;
        m_pending.clear();
    }
    // Called with the mutex released, because it is not recursive and a hook calling stop() or
    // sendRequest() would lock it again.
    onLoopEnd();
}

bool Vy_LongLinkInterface::readyForData() const
{
    return true;
}

void Vy_LongLinkInterface::processData(QByteArray& buffer)
{
    // Left unconsumed, the bytes would grow to the receive cap and drop the connection.
    buffer.clear();
}

void Vy_LongLinkInterface::onLoopStart() {}

void Vy_LongLinkInterface::onLoopEnd() {}

QList<QByteArray> Vy_LongLinkInterface::takePending()
{
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> pending;
    // Leaves m_pending empty; a request added afterwards brings its own wake.
    pending.swap(m_pending);
    return pending;
}
