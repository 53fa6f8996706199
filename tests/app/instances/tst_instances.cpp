#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <fcntl.h>
#include <semaphore.h>

#include "app/instances/KxQuillon_SingleProcessHandler.h"
#include "platform/KxNamedSemaphore.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/ProgramFixture.h"

namespace {

// A clock the test moves. The watchdog reads it once when its thread
// starts and once per count it takes, so the number of reads says how far
// the thread got.
struct TestClock
{
    std::atomic<qint64> ms{0};
    std::atomic<int> reads{0};

    KxQuillon_WatchDog::Clock clock()
    {
        return [this] {
            ++reads;
            return ms.load();
        };
    }
};

// Counts wake-ups on the emitting thread, so none is missed or still queued
// when the thread has been joined.
struct WakeCounter
{
    std::atomic<int> wakes{0};
    void attach(KxQuillon_WatchDog* dog)
    {
        QObject::connect(
            dog, &KxQuillon_WatchDog::dogwakeup, dog, [this] { ++wakes; }, Qt::DirectConnection);
    }
};

// A semaphore whose released counts all go to other instances: nothing ever
// reaches the waiter of this one.
class StolenCountsSemaphore : public KxNamedSemaphore
{
public:
    explicit StolenCountsSemaphore(bool valid, std::atomic<int>* released)
        : m_valid(valid), m_released(released)
    {
    }
    bool isValid() const override { return m_valid; }
    bool acquire(int timeoutMs) override
    {
        if (!m_valid)
            return false;
        QThread::msleep(ulong(qMax(timeoutMs, 0)));
        return false;
    }
    void release(int count) override { *m_released += count; }

private:
    bool m_valid;
    std::atomic<int>* m_released;
};

class StolenCountsServices : public KxRecordingWindowsServices
{
public:
    bool valid = true;
    std::atomic<int> released{0};
    std::unique_ptr<KxNamedSemaphore> openNamedSemaphore(const QString&, unsigned) override
    {
        return std::make_unique<StolenCountsSemaphore>(valid, &released);
    }
};

struct Step
{
    qint64 atMs;
    int counts;
};
using Steps = QVector<Step>;

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestInstances : public QObject
{
    Q_OBJECT

    static constexpr char kName[] = "KxTest_watchdog";

private slots:
    void wakeRule_data()
    {
        QTest::addColumn<int>("leftOver");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<int>("wakes");

        QTest::newRow("a count within the quiet time after the start is swallowed")
            << 0 << Steps{{1000, 1}} << 0;
        QTest::newRow("a count after the quiet time wakes") << 0 << Steps{{4001, 1}} << 1;
        QTest::newRow("exactly the quiet time does not wake") << 0 << Steps{{4000, 1}} << 0;
        QTest::newRow("nine counts of one ended instance wake once") << 0 << Steps{{5000, 9}} << 1;
        QTest::newRow("the quiet time runs from the last wake-up, not the last count")
            << 0 << Steps{{5000, 1}, {8000, 1}, {9001, 1}} << 2;
        QTest::newRow("counts left from earlier instances are swallowed at the start")
            << 8 << Steps{{4500, 1}} << 1;
    }

    void wakeRule()
    {
        QFETCH(int, leftOver);
        QFETCH(Steps, steps);
        QFETCH(int, wakes);

        KxRecordingWindowsServices services;
        TestClock clock;
        WakeCounter counter;
        auto dog = std::make_unique<KxQuillon_WatchDog>(kName, KxQuillon_WatchDog::kQuietMs, clock.clock());
        counter.attach(dog.get());
        QCOMPARE(services.calls, QStringList{QStringLiteral("openNamedSemaphore KxTest_watchdog")});

        // The count of a semaphore that other instances released before.
        auto other = services.openNamedSemaphore(kName, 0);
        other->release(leftOver);
        dog->start();
        int expectedReads = 1 + leftOver;
        QTRY_COMPARE(clock.reads.load(), expectedReads);
        QCOMPARE(services.semaphoreCount(kName), 0);

        for (const Step& step : steps) {
            clock.ms = step.atMs;
            other->release(step.counts);
            expectedReads += step.counts;
            // Every count was weighed before the clock moves on.
            QTRY_COMPARE(clock.reads.load(), expectedReads);
        }
        dog->stop();
        QVERIFY(dog->isFinished());
        QCOMPARE(counter.wakes.load(), wakes);
        // The stop released nine; its own thread may have taken one on its
        // way out, and woke nobody.
        QVERIFY(services.semaphoreCount(kName) >= KxQuillon_WatchDog::kReleaseCount - 1);
    }

    void endedInstanceWakesTheOther()
    {
        KxRecordingWindowsServices services;
        TestClock clock;
        WakeCounter wokenA, wokenB;
        KxQuillon_WatchDog a(kName, KxQuillon_WatchDog::kQuietMs, clock.clock());
        KxQuillon_WatchDog b(kName, KxQuillon_WatchDog::kQuietMs, clock.clock());
        wokenA.attach(&a);
        wokenB.attach(&b);
        a.start();
        b.start();
        QTRY_COMPARE(clock.reads.load(), 2);

        clock.ms = 5000;
        b.stop();
        QVERIFY(b.isFinished());
        // A takes what B's own thread left (eight or nine counts): one
        // wake-up.
        QTRY_COMPARE(services.semaphoreCount(kName), 0);
        a.stop();
        QCOMPARE(wokenA.wakes.load(), 1);
        QCOMPARE(wokenB.wakes.load(), 0);
    }

    void stopJoinsWhenOthersTakeTheCounts_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::newRow("other instances took all nine counts") << true;
        QTest::newRow("the semaphore could not be opened") << false;
    }

