#pragma once

#include <QList>
#include <QObject>

class QNetworkAccessManager;
class Vy_HttpDownload;

// Makes and owns file downloads (Vy_HttpDownload). Lives on the GUI thread;
// its downloads report there through their signals.
class Vy_HttpDownloadPool : public QObject
{
    Q_OBJECT
public:
    // A transfer that receives nothing for this long fails.
    static constexpr int DefaultTransferTimeoutMs = 60000;

    explicit Vy_HttpDownloadPool(QObject* parent = nullptr);
    // Stops every download; none reports done().
    ~Vy_HttpDownloadPool() override;

    Vy_HttpDownload* newHttp();
    // Stops the download without done() and disposes of it. Null, or a
    // download that already ended, is ignored.
    void setExitFlag(Vy_HttpDownload* download);
    void setAllExitFlag();

    void setTransferTimeout(int ms);
    int transferTimeout() const { return m_transferTimeoutMs; }
    // Downloads made and not yet ended or stopped.
    int count() const { return m_downloads.size(); }

private:
    friend class Vy_HttpDownload;
    QNetworkAccessManager* manager();
    void release(Vy_HttpDownload* download);

    QNetworkAccessManager* m_manager = nullptr;
    QList<Vy_HttpDownload*> m_downloads;
    int m_nextId = 1;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
};
