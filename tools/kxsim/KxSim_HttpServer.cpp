/*
 * Reads one HTTP request per connection from the bytes the TCP harness buffers, chooses a reply
 * and writes it. onData() returns early until the head and the announced body are complete; then
 * it records the target, emits the signal and hands the request to answer(), which picks the reply
 * that respond() sends. Fixed replies sit in a table filled by setReply() and serveUpdate() and
 * win over the responders.
 */
#include "tools/kxsim/KxSim_HttpServer.h"

#include <QCryptographicHash>
#include <QUrl>

#include "platform/KxText.h"

namespace {
QByteArray reasonPhrase(int status)
{
    // A code without a phrase of its own still gives a complete status line: 418 goes out as "418
    // Status".
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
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
    // The path is filled in last, so a sequence such as %20 inside it is not taken for a
    // placeholder.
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
    // A given sum is served as it stands, so a test can offer one that does not match the
    // installer.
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
    // The port is fixed into the text here; after listening on another port the offer has to be
    // served again.
    ini += QStringLiteral("port=") + QString::number(port()) + QStringLiteral("\r\n");
    ini += QStringLiteral("md5=") + md5 + QStringLiteral("\r\n");
    KxSim_HttpReply descriptor;
    descriptor.body = KxText::toGbk(ini);
    descriptor.contentType = "text/plain";
    setReply(updateDescriptorPath(), descriptor);
    // A name without a leading slash stays in the descriptor but gets no reply entry here.
    if (offer.filename.startsWith(QLatin1Char('/')))
        setReply(offer.filename, 200, offer.installer);
}

int KxSim_HttpServer::requestCount(const QString& path) const
{
    int count = 0;
    // The query is ignored: "/a?x=1" and "/a?x=2" both count for "/a".
    for (const QString& target : m_requests)
        count += QUrl(target).path() == path ? 1 : 0;
    return count;
}

void KxSim_HttpServer::onData(KxSim_TcpConnection* connection)
{
    // Bytes that follow the first request on a connection are ignored.
    if (m_answered.contains(connection->index()))
        return;
    QByteArray& buffer = connection->buffer();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> line = lines.value(0).trimmed().split(' ');
    KxSim_HttpRequest request;
    request.method = QString::fromLatin1(line.value(0));
    request.target = QString::fromLatin1(line.value(1));
    qint64 length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray header = lines.at(i).trimmed();
        const int colon = header.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = header.left(colon).trimmed().toLower();
        const QByteArray value = header.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            // -1 marks an unreadable or negative length as refused; without the header the length
            // stays 0 and no body is awaited.
            length = value.toLongLong(&ok);
            if (!ok || length < 0)
                length = -1;
        } else if (name == "content-type") {
            request.contentType = value;
        }
    }
    constexpr qint64 kMaxBody = 64 * 1024;
    // Decided from the head alone, so a request announcing 100000 bytes gets its 413 without
    // waiting for them.
    const bool refused = length < 0 || length > kMaxBody;
    // The 4 is the blank line's CR LF CR LF: with headEnd 50 and length 10 the request is complete
    // at 64 bytes.
    if (!refused && buffer.size() < headEnd + 4 + length)
        return; // the body is still coming
    if (!refused)
        request.body = buffer.mid(headEnd + 4, int(length));
    // Marked before the signal goes out, so a slot that runs an event loop cannot cause a second
    // request to be read here.
    m_answered.insert(connection->index());
    buffer.clear();
    m_requests.append(request.target);
    emit requestReceived(request.target);
    if (refused)
        respond(connection, request.method,
                KxSim_HttpReply{413, "request body refused", "text/plain", 0, 0, false, {}});
    else
        answer(connection, request);
}

void KxSim_HttpServer::answer(KxSim_TcpConnection* connection, const KxSim_HttpRequest& request)
{
    const QString& target = request.target;
    const QString path = QUrl(target).path();
    KxSim_HttpReply reply;
    // The whole target is tried first, so a reply stored under "/a?x=1" wins over one stored under
    // "/a".
    if (m_replies.contains(target))
        reply = m_replies.value(target);
    else if (m_replies.contains(path))
        reply = m_replies.value(path);
    else if ((!m_requestResponder || !m_requestResponder(request, &reply)) &&
             (!m_responder || !m_responder(target, &reply)))
        reply = KxSim_HttpReply{404, "not found", "text/plain", 0, 0, false, {}};
    respond(connection, request.method, reply);
}

void KxSim_HttpServer::respond(KxSim_TcpConnection* connection, const QString& method,
                               const KxSim_HttpReply& reply)
{
    if (reply.hang)
        return;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    // HEAD gets the length of the body it does not receive.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const QByteArray& header : reply.headers)
        head += header + "\r\n";
    head += "Connection: close\r\n\r\n";
    connection->write(head);
    if (method != QLatin1String("HEAD")) {
        // Set after the head is written, since the slow streaming is meant for the body.
        connection->setFragmentation(reply.chunkSize, reply.chunkIntervalMs);
        connection->write(reply.body);
    }
    connection->close();
}
