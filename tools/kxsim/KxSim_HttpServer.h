#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

// What the server answers for one path.
struct KxSim_HttpReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/octet-stream";
    // Slow streaming: the body goes out in pieces of chunkSize bytes,
    // chunkIntervalMs apart (0: all at once).
    int chunkSize = 0;
    int chunkIntervalMs = 0;
    // Read the request, never answer.
    bool hang = false;
};

// A small HTTP/1.1 server on 127.0.0.1 for tests, driven by the event loop of
// the thread that owns it. GET and HEAD; one request per connection
// ("Connection: close"); unknown paths get 404.
class KxSim_HttpServer : public QObject
{
    Q_OBJECT
public:
    explicit KxSim_HttpServer(QObject* parent = nullptr);
    ~KxSim_HttpServer() override;

    bool listen(quint16 port = 0);
    void close();
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;

    // path: the request target without its query.
    void setReply(const QString& path, const KxSim_HttpReply& reply);
    void setReply(const QString& path, int status, const QByteArray& body);
    void removeReply(const QString& path);

    // Request targets in arrival order (with their queries).
    QStringList requests() const { return m_requests; }
    int requestCount(const QString& path) const;
    // Connections still open (a hanging request keeps its own).
    int openConnectionCount() const;

signals:
    void requestReceived(const QString& target);

private:
    struct Client;
    void onNewConnection();
    void onReadyRead(Client* client);
    void answer(Client* client, const QString& method, const QString& target);
    void sendNextChunk(Client* client);
    void forget(Client* client);

    QTcpServer* m_server;
    quint16 m_port = 0;
    QHash<QString, KxSim_HttpReply> m_replies;
    QStringList m_requests;
    QList<Client*> m_clients;
};
