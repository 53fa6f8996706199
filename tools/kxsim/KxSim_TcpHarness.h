#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTimer>
#include <QVariant>

class QTcpServer;
class QTcpSocket;
class KxSim_TcpHarness;

// One accepted connection of a KxSim_TcpHarness. Lives on the harness's thread
// and stays readable after the peer is gone (received() keeps every byte).
class KxSim_TcpConnection : public QObject
{
    Q_OBJECT
public:
    KxSim_TcpConnection(QTcpSocket* socket, int index, KxSim_TcpHarness* harness);
    ~KxSim_TcpConnection() override;

    // Number of the connection in accept order, from 0.
    int index() const { return m_index; }
    // Every byte received on this connection.
    QByteArray received() const { return m_received; }
    // Received bytes a protocol server has not consumed yet; it removes from
    // the front what it used.
    QByteArray& buffer() { return m_buffer; }
    bool isOpen() const;
    // An option of the accepted socket (an invalid value once it is gone).
    QVariant socketOption(QAbstractSocket::SocketOption option) const;

    // Sends the bytes, cut into pieces when the harness fragments its writes.
    void write(const QByteArray& bytes);
    // This connection's writes cut like the harness's setFragmentation(), with
    // its own piece size and interval (pieceSize < 0: the harness's again).
    void setFragmentation(int pieceSize, int intervalMs = 5);
    // Closes after everything written has gone out.
    void close();
    // Closes at once (a reset, not an orderly close).
    void abort();

signals:
    void dataReceived(const QByteArray& chunk);
    void closed();

private:
    friend class KxSim_TcpHarness;
    void onReadyRead();
    void sendNextPiece();
    void onDisconnected();
    int pieceSize() const;
    int pieceIntervalMs() const;

    KxSim_TcpHarness* m_harness;
    QPointer<QTcpSocket> m_socket;
    int m_index;
    QByteArray m_received;
    QByteArray m_buffer;
    QQueue<QByteArray> m_pieces;
    QTimer m_pieceTimer;
    int m_pieceSize = -1;
    int m_pieceIntervalMs = 5;
    bool m_closeWhenSent = false;
    bool m_closed = false;
};

// A TCP peer on 127.0.0.1 for tests, driven by the event loop of the thread
// that owns it: accepts or refuses connections, records what it receives,
// sends (optionally fragmented), closes. Protocol servers of the local
// exchange derive from it and override onConnection()/onData().
class KxSim_TcpHarness : public QObject
{
    Q_OBJECT
public:
    explicit KxSim_TcpHarness(QObject* parent = nullptr);
    ~KxSim_TcpHarness() override;

    // Listens on 127.0.0.1 (port 0: any free port). Listening again on the
    // port of an earlier listen() works after close().
    bool listen(quint16 port = 0);
    // Stops listening: new connections are refused. Open connections stay.
    void close();
    bool isListening() const;
    // The port of the last successful listen(), kept after close().
    quint16 port() const { return m_port; }

    // Accepted connections are closed at once (after the greeting, if any).
    void setCloseOnAccept(bool on) { m_closeOnAccept = on; }
    // Sent on every accepted connection first.
    void setGreeting(const QByteArray& bytes) { m_greeting = bytes; }
    // Every write is cut into pieces of pieceSize bytes sent intervalMs apart
    // (0: whole writes), so the peer gets them in separate reads.
    void setFragmentation(int pieceSize, int intervalMs = 5);
    int fragmentSize() const { return m_pieceSize; }
    int fragmentIntervalMs() const { return m_pieceIntervalMs; }

    int connectionCount() const { return m_connections.size(); }
    KxSim_TcpConnection* connection(int index) const;
    KxSim_TcpConnection* lastConnection() const;
    int openConnectionCount() const;
    // Everything received on all connections, in accept order.
    QByteArray allReceived() const;

    void sendToAll(const QByteArray& bytes);
    void closeAll();
    void abortAll();

signals:
    void newConnection(KxSim_TcpConnection* connection);
    void dataReceived(KxSim_TcpConnection* connection, const QByteArray& chunk);
    void connectionClosed(KxSim_TcpConnection* connection);

protected:
    // Called for each accepted connection after the greeting went out.
    virtual void onConnection(KxSim_TcpConnection* connection);
    // Called after new bytes were appended to connection->buffer().
    virtual void onData(KxSim_TcpConnection* connection);

private:
    friend class KxSim_TcpConnection;
    void onNewConnection();

    QTcpServer* m_server;
    quint16 m_port = 0;
    QList<KxSim_TcpConnection*> m_connections;
    QByteArray m_greeting;
    int m_pieceSize = 0;
    int m_pieceIntervalMs = 5;
    bool m_closeOnAccept = false;
};
