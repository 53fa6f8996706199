#include "platform/Vy_Http.h"
#include "platform/Vy_HttpDownload.h"
#include "platform/Vy_HttpDownloadPool.h"
#include "tools/kxsim/KxSim_HttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

// Runs a blocking request on a worker thread while this thread's event loop
// keeps the test server going.
class Fetch
{
public:
    Fetch(const QString& url, const std::atomic<bool>* stopFlag, int timeoutMs = 5000)
    {
        m_thread.reset(QThread::create([this, url, stopFlag, timeoutMs] {
            Vy_Http http(stopFlag);
            http.setTimeout(timeoutMs);
            http.setMaxBodySize(64 * 1024);
            m_body = http.getHttpResult(url);
            m_status = http.lastStatus();
        }));
        m_thread->start();
    }
    ~Fetch() { m_thread->wait(); }
    bool isFinished() const { return m_thread->isFinished(); }
    QByteArray body() const { return m_body; }
    int status() const { return m_status; }

private:
    QScopedPointer<QThread> m_thread;
    QByteArray m_body;
    int m_status = 0;
};

QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct DoneRecord
{
    int id;
    bool error;
    QString text;
};

} // namespace

class TestHttp : public QObject
{
    Q_OBJECT
private slots:
    void getHttpResult_data();
    void getHttpResult();
    void stopFlagEndsRequestEarly();

    void downloadComplete();
    void downloadFailureLeavesNoFile_data();
    void downloadFailureLeavesNoFile();
    void downloadUsesPortWhenUrlHasNone();
    void exitFlagStopsWithoutDone();
    void allExitFlagStopsEverything();
};

void TestHttp::getHttpResult_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    KxSim_HttpReply slow;
    slow.body = QByteArray(20000, 's');
    slow.chunkSize = 4000;
    slow.chunkIntervalMs = 5;
    QTest::newRow("200 with body") << "/quillon/tessary/md5.txt" << QByteArray("0123456789abcdef") << 200;
    QTest::newRow("slow streaming body") << "/slow" << slow.body << 200;
    QTest::newRow("404: empty") << "/missing" << QByteArray() << 404;
    QTest::newRow("500: empty") << "/broken" << QByteArray() << 500;
    QTest::newRow("204: empty body") << "/nothing" << QByteArray() << 204;
    QTest::newRow("body over the limit: empty") << "/huge" << QByteArray() << 200;
    QTest::newRow("not http: empty") << "file:///etc/passwd" << QByteArray() << 0;
    QTest::newRow("refused: empty") << "refused" << QByteArray() << 0;
    QTest::newRow("no answer: time-out") << "/hang" << QByteArray() << 0;
}

void TestHttp::getHttpResult()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    KxSim_HttpServer server;
    QVERIFY(server.listen());
    server.setReply("/quillon/tessary/md5.txt", 200, "0123456789abcdef");
    KxSim_HttpReply slow;
    slow.body = QByteArray(20000, 's');
    slow.chunkSize = 4000;
    slow.chunkIntervalMs = 5;
    server.setReply("/slow", slow);
    server.setReply("/broken", 500, "oops");
    server.setReply("/nothing", 204, "");
    server.setReply("/huge", 200, QByteArray(200 * 1024, 'h'));
    KxSim_HttpReply hang;
    hang.hang = true;
    server.setReply("/hang", hang);

    QString url = path.startsWith('/') ? server.url(path) : path;
    if (path == "refused") {
        url = server.url("/x");
        server.close();
    }
    Fetch fetch(url, nullptr, 500);
    QTRY_VERIFY(fetch.isFinished());
    QCOMPARE(fetch.body(), body);
    QCOMPARE(fetch.status(), status);
}

void TestHttp::stopFlagEndsRequestEarly()
{
    KxSim_HttpServer server;
    QVERIFY(server.listen());
    KxSim_HttpReply hang;
    hang.hang = true;
    server.setReply("/quillon/tessary/adv.png", hang);
    std::atomic<bool> stopFlag{false};
    // Far beyond the test's patience: only the flag can end it in time.
    Fetch fetch(server.url("/quillon/tessary/adv.png"), &stopFlag, 600000);
    QTRY_COMPARE(server.requestCount("/quillon/tessary/adv.png"), 1);
    QVERIFY(!fetch.isFinished());
    stopFlag.store(true);
    QTRY_VERIFY(fetch.isFinished());
    QVERIFY(fetch.body().isEmpty());
}

void TestHttp::downloadComplete()
{
    KxSim_HttpServer server;
    QVERIFY(server.listen());
    KxSim_HttpReply reply;
    reply.body = QByteArray(50000, 'd');
    reply.chunkSize = 10000;
    reply.chunkIntervalMs = 5;
    server.setReply("/vorl/plugins/disp.txt", reply);
    QTemporaryDir dir;
    const QString target = dir.filePath("settings.ini");

    Vy_HttpDownloadPool pool;
    Vy_HttpDownload* download = pool.newHttp();
    const int id = download->id();
    QList<DoneRecord> done;
    QList<quint64> progressDone;
    quint64 lastTotal = 0;
    connect(download, &Vy_HttpDownload::done, this, [&](int i, bool error, const QString& text) {
        done.append({i, error, text});
    });
    connect(download, &Vy_HttpDownload::progress, this, [&](quint64 d, quint64 total, quint32) {
        progressDone << d;
        lastTotal = total;
    });
    download->startGetFile(server.url("/vorl/plugins/disp.txt"), server.port(), target, 0);
    QCOMPARE(done.size(), 0);
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first().id, id);
    QCOMPARE(done.first().error, false);
    QCOMPARE(done.first().text, target);
    QCOMPARE(readAll(target), reply.body);
    QCOMPARE(entries(dir), QStringList{"settings.ini"}); // no temporary file left
    QVERIFY(!progressDone.isEmpty());
    QCOMPARE(progressDone.last(), quint64(reply.body.size()));
    QCOMPARE(lastTotal, quint64(reply.body.size()));
    QTest::qWait(50);
    QCOMPARE(done.size(), 1);
    QCOMPARE(pool.count(), 0);
}