    void stopJoinsWhenOthersTakeTheCounts()
    {
        QFETCH(bool, valid);
        StolenCountsServices services;
        services.valid = valid;
        KxQuillon_WatchDog dog(kName);
        dog.start();
        QTRY_VERIFY(dog.isRunning());
        dog.stop();
        QVERIFY(dog.isFinished());
        QCOMPARE(services.released.load(), KxQuillon_WatchDog::kReleaseCount);
    }

    void handlerNeverStartedStillReleases()
    {
        KxRecordingWindowsServices services;
        {
            KxQuillon_SingleProcessHandler handler(new KxQuillon_WatchDog(kName));
            QVERIFY(handler.isFirstInstance());
        }
        QCOMPARE(services.semaphoreCount(kName), KxQuillon_WatchDog::kReleaseCount);
    }

    void handlerSignalsOnTheGuiThread()
    {
        KxRecordingWindowsServices services;
        TestClock clock;
        KxQuillon_SingleProcessHandler handler(new KxQuillon_WatchDog(kName, 4000, clock.clock()));
        QThread* receivedOn = nullptr;
        connect(&handler, &KxQuillon_SingleProcessHandler::signal_OtherProcessStarted, this,
                [&receivedOn] { receivedOn = QThread::currentThread(); });
        QSignalSpy spy(&handler, &KxQuillon_SingleProcessHandler::signal_OtherProcessStarted);
        handler.startWatchDog();
        QTRY_COMPARE(clock.reads.load(), 1);
        clock.ms = 10000;
        services.openNamedSemaphore(kName, 0)->release(1);
        QVERIFY(spy.wait());
        QCOMPARE(receivedOn, QThread::currentThread());
    }

    void defaultHandlerUsesTheSettingsName()
    {
        KxRecordingWindowsServices services;
        KxQuillon_SingleProcessHandler handler;
        QVERIFY(services.calls.contains(QStringLiteral("openNamedSemaphore KxQuillon_WatchDog_Semtessary")));
    }

    // Two copies of the program side by side on a semaphore of their own:
    // when one ends, the other comes forward once.
    void twoProgramsSideBySide();
};

namespace {

// The raw POSIX semaphore behind a name, for looking at its count.
struct RawSemaphore
{
    explicit RawSemaphore(const QString& name) : path(KxPosixNamedSemaphore::systemName(name))
    {
        handle = sem_open(path.constData(), O_CREAT, 0600, 0);
    }
    ~RawSemaphore()
    {
        if (handle != SEM_FAILED)
            sem_close(handle);
        sem_unlink(path.constData());
    }
    int value() const
    {
        int v = -1;
        sem_getvalue(handle, &v);
        return v;
    }
    void post() { sem_post(handle); }

    QByteArray path;
    sem_t* handle = SEM_FAILED;
};

} // namespace

void TestInstances::twoProgramsSideBySide()
{
    ProgramFixture fixture(QStringLiteral("instances"));
    QVERIFY(fixture.isValid());
    RawSemaphore semaphore(fixture.semaphoreName());
    QVERIFY(semaphore.handle != SEM_FAILED);

    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath("scripts/init0")));
    const QStringList args{"--script=" + dir.filePath("scripts/")};
    const QString logging = "*.debug=false;default.debug=true";

    // A count left by an earlier instance is swallowed by whichever program
    // starts waiting first, within its first seconds.
    ProgramRun a, b;
    semaphore.post();
    a.start(QUILLON_WATCHED_BIN, args, fixture.environment(dir.filePath("a"), logging));
    b.start(QUILLON_WATCHED_BIN, args, fixture.environment(dir.filePath("b"), logging));
    QTRY_VERIFY_WITH_TIMEOUT(a.err().contains("dog start") && b.err().contains("dog start"), 120000);
    QVERIFY(a.waitForWatched("login-dialog update-button=hidden"));
    QVERIFY(b.waitForWatched("login-dialog update-button=hidden"));
    // Both login dialogs asked this machine, and only it, for their picture.
    QTRY_VERIFY_WITH_TIMEOUT(fixture.advertisementRequests() >= 2, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(semaphore.value(), 0, 60000);

    // Both watchdogs now started more than four seconds ago.
    QTest::qWait(KxQuillon_WatchDog::kQuietMs + 500);
    const int raisedBefore = b.watchedCount("raised login-dialog");
    QVERIFY(a.terminate());
    QTRY_VERIFY_WITH_TIMEOUT(b.err().contains("WatchDog Worked!!!!!"), 60000);
    // B's login dialog (B has no main window on screen) came forward.
    QTRY_COMPARE_WITH_TIMEOUT(b.watchedCount("raised login-dialog"), raisedBefore + 1, 60000);
    // B took the rest of the nine counts without waking again.
    QTRY_COMPARE_WITH_TIMEOUT(semaphore.value(), 0, 60000);
    QVERIFY(b.terminate());

    QCOMPARE(a.err().count("WatchDog Worked!!!!!"), 0);
    QCOMPARE(b.err().count("WatchDog Worked!!!!!"), 1);
    QCOMPARE(b.watchedCount("raised login-dialog"), raisedBefore + 1);
    QCOMPARE(b.watchedCount("raised main-window"), 0);
    QVERIFY(a.err().contains("dog quit"));
    QVERIFY(b.err().contains("dog quit"));
    QVERIFY2(!a.err().contains("Sanitizer"), a.err().constData());
    QVERIFY2(!b.err().contains("Sanitizer"), b.err().constData());
}

QTEST_MAIN(TestInstances)
#include "tst_instances.moc"
