#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkReply;
class QSaveFile;
class Vy_HttpDownloadPool;

// One file download, made by Vy_HttpDownloadPool::newHttp(). Runs on the
// pool's thread (the GUI thread) through its event loop.
//
// The body is written to a temporary file beside localPath and renamed to
// localPath only when the whole body arrived with a 2xx status; on any
// failure, or when stopped, the temporary file is removed and an existing
// file at localPath stays as it was.
//
// done() comes exactly once per started download, never from inside
// startGetFile(), and never after the pool's setExitFlag()/setAllExitFlag()
// stopped it. After done() or a stop the pool deletes the object (later, so
// slots connected to done() may still read it); do not keep the pointer.
class Vy_HttpDownload : public QObject
{
    Q_OBJECT
public:
    ~Vy_HttpDownload() override;

    // The number done() reports, unique within its pool.
    int id() const { return m_id; }

    // Only http and https addresses. The port is used when the address names
    // none (80 is the default of http anyway, and taken as "none" for https).
    // startPos is 0: the whole file is fetched.
    void startGetFile(const QString& url, unsigned short port, const QString& localPath, quint64 startPos);
    bool isRunning() const { return m_running; }

signals:
    // done: bytes so far; total: announced size (0 when unknown); speed: bytes
    // per second since the start.
    void progress(quint64 done, quint64 total, quint32 speed);
    // error false: the file is complete at localPath; text is that path.
    // error true: text says why.
    void done(int id, bool error, QString text);

private:
    friend class Vy_HttpDownloadPool;
    Vy_HttpDownload(int id, Vy_HttpDownloadPool* pool);

    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished();
    void fail(const QString& why);
    void finishWith(bool error, const QString& text);
    // Ends the transfer and discards the temporary file, without done().
    void cancel();

    Vy_HttpDownloadPool* m_pool;
    int m_id;
    QPointer<QNetworkReply> m_reply;
    QSaveFile* m_file = nullptr;
    QString m_localPath;
    QElapsedTimer m_clock;
    bool m_running = false;
    bool m_writeFailed = false;
};
