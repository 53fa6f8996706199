#include "app/instances/KxQuillon_SingleProcessHandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <chrono>

#include "platform/KxBuildSettings.h"
#include "platform/KxNamedSemaphore.h"
#include "platform/KxWindowsServices.h"

KxQuillon_SingleProcessHandler* instanceHandler = nullptr;

KxQuillon_WatchDog::KxQuillon_WatchDog(const QString& semaphoreName, int quietMs, Clock clock)
    : m_semaphore(KxWindowsServices::current()->openNamedSemaphore(semaphoreName, 0)), m_quietMs(quietMs),
      m_clock(std::move(clock))
{
}

KxQuillon_WatchDog::~KxQuillon_WatchDog()
{
    if (m_running.load())
        stop();
}

void KxQuillon_WatchDog::stop()
{
    // Cleared before the release: our own thread may take one of the counts,
    // and must then end instead of waking this instance.
    m_running.store(false);
    if (m_semaphore)
        m_semaphore->release(kReleaseCount);
    // The thread notices the flag within one wait slice, whoever took the
    // counts.
    wait();
}

qint64 KxQuillon_WatchDog::now() const
{
    if (m_clock)
        return m_clock();
    // Monotonic: a wall clock set back would keep every wake-up quiet for as
    // long as it was set back.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KxQuillon_WatchDog::run()
{
    qint64 lastWakeUp = now();
    qDebug() << "dog start";
    for (;;) {
        if (!m_running.load()) {
            qDebug() << "dog quit";
            return;
        }
        if (!m_semaphore || !m_semaphore->isValid()) {
            // Nothing to wait on: pause instead of spinning.
            msleep(kWaitSliceMs);
            continue;
        }
        if (!m_semaphore->acquire(kWaitSliceMs) || !m_running.load())
            continue;
        // One reading serves the comparison and the new wake-up time.
        const qint64 t = now();
        if (lastWakeUp + m_quietMs < t) {
            lastWakeUp = t;
            emit dogwakeup();
            qDebug() << "WatchDog Worked!!!!!";
        }
    }
}

KxQuillon_SingleProcessHandler::KxQuillon_SingleProcessHandler()
    : KxQuillon_SingleProcessHandler(
          new KxQuillon_WatchDog(KxBuildSettings::value(KxBuildSettings::kInstanceSemaphore)))
{
}

KxQuillon_SingleProcessHandler::KxQuillon_SingleProcessHandler(KxQuillon_WatchDog* watchDog)
    : m_watchDog(watchDog)
{
    // The watchdog emits from its own thread: the signal reaches us, and our
    // receivers, queued on the GUI thread.
    connect(m_watchDog.get(), &KxQuillon_WatchDog::dogwakeup, this,
            &KxQuillon_SingleProcessHandler::signal_OtherProcessStarted);
}

KxQuillon_SingleProcessHandler::~KxQuillon_SingleProcessHandler()
{
    // Stops the thread, which wakes the other instances.
    m_watchDog.reset();
    if (instanceHandler == this)
        instanceHandler = nullptr;
}

bool KxQuillon_SingleProcessHandler::isFirstInstance()
{
    QCoreApplication::processEvents();
    return true;
}

void KxQuillon_SingleProcessHandler::startWatchDog()
{
    m_watchDog->start(QThread::InheritPriority);
}
