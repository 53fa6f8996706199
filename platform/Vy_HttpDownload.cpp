/*
 * Streams one GET reply into a QSaveFile and reports the result through done(). startGetFile()
 * opens the file and connects the reply; onReadyRead() appends bytes as they come, and
 * onFinished() drains the rest, then commits or fails. Success and failure both end in
 * finishWith(), which posts the report and afterwards hands the object back to the pool. m_running
 * decides whether a posted report still counts: cancel() clears it, so a stopped download stays
 * silent.
 */
#include "platform/Vy_HttpDownload.h"

#include "platform/KxWebAddress.h"
#include "platform/Vy_HttpDownloadPool.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace {
Q_LOGGING_CATEGORY(lcDownload, "quillon.net.download", QtInfoMsg)
}

Vy_HttpDownload::Vy_HttpDownload(int id, Vy_HttpDownloadPool* pool) : QObject(pool), m_pool(pool), m_id(id) {}

Vy_HttpDownload::~Vy_HttpDownload()
{
    cancel();
}

void Vy_HttpDownload::startGetFile(const QString& url, unsigned short port, const QString& localPath, quint64)
{
    cancel();
    m_running = true;
    m_writeFailed = false;
    m_localPath = localPath;

    QUrl address(url);
    if (!isWebAddress(address)) {
        fail("only http and https addresses are downloaded");
        return;
    }
    const bool https = address.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (address.port() < 0 && port != 0 && !(https && port == 80))
        address.setPort(port);

    m_file = new QSaveFile(localPath, this);
    if (!m_file->open(QIODevice::WriteOnly)) {
        fail("cannot write " + localPath + ": " + m_file->errorString());
        return;
    }
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(m_pool->transferTimeout());
    m_clock.start();
    m_reply = m_pool->manager()->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Vy_HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &Vy_HttpDownload::onProgress);
    connect(m_reply, &QNetworkReply::finished, this, &Vy_HttpDownload::onFinished);
}

void Vy_HttpDownload::onReadyRead()
{
    // The reply is null after cancel() and closed after an abort, and onFinished() calls here once
    // more in either case of its ending.
    if (!m_reply || !m_file || !m_reply->isOpen())
        return;
    const QByteArray bytes = m_reply->readAll();
    if (!m_writeFailed && m_file->write(bytes) != bytes.size()) {
        // Set before abort(), which can emit finished() before it returns; onFinished() picks its
        // error text by this flag.
        m_writeFailed = true;
        m_reply->abort(); // finished() follows and reports the failure
    }
}

void Vy_HttpDownload::onProgress(qint64 received, qint64 total)
{
    if (!m_reply || received <= 0)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() >= 300))
        return; // an error page is no progress of the file
    // At least 1 ms, so a chunk within the first millisecond does not divide by zero. 500000 bytes
    // after 250 ms give 500000 * 1000 / 250 = 2000000 bytes per second.
    const qint64 ms = qMax<qint64>(1, m_clock.elapsed());
    const quint64 speed = quint64(received) * 1000 / quint64(ms);
    emit progress(quint64(received), total > 0 ? quint64(total) : 0,
                  quint32(qMin<quint64>(speed, 0xffffffffu)));
}

void Vy_HttpDownload::onFinished()
{
    if (!m_reply)
        return;
    // Takes the bytes that arrived with the end; a write error here sets m_writeFailed in time for
    // the test below.
    onReadyRead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = m_reply->error();
    const QString errorText = m_reply->errorString();
    m_reply->disconnect(this);
    m_reply->deleteLater();
    // Cleared before any fail(), so that cancel() does not abort a reply that has already ended.
    m_reply = nullptr;

    // Tested first: the abort after a failed write leaves a network error too, which would hide
    // the real cause.
    if (m_writeFailed) {
        fail("cannot write " + m_localPath + ": " + m_file->errorString());
        return;
    }
    if (error != QNetworkReply::NoError) {
        fail(errorText);
        return;
    }
    if (status < 200 || status >= 300) {
        fail(QString("server answered %1").arg(status));
        return;
    }
    if (!m_file->commit()) {
        fail("cannot write " + m_localPath + ": " + m_file->errorString());
        return;
    }
    delete m_file;
    m_file = nullptr;
    finishWith(false, m_localPath);
}

void Vy_HttpDownload::fail(const QString& why)
{
    qCDebug(lcDownload) << "download" << m_id << "failed:" << why;
    // Deletes m_file, so callers build their text from its errorString() before they call.
    cancel();
    m_running = true; // cancel() cleared it; the failure is still to be reported
    finishWith(true, why);
}

void Vy_HttpDownload::finishWith(bool error, const QString& text)
{
    // Posted: never inside startGetFile(), and dropped when the pool stops the
    // download first (the event dies with the object or finds it stopped).
    QMetaObject::invokeMethod(
        this,
        [this, error, text] {
            if (!m_running)
                return;
            // Cleared before the signal, so a slot of done() sees isRunning() false.
            m_running = false;
            // A slot may delete this object, for example along with its pool; release() is then
            // skipped.
            QPointer<Vy_HttpDownload> self(this);
            emit done(m_id, error, text);
            if (self)
                m_pool->release(this);
        },
        Qt::QueuedConnection);
}

void Vy_HttpDownload::cancel()
{
    m_running = false;
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort(), whose finished() would otherwise run onFinished() and
        // report a stopped download.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_file) {
        m_file->cancelWriting();
        delete m_file; // removes the temporary file
        m_file = nullptr;
    }
}