void TestHttp::downloadFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("existing");
    QTest::newRow("404") << "/missing" << false;
    QTest::newRow("404 keeps the earlier file") << "/missing" << true;
    QTest::newRow("500") << "/broken" << false;
    QTest::newRow("refused") << "refused" << false;
    QTest::newRow("transfer stalls") << "/hang" << true;
    QTest::newRow("not http") << "file:///etc/hostname" << false;
    QTest::newRow("not http, ftp") << "ftp://127.0.0.1/x" << false;
}

void TestHttp::downloadFailureLeavesNoFile()
{
    QFETCH(QString, path);
    QFETCH(bool, existing);

    KxSim_HttpServer server;
    QVERIFY(server.listen());
    server.setReply("/broken", 500, "oops");
    KxSim_HttpReply hang;
    hang.hang = true;
    server.setReply("/hang", hang);
    QString url = path.startsWith('/') ? server.url(path) : path;
    if (path == "refused") {
        url = server.url("/x");
        server.close();
    }
    QTemporaryDir dir;
    const QString target = dir.filePath("Setup.exe");
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    Vy_HttpDownloadPool pool;
    pool.setTransferTimeout(300);
    Vy_HttpDownload* download = pool.newHttp();
    QList<DoneRecord> done;
    connect(download, &Vy_HttpDownload::done, this, [&](int i, bool error, const QString& text) {
        done.append({i, error, text});
    });
    download->startGetFile(url, server.port(), target, 0);
    QCOMPARE(done.size(), 0); // never from inside the start call
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done.first().error, true);
    QVERIFY(!done.first().text.isEmpty());
    if (existing) {
        QCOMPARE(readAll(target), QByteArray("old"));
        QCOMPARE(entries(dir), QStringList{"Setup.exe"});
    } else {
        QCOMPARE(entries(dir), QStringList());
    }
}

void TestHttp::downloadUsesPortWhenUrlHasNone()
{
    KxSim_HttpServer server;
    QVERIFY(server.listen());
    server.setReply("/f", 200, "body");
    QTemporaryDir dir;
    Vy_HttpDownloadPool pool;
    Vy_HttpDownload* download = pool.newHttp();
    QSignalSpy done(download, &Vy_HttpDownload::done);
    download->startGetFile("http://127.0.0.1/f", server.port(), dir.filePath("f"), 0);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.first().at(1).toBool(), false);
    QCOMPARE(readAll(dir.filePath("f")), QByteArray("body"));
}

void TestHttp::exitFlagStopsWithoutDone()
{
    KxSim_HttpServer server;
    QVERIFY(server.listen());
    KxSim_HttpReply slow;
    slow.body = QByteArray(200000, 'x');
    slow.chunkSize = 2000;
    slow.chunkIntervalMs = 20;
    server.setReply("/Setup.exe", slow);
    QTemporaryDir dir;
    const QString target = dir.filePath("Setup.exe");

    Vy_HttpDownloadPool pool;
    QPointer<Vy_HttpDownload> download = pool.newHttp();
    int done = 0;
    int progress = 0;
    connect(download, &Vy_HttpDownload::done, this, [&] { ++done; });
    connect(download, &Vy_HttpDownload::progress, this, [&] { ++progress; });
    download->startGetFile(server.url("/Setup.exe"), 80, target, 0);
    QTRY_VERIFY(progress > 0);
    pool.setExitFlag(download);
    QTRY_VERIFY(download.isNull()); // disposed of by the pool
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QTest::qWait(100);
    QCOMPARE(done, 0);
    QCOMPARE(entries(dir), QStringList());
    pool.setExitFlag(nullptr); // ignored
}

void TestHttp::allExitFlagStopsEverything()
{
    KxSim_HttpServer server;
    QVERIFY(server.listen());
    KxSim_HttpReply hang;
    hang.hang = true;
    server.setReply("/a", hang);
    server.setReply("/b", hang);
    KxSim_HttpReply slow;
    slow.body = QByteArray(100000, 's');
    slow.chunkSize = 1000;
    slow.chunkIntervalMs = 20;
    server.setReply("/slow", slow);
    QTemporaryDir dir;
    Vy_HttpDownloadPool pool;
    int done = 0;
    const QStringList paths{"/a", "/b", "/slow"};
    for (const QString& path : paths) {
        Vy_HttpDownload* download = pool.newHttp();
        connect(download, &Vy_HttpDownload::done, this, [&] { ++done; });
        download->startGetFile(server.url(path), 0, dir.filePath(path.mid(1)), 0);
    }
    QTRY_COMPARE(server.requests().size(), 3);
    pool.setAllExitFlag();
    QCOMPARE(pool.count(), 0);
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QTest::qWait(100);
    QCOMPARE(done, 0);
    QCOMPARE(entries(dir), QStringList());
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
