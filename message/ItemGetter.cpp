// A category's downloader. Pages and contents go through the platform's
// download pool, which writes under a temporary name and reports every
// download exactly once, later, on this thread; the getter routes each report
// by the download's id.
#include "message/ItemGetter.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QtMath>

#include "message/KxMessageForm.h"
#include "message/KxMessageListPage.h"
#include "message/KxMessageNotifyHelper.h"
#include "message/KxMessageNotifyWidget.h"
#include "message/KxMessageWidget.h"
#include "platform/KxText.h"
#include "platform/Vy_HttpDownload.h"
#include "platform/Vy_HttpDownloadPool.h"

namespace {

QString cacheFolder()
{
    return qApp->property("DIRBASE").toString() + QStringLiteral("message/");
}

} // namespace

bool verifyFileMd5(const QString& path, const QString& md5)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == md5;
}

bool readMessageContent(const QString& path, QString* text)
{
    return KxText::readGbkFile(path, text);
}

ItemGetter::ItemGetter(tSettingPtr setting, KxMessageForm* form)
    : m_setting(std::move(setting)), m_form(form), m_pool(std::make_unique<Vy_HttpDownloadPool>())
{
    m_pool->setTransferTimeout(DefaultTimeoutMs);
}

ItemGetter::~ItemGetter()
{
    m_items.clear();
    // The pool stops its downloads without reporting them.
    m_pool.reset();
}

void ItemGetter::setTransferTimeout(int ms)
{
    m_pool->setTransferTimeout(ms);
}

QString ItemGetter::listFile(bool front) const
{
    return cacheFolder() + m_setting->name +
           (front ? QStringLiteral("front.html") : QStringLiteral("item.html"));
}

QString ItemGetter::contentFile(int id) const
{
    return cacheFolder() + m_setting->name + QString::number(id);
}

QString ItemGetter::listUrl(bool front) const
{
    QString url = m_setting->url + QStringLiteral("query.php?count=") + QString::number(PageSize);
    if (!front && !m_items.isEmpty())
        url += QStringLiteral("&lt=") + QString::number(m_items.firstKey());
    return url;
}

bool ItemGetter::requestList(bool front)
{
    if (isRequesting(front) || (!front && m_isEnd))
        return false;
    startList(front, front || m_items.isEmpty() ? 0 : m_items.firstKey());
    return true;
}

int ItemGetter::startList(bool front, int lessThan)
{
    QString url = m_setting->url + QStringLiteral("query.php?count=") + QString::number(PageSize);
    if (lessThan != 0)
        url += QStringLiteral("&lt=") + QString::number(lessThan);
    Vy_HttpDownload* download = m_pool->newHttp();
    download->startGetFile(url, m_setting->port, listFile(front), 0);
    connect(download, &Vy_HttpDownload::done, this, &ItemGetter::slot_HttpDone);
    (front ? m_frontRequestId : m_listRequestId) = download->id();
    if (front)
        m_frontIsGap = lessThan != 0;
    return download->id();
}

void ItemGetter::requestFrontWhenFree()
{
    if (!requestList(true))
        m_frontPending = true;
}

void ItemGetter::slot_HttpDone(int id, bool error, QString)
{
    if (id == m_listRequestId) {
        parseList(!error, false, false);
        m_listRequestId = -1;
    } else if (id == m_frontRequestId) {
        const int below = parseList(!error, true, m_frontIsGap);
        m_frontRequestId = -1;
        m_frontIsGap = false;
        if (below != 0) {
            startList(true, below);
        } else if (m_frontPending) {
            m_frontPending = false;
            requestList(true);
        }
    } else if (m_downloads.contains(id)) {
        contentDone(id, !error);
    }
}

