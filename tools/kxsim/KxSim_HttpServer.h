#pragma once

#include "tools/kxsim/KxSim_TcpHarness.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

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
    // Extra header lines ("Location: /x"), each without its line end.
    QList<QByteArray> headers;
};

// One request as the server read it.
struct KxSim_HttpRequest
{
    QString method;
    QString target; // with its query
    QByteArray contentType;
    QByteArray body; // POST: as many bytes as Content-Length named
};

// What the update server offers: its descriptor (an INI file, GBK) and the
// installer it names. Versions are texts, so that malformed ones can be
// served too.
struct KxSim_UpdateOffer
{
    QString version = QStringLiteral("31");
    QString minVersion = QStringLiteral("0");
    QString releaseNote;
    // Empty: the key is left out of the descriptor.
    QString filename = QStringLiteral("/dl/QuillonSetup.exe");
    QByteArray installer;
    // Empty: the lower-case hex MD5 of the installer.
    QString md5;
};

// A small HTTP/1.1 server on 127.0.0.1 for tests, on the TCP harness (its
// listen(), close(), port() and openConnectionCount(); a hanging request keeps
// its connection open). GET, HEAD and POST (a body of up to 64 KB); one
// request per connection ("Connection: close"); unknown paths get 404.
class KxSim_HttpServer : public KxSim_TcpHarness
{
    Q_OBJECT
public:
    explicit KxSim_HttpServer(QObject* parent = nullptr);

    // "http://127.0.0.1:<port>" + path.
    QString url(const QString& path) const;

    // path: the request target without its query.
    void setReply(const QString& path, const KxSim_HttpReply& reply);
    void setReply(const QString& path, int status, const QByteArray& body);
    void removeReply(const QString& path);
    // Answers targets that have no reply of their own (fixed replies win, so
    // a test can still make one path fail); false leaves them to the 404.
    using Responder = std::function<bool(const QString& target, KxSim_HttpReply* reply)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }
    // Answers whole requests (method and body too); asked before the target
    // responder.
    using RequestResponder = std::function<bool(const KxSim_HttpRequest& request, KxSim_HttpReply* reply)>;
    void setRequestResponder(RequestResponder responder) { m_requestResponder = std::move(responder); }

    // Serves the descriptor at the update path and the installer at the
    // offer's file name, on this server (listen first).
    void serveUpdate(const KxSim_UpdateOffer& offer);
    static QString updateDescriptorPath() { return QStringLiteral("/vorl/plugins/disp.txt"); }

    // Request targets in arrival order (with their queries).
    QStringList requests() const { return m_requests; }
    int requestCount(const QString& path) const;

signals:
    void requestReceived(const QString& target);

protected:
    void onData(KxSim_TcpConnection* connection) override;

private:
    void answer(KxSim_TcpConnection* connection, const KxSim_HttpRequest& request);
    void respond(KxSim_TcpConnection* connection, const QString& method, const KxSim_HttpReply& reply);

    QHash<QString, KxSim_HttpReply> m_replies;
    Responder m_responder;
    RequestResponder m_requestResponder;
    QStringList m_requests;
    // Connections (by index) whose request was read.
    QSet<int> m_answered;
};
