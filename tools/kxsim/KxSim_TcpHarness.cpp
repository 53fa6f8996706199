/*
 * Runs a local TCP listener and the connections it accepts. Incoming bytes go from the socket into
 * a full record and a consumable buffer, then to the signals and to the harness's onData().
 * Outgoing bytes go straight to the socket or, when fragmentation is on, through a queue that a
 * single-shot timer empties piece by piece. An orderly close waits for that queue, while an abort
 * throws it away. Closed connections stay in the harness's list, so indexes and received bytes
 * remain usable.
 */
#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

KxSim_TcpConnection::KxSim_TcpConnection(QTcpSocket* socket, int index, KxSim_TcpHarness* harness)
    : QObject(harness), m_harness(harness), m_socket(socket), m_index(index)
{
    // Takes the socket over from the QTcpServer, so it is deleted together with this connection
    // object.
    socket->setParent(this);
    // An exchange answers at once: Nagle's algorithm would hold a write made
    // while an earlier one is unacknowledged (the login answer behind the
    // handshake's, a quote behind the product table) until the client's
    // delayed acknowledgement (tens of milliseconds on loopback).
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_pieceTimer.setSingleShot(true);
    connect(&m_pieceTimer, &QTimer::timeout, this, &KxSim_TcpConnection::sendNextPiece);
    connect(socket, &QTcpSocket::readyRead, this, &KxSim_TcpConnection::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, &KxSim_TcpConnection::onDisconnected);
}

KxSim_TcpConnection::~KxSim_TcpConnection() = default;

bool KxSim_TcpConnection::isOpen() const
{
    return !m_closed && m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

QVariant KxSim_TcpConnection::socketOption(QAbstractSocket::SocketOption option) const
{
    return m_socket ? m_socket->socketOption(option) : QVariant();
}

void KxSim_TcpConnection::write(const QByteArray& bytes)
{
    if (!isOpen() || bytes.isEmpty())
        return;
    const int size = pieceSize();
    // The direct way is open only while no piece is queued; otherwise these bytes would overtake
    // earlier ones still waiting.
    if (size <= 0 && m_pieces.isEmpty()) {
        m_socket->write(bytes);
        return;
    }
    // 12 bytes at piece size 5 are queued as 5, 5 and 2. If fragmentation was turned off while
    // pieces wait, the whole text joins the queue as one piece.
    const int step = size > 0 ? size : bytes.size();
    for (int pos = 0; pos < bytes.size(); pos += step)
        m_pieces.enqueue(bytes.mid(pos, step));
    // A running timer means a piece went out a moment ago; sending now would cut its interval
    // short.
    if (!m_pieceTimer.isActive())
        sendNextPiece();
}

void KxSim_TcpConnection::sendNextPiece()
{
    if (!isOpen()) {
        m_pieces.clear();
        return;
    }
    if (!m_pieces.isEmpty()) {
        m_socket->write(m_pieces.dequeue());
        // Without the flush the piece could wait in Qt's write buffer and leave together with the
        // next one.
        m_socket->flush();
    }
    if (!m_pieces.isEmpty()) {
        m_pieceTimer.start(pieceIntervalMs());
        return;
    }
    // Reached only with an empty queue, so a close() asked for earlier takes effect after the last
    // piece.
    if (m_closeWhenSent)
        m_socket->disconnectFromHost();
}

void KxSim_TcpConnection::setFragmentation(int pieceSize, int intervalMs)
{
    // -1 means the harness's setting applies; 0 is a setting of its own, whole writes even when
    // the harness fragments.
    m_pieceSize = qMax(-1, pieceSize);
    m_pieceIntervalMs = qMax(0, intervalMs);
}

int KxSim_TcpConnection::pieceSize() const
{
    return m_pieceSize >= 0 ? m_pieceSize : m_harness->m_pieceSize;
}

int KxSim_TcpConnection::pieceIntervalMs() const
{
    // The interval comes from the same place as the piece size, so the two settings are never
    // mixed.
    return m_pieceSize >= 0 ? m_pieceIntervalMs : m_harness->m_pieceIntervalMs;
}

void KxSim_TcpConnection::close()
{
    if (!isOpen())
        return;
    if (!m_pieces.isEmpty()) {
        m_closeWhenSent = true;
        return;
    }
    m_socket->disconnectFromHost();
}

void KxSim_TcpConnection::abort()
{
    m_pieces.clear();
    m_pieceTimer.stop();
    if (m_socket && !m_closed)
        m_socket->abort();
    // Covers a socket that is gone or emits no signal on abort. If disconnected() already ran
    // this, the m_closed flag makes the second call return.
    onDisconnected();
}

void KxSim_TcpConnection::onReadyRead()
{
    if (!m_socket)
        return;
    const QByteArray chunk = m_socket->readAll();
    if (chunk.isEmpty())
        return;
    // Both copies are filled before the signals, so a slot or onData() already finds the chunk in
    // received() and buffer().
    m_received.append(chunk);
    m_buffer.append(chunk);
    emit dataReceived(chunk);
    emit m_harness->dataReceived(this, chunk);
    m_harness->onData(this);
}

void KxSim_TcpConnection::onDisconnected()
{
    if (m_closed)
        return;
    // Set before the signals go out: slots then see isOpen() as false, and a nested call returns
    // at once.
    m_closed = true;
    m_pieces.clear();
    m_pieceTimer.stop();
    emit closed();
    emit m_harness->connectionClosed(this);
}

KxSim_TcpHarness::KxSim_TcpHarness(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &KxSim_TcpHarness::onNewConnection);
}

