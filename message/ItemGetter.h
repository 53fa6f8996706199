#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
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
// read on every path build).
//
// List pages: "query.php?count=10" under the category's address, newest
// first; an older page adds "&lt=" and the lowest id held. The newest page is
// kept as <name>front.html, an older one as <name>item.html. One request of
// each kind runs at a time; its id is cleared only after the page's signals
// were emitted, so a same-kind request from one of their slots is refused.
// Every request ends, by the pool's transfer time-out if the server hangs.
//
// When a newest page brings a full page of new messages above those already
// held, the getter pages on below it (still as the newest-page request) until
// a page reaches messages it holds, so a burst leaves no gap; those pages are
// reported as older pages (signal_newItemGetted).
//
// Contents: the message's address on the category's port into
// <name><id>, checked against the list's MD5. A message has at most one
// download running.
//
// GUI thread only. Owned by its panel; deleting it stops its downloads
// without any further signal.
class MISSIVO_EXPORT ItemGetter : public QObject
{
    Q_OBJECT
public:
    static constexpr int PageSize = 10;
    static constexpr int DefaultTimeoutMs = 30000;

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

    // Starts a list page below lessThan (0: from the top).
    int startList(bool front, int lessThan);
    // Reads the finished page and emits its signals; answers the id to page
    // on below when a burst may have left a gap, else 0.
    int parseList(bool ok, bool front, bool gapPage);
    void contentDone(int downloadId, bool ok);
    void cancelDownloadOf(int messageId);

    tSettingPtr m_setting;
    QPointer<KxMessageForm> m_form;
    QMap<int, KxMessageItemPtr> m_items;
    QHash<int, Download> m_downloads;
    int m_listRequestId = -1;
    int m_frontRequestId = -1;
    bool m_frontIsGap = false;
    bool m_frontPending = false;
    bool m_isEnd = false;
    std::unique_ptr<Vy_HttpDownloadPool> m_pool;
};
