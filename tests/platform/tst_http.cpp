/*
 * Checks blocking requests and pooled downloads against a test server running inside the test
 * process. The server answers while the test thread's event loop turns, so a blocking request is
 * moved to a worker thread and the cases wait with QTRY_ macros or qWait(). Downloads stay on the
 * test thread and report through signals, which are collected in a list so that a missing, early
 * or second done() shows up. The download cases write into a fresh temporary folder, whose content
 * is then compared to find leftovers.
 */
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
    // stopFlag may be null, for a request that nobody stops; otherwise it must outlive this
    // object, since the worker uses it until the request ends.
    Fetch(const QString& url, const std::atomic<bool>* stopFlag, int timeoutMs = 5000)
    {
        m_thread.reset(QThread::create([this, url, stopFlag, timeoutMs] {
            Vy_Http http(stopFlag);
            http.setTimeout(timeoutMs);
            // 65536 bytes: the 20000 of "/slow" fit, the 204800 of "/huge" do not.
            http.setMaxBodySize(64 * 1024);
            m_body = http.getHttpResult(url);
            m_status = http.lastStatus();
        }));
        m_thread->start();
    }
    // The worker writes to m_body and m_status through this, so it has to end before the members
    // are destroyed.
    ~Fetch() { m_thread->wait(); }
    bool isFinished() const { return m_thread->isFinished(); }
    // The results are not locked; read them only once isFinished() is true.
    QByteArray body() const { return m_body; }
    int status() const { return m_status; }

private:
    QScopedPointer<QThread> m_thread;
    QByteArray m_body;
    int m_status = 0;
};

KxSim_HttpReply streamed(const QByteArray& body, int chunkSize, int intervalMs)
{
    KxSim_HttpReply reply;
    reply.body = body;
    reply.chunkSize = chunkSize;
    reply.chunkIntervalMs = intervalMs;
    return reply;
}

KxSim_HttpReply hanging()
{
    KxSim_HttpReply reply;
    reply.hang = true;
    return reply;
}

const QByteArray kSlowBody(20000, 's');
const QByteArray kFileBody(50000, 'd');

// Every answer the cases ask for, by path.
class TestServer : public KxSim_HttpServer
{
public:
    TestServer()
    {
        setReply("/quillon/tessary/md5.txt", 200, "0123456789abcdef");
        setReply("/slow", streamed(kSlowBody, 4000, 5));
        setReply("/vorl/plugins/disp.txt", streamed(kFileBody, 10000, 5));
        // Still under way when a case stops it.
        setReply("/Setup.exe", streamed(QByteArray(200000, 'x'), 2000, 20));
        setReply("/broken", 500, "oops");
        setReply("/nothing", 204, "");
        setReply("/huge", 200, QByteArray(200 * 1024, 'h'));
        for (const char* path : {"/hang", "/hang2", "/quillon/tessary/adv.png"})
            setReply(path, hanging());
    }

    // A path of this server; "refused": an address on it that nobody listens
    // on any more; anything else as given.
    QString address(const QString& path)
    {
        // The address is taken while the server still listens, because it has to carry the port
        // that close() then gives up.
        if (path == "refused") {
            const QString url = this->url("/x");
            close();
            return url;
        }
        return path.startsWith('/') ? url(path) : path;
    }
};

// text holds the target path after a success and a non-empty message after an error.
struct DoneRecord
{
    int id;
    bool error;
    QString text;
};

// A pool whose downloads record their done() in order. Like the program's
// callers, it connects to done() only after the start call.
struct Downloads
{
    Vy_HttpDownloadPool pool;
    QList<DoneRecord> done;

    Vy_HttpDownload* start(const QString& url, unsigned short port, const QString& target)
    {
        Vy_HttpDownload* download = pool.newHttp();
        download->startGetFile(url, port, target, 0);
        // Connecting this late works only as long as startGetFile() never emits done() itself,
        // even for an address it refuses at once. A done() sent from inside the call would be lost
        // and the case would wait in vain.
        QObject::connect(download, &Vy_HttpDownload::done, &pool,
                         [this](int id, bool error, const QString& text) {
                             done.append({id, error, text});
                         });
        return download;
    }
};

