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
    // The parts are joined without a separator, so DIRBASE has to end in a slash.
    return qApp->property("DIRBASE").toString() + QStringLiteral("message/");
}

} // namespace

bool verifyFileMd5(const QString& path, const QString& md5)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The hash reads the open file to its end by itself; a read error gives false, the same answer
    // as a wrong sum.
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
    m_gapRetry.setSingleShot(true);
    connect(&m_gapRetry, &QTimer::timeout, this, &ItemGetter::startNextFront);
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

// Newest and older pages have separate files because a request of each kind may run at the same
// time.
QString ItemGetter::listFile(bool front) const
{
    return cacheFolder() + m_setting->name + m_setting->fileTag() +
           (front ? QStringLiteral("front.html") : QStringLiteral("item.html"));
}

QString ItemGetter::contentFile(int id) const
{
    return cacheFolder() + m_setting->name + m_setting->fileTag() + QString::number(id);
}

QString ItemGetter::listUrl(bool front) const
{
    QString url = m_setting->url + QStringLiteral("query.php?count=") + QString::number(PageSize);
    // QMap sorts by key, so firstKey() is the lowest id: with 41 to 50 held, the older page asks
    // "&lt=41".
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

void ItemGetter::startList(bool front, int lessThan)
{
    QString url = m_setting->url + QStringLiteral("query.php?count=") + QString::number(PageSize);
    if (lessThan != 0)
        url += QStringLiteral("&lt=") + QString::number(lessThan);
    Vy_HttpDownload* download = m_pool->newHttp();
    download->startGetFile(url, m_setting->port, listFile(front), 0);
    // Connecting after the start loses no report, since the pool reports later; by then the id and
    // lessThan stored below are in place too.
    connect(download, &Vy_HttpDownload::done, this, &ItemGetter::slot_HttpDone);
    (front ? m_frontRequestId : m_listRequestId) = download->id();
    (front ? m_frontGapBelow : m_listLessThan) = lessThan;
}

void ItemGetter::requestFrontWhenFree()
{
    // A newest page is refused only while another runs. Several pushes during that time share the
    // one flag and lead to one further request.
    if (!requestList(true))
        m_frontPending = true;
}

void ItemGetter::slot_HttpDone(int id, bool error, QString)
{
    if (id == m_listRequestId) {
        const Page page = parseList(!error, false, m_listLessThan);
        if (page.below != 0) {
            // Still the same request for the panel: its end comes with the
            // page below.
            startList(false, page.below);
            return;
        }
        emit signal_GetListDone(page.ok);
        m_listRequestId = -1;
        m_listLessThan = 0;
    } else if (id == m_frontRequestId) {
        // Copied before the reset below, because frontPageEnded needs it to tell a follow-up page
        // from a newest one.
        const int gapBelow = m_frontGapBelow;
        const Page page = parseList(!error, true, gapBelow);
        emit signal_GetListDone(page.ok);
        m_frontRequestId = -1;
        m_frontGapBelow = 0;
        // Comes after the id is cleared: startNextFront does nothing while a newest-page request
        // counts as running.
        frontPageEnded(gapBelow, page);
    } else if (m_downloads.contains(id)) {
        contentDone(id, !error);
    }
}

// Closes or moves a gap. Say 50 is the highest id held and a burst brings 71 to 80: gap 71 is
// noted. The page below it brings 61 to 70, so 71 is removed and 61 takes its place, then 51,
// until a page lists a held id and no new gap is added.
void ItemGetter::frontPageEnded(int gapBelow, const Page& page)
{
    if (gapBelow != 0) {
        if (page.ok) {
            m_gaps.removeOne(gapBelow);
            m_gapFailures = 0;
        } else if (++m_gapFailures <= m_gapRetryDelays.size()) {
            // With the default delays, failures one to three wait 1000, 4000 and 16000 ms. The
            // fourth starts no timer, and the gap stays in m_gaps.
            m_gapRetry.start(m_gapRetryDelays.at(m_gapFailures - 1));
        }
    } else if (page.ok) {
        // The server answers again: gaps waiting for it are asked now.
        m_gapFailures = 0;
        // The timer is not needed now: startNextFront below asks for the first gap at once, and an
        // active timer would hold it back.
        m_gapRetry.stop();
    }
    if (page.below != 0 && !m_gaps.contains(page.below))
        m_gaps.prepend(page.below);
    startNextFront();
}

void ItemGetter::startNextFront()
{
    if (isRequesting(true))
        return;
    // A running retry delay or used-up delays hold back the gaps alone. A kept push may still go
    // out below, and its success sets m_gapFailures to 0, which frees the gaps again.
    if (!m_gaps.isEmpty() && !m_gapRetry.isActive() && m_gapFailures <= m_gapRetryDelays.size()) {
        startList(true, m_gaps.first());
        return;
    }
    if (m_frontPending) {
        m_frontPending = false;
        requestList(true);
    }
}

ItemGetter::Page ItemGetter::parseList(bool ok, bool front, int lessThan)
{
    QList<KxMessageListEntry> entries;
    if (ok) {
        QFile file(listFile(front));
        ok = file.open(QIODevice::ReadOnly) && KxMessageListPage::read(file.readAll(), &entries);
    }
    // A failed page changes no message and emits no item signal; the caller gets ok false and
    // below 0.
    if (!ok)
        return Page();

    bool reachedHeld = false;
    int count = 0;
    int lowest = 0;
    QList<int> fresh;
    QSet<int> freshSet;
    QList<KxMessageItemPtr> newContent;
    for (const KxMessageListEntry& entry : qAsConst(entries)) {
        const int id = entry.id;
        lowest = count == 0 ? id : qMin(lowest, id);
        ++count;
        KxMessageItemPtr record = m_items.value(id);
        if (record) {
            // An id listed twice in one page is already in m_items the second time. Without
            // freshSet it would pass for a message held before and hide a gap.
            if (!freshSet.contains(id)) {
                reachedHeld = true;
                // The sums are compared before the new one is stored below; afterwards they would
                // be equal.
                if (record->md5 != entry.md5 && !newContent.contains(record))
                    newContent.append(record);
            }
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

    // New content on the server: what is cached, or on its way, no longer
    // counts.
    for (const KxMessageItemPtr& record : qAsConst(newContent)) {
        cancelDownloadOf(record->id);
        // Set before the refetch, because fetchContent returns at once for a message that is still
        // Downloading. The loop runs after all entries are stored, so the refetch uses the new url
        // and md5.
        record->status = KxMessageItemData::NotFetched;
        refetchWhereShown(record);
    }

    const bool newestPage = front && lessThan == 0;
    if (newestPage) {
        if (!fresh.isEmpty())
            emit signal_frontItemGetted(fresh);
    } else {
        // Only the server's own short page ends the list: ids a newest page
        // brought meanwhile say nothing about what lies below.
        if (!front && count < PageSize)
            m_isEnd = true;
        // Emitted after m_isEnd is settled, so a slot that asks isEnd() sees the state this page
        // left.
        if (!fresh.isEmpty())
            emit signal_newItemGetted(fresh);
    }

    // A newest page sets below if it is full, met no id held before and something lower is held.
    // With 41 to 50 held, a page of 71 to 80 gives 71. On the first load the lowest id held is the
    // page's own, so below stays 0.
    Page page;
    page.ok = true;
    if (front) {
        // A full page of new ids above held ones: more may lie between.
        if (!reachedHeld && count >= PageSize && lowest > 0 && m_items.firstKey() < lowest)
            page.below = lowest;
    } else if (!m_isEnd && fresh.isEmpty()) {
        // The map has entries here: the page was full and none of its ids were new. Example: an
        // older page asked from the top lists 41 to 50, which a newest page has just brought, so
        // the request goes on below 41. If that page again brings nothing new, lessThan equals the
        // lowest id and the request ends.
        const int lowestHeld = m_items.firstKey();
        if (lowestHeld != 0 && (lessThan == 0 || lessThan > lowestHeld))
            page.below = lowestHeld;
    }
    return page;
}

int ItemGetter::fetchContent(int id)
{
    const KxMessageItemPtr record = item(id);
    if (!record)
        return 0;
    if (record->status == KxMessageItemData::Downloading)
        return record->status;
    // Also for a ready message: the file may have changed since it was
    // checked, and what it shows must be what the list names.
    if (verifyFileMd5(record->localFile, record->md5)) {
        record->status = KxMessageItemData::Ready;
        return record->status;
    }
    Vy_HttpDownload* download = m_pool->newHttp();
    download->startGetFile(record->url, m_setting->port, record->localFile, 0);
    connect(download, &Vy_HttpDownload::done, this, &ItemGetter::slot_HttpDone);
    // Keyed by the download's id, which is what slot_HttpDone receives; messageId leads back to
    // the record.
    m_downloads.insert(download->id(), Download{id, download});
    record->status = KxMessageItemData::Downloading;
    return record->status;
}

void ItemGetter::contentDone(int downloadId, bool ok)
{
    const Download entry = m_downloads.take(downloadId);
    const KxMessageItemPtr record = item(entry.messageId);
    // removeItem leaves a running download alone, so a report can come for a message that is gone.
    // It ends here without a signal.
    if (!record)
        return;
    // A completed download whose bytes do not match the listed sum counts as Failed, like one that
    // broke off.
    record->status = ok && verifyFileMd5(record->localFile, record->md5) ? KxMessageItemData::Ready
                                                                         : KxMessageItemData::Failed;
    const bool ready = record->status == KxMessageItemData::Ready;
    if (m_form) {
        // A null item makes the form look again at its current message and its status, so this
        // does not switch the pane to the message just loaded.
        m_form->updateContent(KxMessageItemPtr());
        if (KxMessageNotifyWidget* window = m_form->notifyHelper()->window())
            window->updateContent(KxMessageItemPtr());
    }
    emit signal_GetFileDone(entry.messageId, ready);
}

void ItemGetter::cancelDownloadOf(int messageId)
{
    // Searches the values, as the hash is keyed by download id. With the entry erased, a report
    // under that id would match nothing in slot_HttpDone.
    for (auto it = m_downloads.begin(); it != m_downloads.end();) {
        if (it->messageId == messageId) {
            m_pool->setExitFlag(it->download.data());
            it = m_downloads.erase(it);
        } else {
            ++it;
        }
    }
}

void ItemGetter::refetchWhereShown(const KxMessageItemPtr& record)
{
    if (!m_form)
        return;
    KxMessageNotifyWidget* window = m_form->notifyHelper()->window();
    // Records are compared, not ids: two categories may hold the same id, each with its own
    // record.
    const bool inForm = m_form->currentItem() == record;
    const bool inWindow = window && window->currentItem() == record;
    if (!inForm && !inWindow)
        return;
    // The old text must not stand for the new content while it loads.
    if (inForm)
        m_form->setWaitingState(true);
    if (inWindow)
        window->setWaitingState(true);
    fetchContent(record->id);
    // The form already shows this record, so it reloads a Ready text only because the spinner was
    // set above. If the cached file already matches, the wait ends here, otherwise in contentDone.
    if (inForm)
        m_form->updateContent(record);
    if (inWindow)
        window->updateContent(record);
}

void ItemGetter::updateItem(const QMap<QString, QVariant>& data)
{
    const double number = data.value(QStringLiteral("id")).toDouble();
    // Checked before the cast, since converting a double outside the int range is undefined: 1e10
    // is dropped, while 12.7 passes and becomes 12.
    if (!qIsFinite(number) || number < double(INT_MIN) || number > double(INT_MAX))
        return;
    const int id = int(number);
    const KxMessageItemPtr record = item(id);
    if (!record)
        return;
    // The running download would write the old content into the same file as
    // the next one: it ends here, without a report, and the view waiting for
    // it asks for the new one.
    cancelDownloadOf(id);
    // All three fields are replaced, an absent key leaving an empty string; dt and url keep their
    // values.
    record->md5 = data.value(QStringLiteral("md5")).toString();
    record->shortmsg = data.value(QStringLiteral("shortmsg")).toString();
    record->title = data.value(QStringLiteral("title")).toString();
    // If no view shows the message, nothing is downloaded now; the next fetchContent does it.
    record->status = KxMessageItemData::NotFetched;
    refetchWhereShown(record);
}

void ItemGetter::removeItem(int id)
{
    // The lowest id held also sets where the next older page starts: removing 41 from 41 to 50
    // raises its "lt" to 42.
    const KxMessageItemPtr record = m_items.take(id);
    if (record && record->row)
        record->row->deleteLater();
}
