#include "platform/KxNamedSemaphore.h"

#include <QFile>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

namespace {
sem_t* sem(void* handle)
{
    return static_cast<sem_t*>(handle);
}
} // namespace

QByteArray KxPosixNamedSemaphore::systemName(const QString& name)
{
    // One leading slash and no other: names with "/" inside are not portable.
    QString n = name;
    n.replace(QLatin1Char('/'), QLatin1Char('_'));
    // The object is made with mode 0600, so another user could never open
    // it: each user gets a name of their own.
    return "/" + QFile::encodeName(n) + "." + QByteArray::number(qulonglong(getuid()));
}

KxPosixNamedSemaphore::KxPosixNamedSemaphore(const QString& name, unsigned initialCount)
{
    sem_t* s = sem_open(KxPosixNamedSemaphore::systemName(name).constData(), O_CREAT, 0600, initialCount);
    m_handle = s == SEM_FAILED ? nullptr : s;
}

KxPosixNamedSemaphore::~KxPosixNamedSemaphore()
{
    if (m_handle)
        sem_close(sem(m_handle));
}

bool KxPosixNamedSemaphore::acquire(int timeoutMs)
{
    if (!m_handle)
        return false;
    if (timeoutMs < 0) {
        while (sem_wait(sem(m_handle)) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }
    // On the monotonic clock: a wall clock set back while we wait must not
    // stretch the wait (the watchdog's stop waits for the end of one).
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(sem(m_handle), CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void KxPosixNamedSemaphore::release(int count)
{
    if (!m_handle)
        return;
    for (int i = 0; i < count; ++i)
        sem_post(sem(m_handle));
}

bool KxPosixNamedSemaphore::remove(const QString& name)
{
    return sem_unlink(KxPosixNamedSemaphore::systemName(name).constData()) == 0;
}
