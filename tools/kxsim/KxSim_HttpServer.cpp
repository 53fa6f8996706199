#include "tools/kxsim/KxSim_HttpServer.h"

#include <QCryptographicHash>
#include <QUrl>

#include "platform/KxText.h"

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

KxSim_HttpServer::KxSim_HttpServer(QObject* parent) : KxSim_TcpHarness(parent) {}

QString KxSim_HttpServer::url(const QString& path) const
{
    return QString("http://127.0.0.1:%1%2").arg(port()).arg(path);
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

void KxSim_HttpServer::serveUpdate(const KxSim_UpdateOffer& offer)
{
    const QString md5 =
        offer.md5.isEmpty()
            ? QString::fromLatin1(QCryptographicHash::hash(offer.installer, QCryptographicHash::Md5).toHex())
            : offer.md5;
    QString ini = QStringLiteral("[update]\r\n");
    ini += QStringLiteral("version=") + offer.version + QStringLiteral("\r\n");
    ini += QStringLiteral("minversion=") + offer.minVersion + QStringLiteral("\r\n");
    ini += QStringLiteral("releasenote=") + offer.releaseNote + QStringLiteral("\r\n");
    if (!offer.filename.isEmpty())
        ini += QStringLiteral("filename=") + offer.filename + QStringLiteral("\r\n");
    ini += QStringLiteral("host=127.0.0.1\r\n");
    ini += QStringLiteral("port=") + QString::number(port()) + QStringLiteral("\r\n");
    ini += QStringLiteral("md5=") + md5 + QStringLiteral("\r\n");
    KxSim_HttpReply descriptor;
    descriptor.body = KxText::toGbk(ini);
    descriptor.contentType = "text/plain";
    setReply(updateDescriptorPath(), descriptor);
    if (offer.filename.startsWith(QLatin1Char('/')))
        setReply(offer.filename, 200, offer.installer);
}

int KxSim_HttpServer::requestCount(const QString& path) const
{
    int count = 0;
    for (const QString& target : m_requests)
        count += QUrl(target).path() == path ? 1 : 0;
    return count;
}

void KxSim_HttpServer::onData(KxSim_TcpConnection* connection)
{
    if (m_answered.contains(connection->index()))
        return;
    QByteArray& request = connection->buffer();
    if (!request.contains("\r\n\r\n"))
        return;
    m_answered.insert(connection->index());
    const QList<QByteArray> line = request.left(request.indexOf("\r\n")).split(' ');
    request.clear();
    const QString method = line.value(0);
    const QString target = line.value(1);
    m_requests.append(target);
    emit requestReceived(target);
    answer(connection, method, target);
}

void KxSim_HttpServer::answer(KxSim_TcpConnection* connection, const QString& method, const QString& target)
{
    const QString path = QUrl(target).path();
    KxSim_HttpReply reply;
    if (m_replies.contains(target))
        reply = m_replies.value(target);
    else if (m_replies.contains(path))
        reply = m_replies.value(path);
    else if (!m_responder || !m_responder(target, &reply))
        reply = KxSim_HttpReply{404, "not found", "text/plain", 0, 0, false};
    if (reply.hang)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection->write(head);
    if (method != QLatin1String("HEAD")) {
        connection->setFragmentation(reply.chunkSize, reply.chunkIntervalMs);
        connection->write(reply.body);
    }
    connection->close();
}