KxSim_TcpHarness::~KxSim_TcpHarness()
{
    // Sockets go before the connection objects' signals could reach a
    // half-destroyed harness.
    for (KxSim_TcpConnection* c : qAsConst(m_connections))
        c->disconnect(this);
    m_server->close();
}

bool KxSim_TcpHarness::listen(quint16 port)
{
    // QTcpServer refuses to listen while it already listens, so an earlier listener is closed
    // first.
    if (m_server->isListening())
        m_server->close();
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void KxSim_TcpHarness::close()
{
    m_server->close();
}

bool KxSim_TcpHarness::isListening() const
{
    return m_server->isListening();
}

void KxSim_TcpHarness::setFragmentation(int pieceSize, int intervalMs)
{
    m_pieceSize = qMax(0, pieceSize);
    m_pieceIntervalMs = qMax(0, intervalMs);
}

KxSim_TcpConnection* KxSim_TcpHarness::connection(int index) const
{
    return index >= 0 && index < m_connections.size() ? m_connections.at(index) : nullptr;
}

KxSim_TcpConnection* KxSim_TcpHarness::lastConnection() const
{
    return m_connections.isEmpty() ? nullptr : m_connections.last();
}

int KxSim_TcpHarness::openConnectionCount() const
{
    int open = 0;
    for (KxSim_TcpConnection* c : m_connections)
        open += c->isOpen() ? 1 : 0;
    return open;
}

QByteArray KxSim_TcpHarness::allReceived() const
{
    QByteArray all;
    for (KxSim_TcpConnection* c : m_connections)
        all += c->received();
    return all;
}

void KxSim_TcpHarness::sendToAll(const QByteArray& bytes)
{
    for (KxSim_TcpConnection* c : qAsConst(m_connections))
        c->write(bytes);
}

void KxSim_TcpHarness::closeAll()
{
    for (KxSim_TcpConnection* c : qAsConst(m_connections))
        c->close();
}

void KxSim_TcpHarness::abortAll()
{
    for (KxSim_TcpConnection* c : qAsConst(m_connections))
        c->abort();
}

void KxSim_TcpHarness::onConnection(KxSim_TcpConnection*) {}

void KxSim_TcpHarness::onData(KxSim_TcpConnection*) {}

void KxSim_TcpHarness::onNewConnection()
{
    // One newConnection signal may stand for several waiting connections, so the loop runs until
    // none is left.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The list size before the append becomes the index, which is what lets connection(index)
        // find it, as entries are not removed.
        auto* c = new KxSim_TcpConnection(socket, m_connections.size(), this);
        m_connections.append(c);
        if (!m_greeting.isEmpty())
            c->write(m_greeting);
        emit newConnection(c);
        if (m_closeOnAccept) {
            // close() rather than abort(), so a greeting cut into pieces still goes out
            // completely. onConnection() is skipped for such a connection.
            c->close();
            continue;
        }
        onConnection(c);
        // Bytes that came with the connection.
        if (socket->bytesAvailable() > 0)
            c->onReadyRead();
    }
}