// Hidden files are included so that a temporary file with a leading dot is noticed too.
QStringList entries(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The marker keeps a file that cannot be opened from passing as an empty one.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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

    QTest::newRow("200 with body") << "/quillon/tessary/md5.txt" << QByteArray("0123456789abcdef") << 200;
    QTest::newRow("slow streaming body") << "/slow" << kSlowBody << 200;
    QTest::newRow("404: empty") << "/missing" << QByteArray() << 404;
    QTest::newRow("500: empty") << "/broken" << QByteArray() << 500;
    QTest::newRow("204: empty body") << "/nothing" << QByteArray() << 204;
    // The status stays 200 although the body is dropped, so an empty body alone does not tell a
    // caller what went wrong.
    QTest::newRow("body over the limit: empty") << "/huge" << QByteArray() << 200;
    // From here on the rows get no HTTP answer at all, which shows as status 0.
    QTest::newRow("not http: empty") << "file:///etc/passwd" << QByteArray() << 0;
    QTest::newRow("refused: empty") << "refused" << QByteArray() << 0;
    QTest::newRow("no answer: time-out") << "/hang" << QByteArray() << 0;
}

void TestHttp::getHttpResult()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    TestServer server;
    QVERIFY(server.listen());
    // 500 ms ends the "/hang" row well within QTRY_VERIFY's default five seconds, yet is ample for
    // "/slow", whose five pieces are 5 ms apart.
    Fetch fetch(server.address(path), nullptr, 500);
    QTRY_VERIFY(fetch.isFinished());
    QCOMPARE(fetch.body(), body);
    QCOMPARE(fetch.status(), status);
}

void TestHttp::stopFlagEndsRequestEarly()
{
    TestServer server;
    QVERIFY(server.listen());
    // Declared before fetch and so destroyed after it, when the worker no longer reads it.
    std::atomic<bool> stopFlag{false};
    // Far beyond the test's patience: only the flag can end it in time.
    Fetch fetch(server.url("/quillon/tessary/adv.png"), &stopFlag, 600000);
    // Waiting for the server to see the request makes sure the flag interrupts one under way, not
    // one that has yet to start.
    QTRY_COMPARE(server.requestCount("/quillon/tessary/adv.png"), 1);
    QVERIFY(!fetch.isFinished());
    stopFlag.store(true);
    QTRY_VERIFY(fetch.isFinished());
    QVERIFY(fetch.body().isEmpty());
}

void TestHttp::downloadComplete()
{
    TestServer server;
    QVERIFY(server.listen());
    QTemporaryDir dir;
    const QString target = dir.filePath("settings.ini");

    Downloads downloads;
    Vy_HttpDownload* download = downloads.start(server.url("/vorl/plugins/disp.txt"), server.port(), target);
    // Read now, because the pool lets go of the download once it is done; the pointer is not used
    // after the wait below.
    const int id = download->id();
    QList<quint64> progressDone;
    quint64 lastTotal = 0;
    connect(download, &Vy_HttpDownload::progress, this, [&](quint64 d, quint64 total, quint32) {
        progressDone << d;
        lastTotal = total;
    });
    // The event loop has not run since the start call, so nothing may have been reported yet.
    QCOMPARE(downloads.done.size(), 0);
    QTRY_COMPARE(downloads.done.size(), 1);
    QCOMPARE(downloads.done.first().id, id);
    QCOMPARE(downloads.done.first().error, false);
    QCOMPARE(downloads.done.first().text, target);
    QCOMPARE(readAll(target), kFileBody);
    QCOMPARE(entries(dir), QStringList{"settings.ini"}); // no temporary file left
    QVERIFY(!progressDone.isEmpty());
    QCOMPARE(progressDone.last(), quint64(kFileBody.size()));
    QCOMPARE(lastTotal, quint64(kFileBody.size()));
    // Gives a second done() time to arrive before the count is checked again.
    QTest::qWait(50);
    QCOMPARE(downloads.done.size(), 1);
    QCOMPARE(downloads.pool.count(), 0);
}

void TestHttp::downloadFailureLeavesNoFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existing");
    QTest::newRow("404") << "/missing"
                         << "Setup.exe" << false;
    QTest::newRow("404 keeps the earlier file") << "/missing"
                                                << "Setup.exe" << true;
    QTest::newRow("500") << "/broken"
                         << "Setup.exe" << false;
    QTest::newRow("refused") << "refused"
                             << "Setup.exe" << false;
    // Only the pool's transfer time-out, set to 300 ms in the test, can end this one.
    QTest::newRow("transfer stalls") << "/hang"
                                     << "Setup.exe" << true;
    QTest::newRow("not http") << "file:///etc/hostname"
                              << "Setup.exe" << false;
    QTest::newRow("not http, ftp") << "ftp://127.0.0.1/x"
                                   << "Setup.exe" << false;
    // The server does have this path, so the failure comes from the folder "gone", which is never
    // created.
    QTest::newRow("target folder missing") << "/Setup.exe"
                                           << "gone/Setup.exe" << false;
}

void TestHttp::downloadFailureLeavesNoFile()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(bool, existing);

    TestServer server;
    QVERIFY(server.listen());
    const QString url = server.address(path);
    QTemporaryDir dir;
    const QString target = dir.filePath(name);
    // The file is closed at the end of this block, so "old" is on disk before the download starts.
    if (existing) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }

    Downloads downloads;
    downloads.pool.setTransferTimeout(300);
    downloads.start(url, server.port(), target);
    QCOMPARE(downloads.done.size(), 0); // never from inside the start call
    QTRY_COMPARE(downloads.done.size(), 1);
    QCOMPARE(downloads.done.first().error, true);
    QVERIFY(!downloads.done.first().text.isEmpty());
    if (existing) {
        QCOMPARE(readAll(target), QByteArray("old"));
        // Exactly one name: the earlier file is still there and no temporary file lies beside it.
        QCOMPARE(entries(dir), QStringList{"Setup.exe"});
    } else {
        QCOMPARE(entries(dir), QStringList());
    }
}

void TestHttp::downloadUsesPortWhenUrlHasNone()
{
    TestServer server;
    QVERIFY(server.listen());
    QTemporaryDir dir;
    Downloads downloads;
    // Without a port this address would mean port 80; the content can only come from the test
    // server if the port argument is filled in.
    downloads.start("http://127.0.0.1/quillon/tessary/md5.txt", server.port(), dir.filePath("f"));
    QTRY_COMPARE(downloads.done.size(), 1);
    QCOMPARE(downloads.done.first().error, false);
    QCOMPARE(readAll(dir.filePath("f")), QByteArray("0123456789abcdef"));
}

void TestHttp::exitFlagStopsWithoutDone()
{
    TestServer server;
    QVERIFY(server.listen());
    QTemporaryDir dir;

    Downloads downloads;
    // The address names its port: the 80 beside it is not used.
    QPointer<Vy_HttpDownload> download =
        downloads.start(server.url("/Setup.exe"), 80, dir.filePath("Setup.exe"));
    int progress = 0;
    connect(download, &Vy_HttpDownload::progress, this, [&] { ++progress; });
    // Stops the download only once data is flowing, so that there is a partial transfer to clean
    // up.
    QTRY_VERIFY(progress > 0);
    downloads.pool.setExitFlag(download);
    QTRY_VERIFY(download.isNull()); // disposed of by the pool
    QTRY_COMPARE(server.openConnectionCount(), 0);
    // A done() that is merely late would show up during this wait.
    QTest::qWait(100);
    QCOMPARE(downloads.done.size(), 0);
    QCOMPARE(entries(dir), QStringList());
    downloads.pool.setExitFlag(nullptr); // ignored
}

void TestHttp::allExitFlagStopsEverything()
{
    TestServer server;
    QVERIFY(server.listen());
    QTemporaryDir dir;
    Downloads downloads;
    const QStringList paths{"/hang", "/hang2", "/Setup.exe"};
    // Port 0 is enough, as each address names its own. mid(1) drops the slash, so "/hang" is saved
    // as "hang".
    for (const QString& path : paths)
        downloads.start(server.url(path), 0, dir.filePath(path.mid(1)));
    // All three requests must have reached the server first: two that get no answer and one in
    // mid-transfer.
    QTRY_COMPARE(server.requests().size(), 3);
    downloads.pool.setAllExitFlag();
    // Checked without a wait: the pool has to be empty as soon as the call returns, while the
    // connections may take a few turns of the event loop to close.
    QCOMPARE(downloads.pool.count(), 0);
    QTRY_COMPARE(server.openConnectionCount(), 0);
    QTest::qWait(100);
    QCOMPARE(downloads.done.size(), 0);
    QCOMPARE(entries(dir), QStringList());
}

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
