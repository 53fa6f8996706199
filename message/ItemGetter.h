#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <memory>

#include "message/KxMessageItemData.h"
#include "message/KxMessageSetting.h"
#include "message/Missivo.h"

class KxMessageForm;
class Vy_HttpDownload;
class Vy_HttpDownloadPool;

// True when the file opens and the lower-case hex MD5 of all its bytes equals
// md5 exactly (so an upper-case md5 never matches).
MISSIVO_EXPORT bool verifyFileMd5(const QString& path, const QString& md5);

// A message content file as shown: its bytes up to the first zero byte, as
// GBK. False when the file does not open.
MISSIVO_EXPORT bool readMessageContent(const QString& path, QString* text);

// The list pages and contents of one category, downloaded over HTTP into the
// cache folder DIRBASE "message/" (DIRBASE is the application's property,
// read on every path build). Every file name starts with the category's name
// and its file tag (its place in the server list), so categories that share a
// name or a list address never read each other's files.
//
// List pages: "query.php?count=10" under the category's address, newest
// first; an older page adds "&lt=" and the lowest id held. The newest page is
// kept as <name><tag>front.html, an older one as <name><tag>item.html. One
// request of each kind runs at a time; its id is cleared only after the
// page's signals were emitted, so a same-kind request from one of their slots
// is refused. Every request ends, by the pool's transfer time-out if the
// server hangs.
//
// The list has ended only when an older page lists fewer than 10 items. An
// older page of 10 that brings nothing new (a newest page running beside it
// brought them first) goes on below the lowest id held, as the same request,
// unless it already asked below that id (a server that ignores "lt" is not
// asked again and again).
//
// When a newest page brings a full page of new messages above those already
// held, the getter pages on below it (still as the newest-page request) until
// a page reaches messages it holds, so a burst leaves no gap; those pages are
// reported as older pages (signal_newItemGetted). Such a follow-up page that
// fails is asked again after each of the retry delays, and once they are used
// up after the next newest page that arrives, until the gap is closed.
//
// Contents: the message's address on the category's port into
// <name><tag><id>, checked against the list's MD5 whenever it is about to be
// shown. A message has at most one download running. A message whose content
// changes (a push, or a list page with another MD5) while the form or the
// message window shows it is fetched again at once, and that view waits for
// it.
//
// GUI thread only. Owned by its panel; deleting it stops its downloads
// without any further signal.
class MISSIVO_EXPORT ItemGetter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PageSize = 10;
    static constexpr int DefaultTimeoutMs = 30000;
    // Delays before the retries of a burst's failed follow-up page.
    static QList<int> defaultGapRetryDelays() { return {1000, 4000, 16000}; }

    // form may be null (then no pane is refreshed).
    ItemGetter(tSettingPtr setting, KxMessageForm* form);
    ~ItemGetter() override;

    // Starts the newest (front) or the next older page. False when a request
    // of that kind runs, or for an older page once the list has ended.
    bool requestList(bool front);
    // A push: the newest page now, or as soon as the running one ends.
    void requestFrontWhenFree();

    // The message's status; for one not fetched or failed, a valid cached file
    // makes it ready, else its download starts. 0 for an id not held.
    int fetchContent(int id);
    // A message's new "md5", "title" and "shortmsg" ("id" a number); the
    // content is fetched anew. Ids not held are ignored.
    void updateItem(const QMap<QString, QVariant>& data);
    // Forgets the message and deletes its row later.
    void removeItem(int id);

    KxMessageItemPtr item(int id) const { return m_items.value(id); }
    const QMap<int, KxMessageItemPtr>& items() const { return m_items; }
    bool isEnd() const { return m_isEnd; }
    bool isRequesting(bool front) const { return (front ? m_frontRequestId : m_listRequestId) != -1; }
    tSettingPtr setting() const { return m_setting; }

    // The address of the next page of that kind.
    QString listUrl(bool front) const;
    QString listFile(bool front) const;
    QString contentFile(int id) const;
    void setTransferTimeout(int ms);
    void setGapRetryDelays(const QList<int>& ms) { m_gapRetryDelays = ms; }

signals:
    void signal_newItemGetted(QList<int> ids);
    void signal_frontItemGetted(QList<int> ids);
    void signal_GetListDone(bool ok);
    void signal_GetFileDone(int id, bool ok);

private slots:
    void slot_HttpDone(int id, bool error, QString text);

private:
    struct Download
    {
        int messageId = 0;
        QPointer<Vy_HttpDownload> download;
    };

    struct Page
    {
        bool ok = false;
        // The id below which the request goes on (0: it is done): a newest
        // page whose burst may have left a gap, or an older page that
        // brought nothing new.
        int below = 0;
    };

    // Starts a list page below lessThan (0: from the top).
    void startList(bool front, int lessThan);
    // Reads the finished page of that kind, asked below lessThan, and emits
    // its item signals (not signal_GetListDone).
    Page parseList(bool ok, bool front, int lessThan);
    void frontPageEnded(int gapBelow, const Page& page);
    // The newest-page slot is free: a waiting gap page, else a kept push.
    void startNextFront();
    void contentDone(int downloadId, bool ok);
    void cancelDownloadOf(int messageId);
    // The content of record changed: the views showing it wait for it anew.
    void refetchWhereShown(const KxMessageItemPtr& record);

    tSettingPtr m_setting;
    QPointer<KxMessageForm> m_form;
    QMap<int, KxMessageItemPtr> m_items;
    QHash<int, Download> m_downloads;
    int m_listRequestId = -1;
    int m_frontRequestId = -1;
    // The "lt" of the running request of each kind (0: none); a newest-page
    // request with one is a burst's follow-up page.
    int m_listLessThan = 0;
    int m_frontGapBelow = 0;
    bool m_frontPending = false;
    bool m_isEnd = false;
    // Where bursts' follow-up pages still have to ask ("lt" values).
    QList<int> m_gaps;
    // Follow-up pages failed in a row; past the number of delays the gaps
    // wait for the next newest page.
    int m_gapFailures = 0;
    QList<int> m_gapRetryDelays = defaultGapRetryDelays();
    QTimer m_gapRetry;
    std::unique_ptr<Vy_HttpDownloadPool> m_pool;
};
