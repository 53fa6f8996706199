/*
 * Turns Qt's asynchronous GET into a blocking call. getHttpResult() runs a local event loop that
 * ends when the reply finishes; the size limit, the deadline and the stop flag all act by aborting
 * the reply, which makes it finish.
 */
#include "platform/Vy_HttpInterface.h"

#include "platform/KxWebAddress.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcHttp, "quillon.net.http", QtInfoMsg)
constexpr int StopPollMs = 10;
} // namespace

Vy_HttpInterface::Vy_HttpInterface(const std::atomic<bool>* stopFlag) : m_stopFlag(stopFlag) {}

Vy_HttpInterface::~Vy_HttpInterface() = default;

void Vy_HttpInterface::setTimeout(int ms)
{
    m_timeoutMs = qMax(1, ms);
}

void Vy_HttpInterface::setMaxBodySize(qint64 bytes)
{
    m_maxBodySize = qMax<qint64>(0, bytes);
}

QByteArray Vy_HttpInterface::getHttpResult(const QString& url)
{
    // Reset first, so a refused or stopped request does not show the status of the one before.
    m_lastStatus = 0;
    const QUrl address(url);
    if (!isWebAddress(address)) {
        qCDebug(lcHttp) << "refused address" << address.toDisplayString(QUrl::RemoveQuery);
        return QByteArray();
    }
    if (stopRequested())
        return QByteArray();

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = manager.get(request);

    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // A body of exactly m_maxBodySize bytes still passes.
        if (received > m_maxBodySize) {
            tooLarge = true;
            reply->abort();
        }
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (stopRequested())
            reply->abort();
    });
    poll.start(StopPollMs);
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Started once and not extended by progress, so a slow but steady transfer is cut off too.
    deadline.start(m_timeoutMs);
    // A reply that has already finished sends no further signal to end the loop.
    if (!reply->isFinished())
        loop.exec();

    m_lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QByteArray body;
    if (reply->error() == QNetworkReply::NoError && !tooLarge && !timedOut && !stopRequested() &&
        m_lastStatus >= 200 && m_lastStatus < 300)
        body = reply->readAll();
    else
        qCDebug(lcHttp) << "request failed:" << m_lastStatus << reply->errorString();
    // The timer handlers hold this pointer, but no event loop runs between here and their
    // destruction.
    delete reply;
    return body;
}
