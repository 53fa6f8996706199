#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class KxNamedSemaphore;

// Every started copy of the program runs; the copies are tied together only
// by one named semaphore. Each copy's watchdog thread waits on it, and each
// copy releases it nine times when it ends, so the other copies come forward.
//
// Contract of the watchdog:
// - run() is the only code on the thread; it touches the semaphore, its own
//   last wake-up time and the running flag, and emits dogwakeup() (queued to
//   the GUI thread by its receivers, without data).
// - A count taken wakes the instance only when the last wake-up (or the
//   thread's start) lies more than the quiet interval back: the burst of
//   nine counts from one ended instance gives one wake-up, and counts left
//   in the semaphore by earlier instances are swallowed at start.
// - Times and waits run on monotonic clocks: a wall clock set back neither
//   stalls the stop nor silences wake-ups.
// - The wait on the semaphore is sliced, and the running flag is checked
//   after each slice: stop() therefore always joins, also when other
//   instances took all nine counts, and a semaphore that cannot be opened
//   costs one pause per slice instead of a busy loop.
// - The GUI thread constructs, starts, stops and destroys it. A watchdog
//   that never started still releases its nine counts when destroyed.
class KxQuillon_WatchDog : public QThread
{
    Q_OBJECT
public:
    static constexpr int kQuietMs = 4000;
    static constexpr int kReleaseCount = 9;
    static constexpr int kWaitSliceMs = 200;

    // Milliseconds of a clock that never steps back (a steady one by
    // default); read on the watchdog thread.
    using Clock = std::function<qint64()>;

    // The semaphore comes from the platform layer under this name (created
    // when missing, with no count; an existing one keeps its count).
    explicit KxQuillon_WatchDog(const QString& semaphoreName, int quietMs = kQuietMs, Clock clock = Clock());
    ~KxQuillon_WatchDog() override;

    // Clears the running flag, releases the semaphore nine times, joins.
    void stop();
    bool isRunningFlagSet() const { return m_running.load(); }

signals:
    void dogwakeup();

protected:
    void run() override;

private:
    qint64 now() const;

    std::atomic_bool m_running{true};
    std::unique_ptr<KxNamedSemaphore> m_semaphore;
    const int m_quietMs;
    const Clock m_clock;
};

// One per process, owned by main. Its signal is emitted on the GUI thread
// when the watchdog woke, that is when another instance ended (the name is
// the system's own).
class KxQuillon_SingleProcessHandler : public QObject
{
    Q_OBJECT
public:
    // The watchdog on the build setting's semaphore (the system's name by
    // default).
    KxQuillon_SingleProcessHandler();
    // Takes the watchdog (tests give their own semaphore and clock).
    explicit KxQuillon_SingleProcessHandler(KxQuillon_WatchDog* watchDog);
    ~KxQuillon_SingleProcessHandler() override;

    // Every instance runs: processes pending events once and answers true.
    bool isFirstInstance();
    void startWatchDog();
    KxQuillon_WatchDog* watchDog() const { return m_watchDog.get(); }

signals:
    void signal_OtherProcessStarted();

private:
    std::unique_ptr<KxQuillon_WatchDog> m_watchDog;
};

// Set by main right after the handler is made, before the main window reads
// it; never cleared. Null in programs and tests that make no handler.
extern KxQuillon_SingleProcessHandler* instanceHandler;