int ItemGetter::parseList(bool ok, bool front, bool gapPage)
{
    QList<KxMessageListEntry> entries;
    if (ok) {
        QFile file(listFile(front));
        ok = file.open(QIODevice::ReadOnly) && KxMessageListPage::read(file.readAll(), &entries);
    }
    if (!ok) {
        emit signal_GetListDone(false);
        return 0;
    }

    const bool heldBefore = !m_items.isEmpty();
    bool reachedHeld = false;
    int count = 0;
    int lowest = 0;
    QList<int> fresh;
    QSet<int> freshSet;
    for (const KxMessageListEntry& entry : qAsConst(entries)) {
        const int id = entry.id;
        lowest = count == 0 ? id : qMin(lowest, id);
        ++count;
        KxMessageItemPtr record = m_items.value(id);
        if (record) {
            if (!freshSet.contains(id))
                reachedHeld = true;
            // New content on the server: what is cached no longer counts. A
            // running download is checked against the new sum when it ends.
            if (record->md5 != entry.md5 && record->status != KxMessageItemData::Downloading)
                record->status = KxMessageItemData::NotFetched;
        } else {
            record = KxMessageItemPtr::create();
            record->id = id;
            record->panel = m_setting->panel;
            record->localFile = contentFile(id);
            m_items.insert(id, record);
            fresh.append(id);
            freshSet.insert(id);
        }
        record->dt = entry.dt;
        record->url = entry.url;
        record->md5 = entry.md5;
        record->title = entry.title;
        record->shortmsg = entry.shortmsg;
    }

    if (front && !gapPage) {
        if (!fresh.isEmpty())
            emit signal_frontItemGetted(fresh);
    } else {
        if (!front && fresh.size() < PageSize)
            m_isEnd = true;
        if (!fresh.isEmpty())
            emit signal_newItemGetted(fresh);
    }
    emit signal_GetListDone(true);

    const bool mayHaveGap = front && heldBefore && !reachedHeld && count >= PageSize && lowest > 0;
    return mayHaveGap ? lowest : 0;
}

int ItemGetter::fetchContent(int id)
{
    const KxMessageItemPtr record = item(id);
    if (!record)
        return 0;
    if (record->status == KxMessageItemData::Downloading || record->status == KxMessageItemData::Ready)
        return record->status;
    if (verifyFileMd5(record->localFile, record->md5)) {
        record->status = KxMessageItemData::Ready;
        return record->status;
    }
    Vy_HttpDownload* download = m_pool->newHttp();
    download->startGetFile(record->url, m_setting->port, record->localFile, 0);
    connect(download, &Vy_HttpDownload::done, this, &ItemGetter::slot_HttpDone);
    m_downloads.insert(download->id(), Download{id, download});
    record->status = KxMessageItemData::Downloading;
    return record->status;
}

void ItemGetter::contentDone(int downloadId, bool ok)
{
    const Download entry = m_downloads.take(downloadId);
    const KxMessageItemPtr record = item(entry.messageId);
    if (!record)
        return;
    record->status = ok && verifyFileMd5(record->localFile, record->md5) ? KxMessageItemData::Ready
                                                                         : KxMessageItemData::Failed;
    const bool ready = record->status == KxMessageItemData::Ready;
    if (m_form) {
        m_form->updateContent(KxMessageItemPtr());
        if (KxMessageNotifyWidget* window = m_form->notifyHelper()->window())
            window->updateContent(KxMessageItemPtr());
    }
    emit signal_GetFileDone(entry.messageId, ready);
}

void ItemGetter::cancelDownloadOf(int messageId)
{
    for (auto it = m_downloads.begin(); it != m_downloads.end();) {
        if (it->messageId == messageId) {
            m_pool->setExitFlag(it->download.data());
            it = m_downloads.erase(it);
        } else {
            ++it;
        }
    }
}

void ItemGetter::updateItem(const QMap<QString, QVariant>& data)
{
    const double number = data.value(QStringLiteral("id")).toDouble();
    if (!qIsFinite(number) || number < double(INT_MIN) || number > double(INT_MAX))
        return;
    const int id = int(number);
    const KxMessageItemPtr record = item(id);
    if (!record)
        return;
    // The running download would write the old content into the same file as
    // the next one: it ends here, without a report.
    if (record->status == KxMessageItemData::Downloading)
        cancelDownloadOf(id);
    record->md5 = data.value(QStringLiteral("md5")).toString();
    record->shortmsg = data.value(QStringLiteral("shortmsg")).toString();
    record->title = data.value(QStringLiteral("title")).toString();
    record->status = KxMessageItemData::NotFetched;
    if (m_form && m_form->currentItem() == record) {
        fetchContent(id);
        m_form->updateContent(record);
    }
}

void ItemGetter::removeItem(int id)
{
    const KxMessageItemPtr record = m_items.take(id);
    if (record && record->row)
        record->row->deleteLater();
}
