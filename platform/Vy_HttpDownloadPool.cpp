/*
 * Numbers downloads from 1, lists those still open and gives them one shared network manager. A
 * download's own end and a stop both pass through release().
 */
#include "platform/Vy_HttpDownloadPool.h"

#include "platform/Vy_HttpDownload.h"

#include <QNetworkAccessManager>

Vy_HttpDownloadPool::Vy_HttpDownloadPool(QObject* parent) : QObject(parent) {}

Vy_HttpDownloadPool::~Vy_HttpDownloadPool()
{
    setAllExitFlag();
}

Vy_HttpDownload* Vy_HttpDownloadPool::newHttp()
{
    auto* download = new Vy_HttpDownload(m_nextId++, this);
    m_downloads.append(download);
    return download;
}

void Vy_HttpDownloadPool::setExitFlag(Vy_HttpDownload* download)
{
    // Compared by pointer value, so a pointer no longer listed is never dereferenced.
    if (!download || !m_downloads.contains(download))
        return;
    download->cancel();
    release(download);
}

void Vy_HttpDownloadPool::setAllExitFlag()
{
    // A copy, because release() removes entries from m_downloads during the loop.
    const QList<Vy_HttpDownload*> downloads = m_downloads;
    for (Vy_HttpDownload* download : downloads)
        setExitFlag(download);
}

void Vy_HttpDownloadPool::setTransferTimeout(int ms)
{
    m_transferTimeoutMs = qMax(1, ms);
}

QNetworkAccessManager* Vy_HttpDownloadPool::manager()
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    return m_manager;
}

void Vy_HttpDownloadPool::release(Vy_HttpDownload* download)
{
    m_downloads.removeOne(download);
    // Deferred, as this can run inside the download's own posted call.
    download->deleteLater();
}
