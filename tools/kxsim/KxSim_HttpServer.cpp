#include "tools/kxsim/KxSim_HttpServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

struct KxSim_HttpServer::Client
{
    QPointer<QTcpSocket> socket;
    QByteArray request;
    QByteArray pendingBody;
    int chunkSize = 0;
    int chunkIntervalMs = 0;
    bool answered = false;
};

namespace {
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}
} // namespace

KxSim_HttpServer::KxSim_HttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &KxSim_HttpServer::onNewConnection);
}

KxSim_HttpServer::~KxSim_HttpServer()
{
    for (Client* client : qAsConst(m_clients)) {
        if (client->socket) {
            client->socket->disconnect(this);
            client->socket->abort();
        }
        delete client;
    }
}

bool KxSim_HttpServer::listen(quint16 port)
{
    if (m_server->isListening())
        m_server->close();
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void KxSim_HttpServer::close()
{
    m_server->close();
}

QString KxSim_HttpServer::url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void KxSim_HttpServer::setReply(const QString& path, const KxSim_HttpReply& reply)
{
    m_replies.insert(path, reply);
}

void KxSim_HttpServer::setReply(const QString& path, int status, const QByteArray& body)
{
    KxSim_HttpReply reply;
    reply.status = status;
    reply.body = body;
    setReply(path, reply);
}

void KxSim_HttpServer::removeReply(const QString& path)
{
    m_replies.remove(path);
}

int KxSim_HttpServer::requestCount(const QString& path) const
{
    int count = 0;
    for (const QString& target : m_requests)
        count += QUrl(target).path() == path ? 1 : 0;
    return count;
}

int KxSim_HttpServer::openConnectionCount() const
{
    int open = 0;
    for (Client* client : m_clients)
        open += client->socket && client->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void KxSim_HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        auto* client = new Client;
        client->socket = socket;
        socket->setParent(this);
        m_clients.append(client);
        connect(socket, &QTcpSocket::readyRead, this, [this, client] { onReadyRead(client); });
        connect(socket, &QTcpSocket::disconnected, this, [this, client] { forget(client); });
    }
}

void KxSim_HttpServer::onReadyRead(Client* client)
{
    if (!client->socket || client->answered)
        return;
    client->request += client->socket->readAll();
    const int end = client->request.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    client->answered = true;
    const QList<QByteArray> line = client->request.left(client->request.indexOf("\r\n")).split(' ');
    const QString method = line.value(0);
    const QString target = line.value(1);
    m_requests.append(target);
    emit requestReceived(target);
    answer(client, method, target);
}

void KxSim_HttpServer::answer(Client* client, const QString& method, const QString& target)
{
    const QString path = QUrl(target).path();
    KxSim_HttpReply reply;
    if (m_replies.contains(target))
        reply = m_replies.value(target);
    else if (m_replies.contains(path))
        reply = m_replies.value(path);
    else
        reply = KxSim_HttpReply{404, "not found", "text/plain", 0, 0, false};
    if (reply.hang)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    client->socket->write(head);
    client->pendingBody = method == "HEAD" ? QByteArray() : reply.body;
    client->chunkSize = reply.chunkSize;
    client->chunkIntervalMs = reply.chunkIntervalMs;
    sendNextChunk(client);
}

void KxSim_HttpServer::sendNextChunk(Client* client)
{
    if (!client->socket || client->socket->state() != QAbstractSocket::ConnectedState)
        return;
    const int size = client->chunkSize > 0 ? client->chunkSize : client->pendingBody.size();
    client->socket->write(client->pendingBody.left(size));
    client->pendingBody.remove(0, size);
    client->socket->flush();
    if (client->pendingBody.isEmpty()) {
        client->socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> socket = client->socket;
    QTimer::singleShot(client->chunkIntervalMs, this, [this, client, socket] {
        if (socket && m_clients.contains(client))
            sendNextChunk(client);
    });
}

void KxSim_HttpServer::forget(Client* client)
{
    if (!m_clients.removeOne(client))
        return;
    if (client->socket)
        client->socket->deleteLater();
    delete client;
}
