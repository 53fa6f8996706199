#pragma once

#include <QString>

// A counting semaphore shared by name between processes (the instances of the
// program wake each other through one). Waits are timed so a waiting thread
// can be told to stop.
class KxNamedSemaphore
{
public:
    virtual ~KxNamedSemaphore() = default;
    virtual bool isValid() const = 0;
    // Takes one unit, waiting at most timeoutMs (negative: without limit).
    // False on time-out or failure.
    virtual bool acquire(int timeoutMs) = 0;
    virtual void release(int count = 1) = 0;
};

// POSIX named semaphore, one per name and user (systemName()). It outlives
// the processes that use it, like the system's other named objects; remove()
// deletes the name. Timed waits run on the monotonic clock.
class KxPosixNamedSemaphore : public KxNamedSemaphore
{
public:
    KxPosixNamedSemaphore(const QString& name, unsigned initialCount);
    ~KxPosixNamedSemaphore() override;
    KxPosixNamedSemaphore(const KxPosixNamedSemaphore&) = delete;
    KxPosixNamedSemaphore& operator=(const KxPosixNamedSemaphore&) = delete;

    bool isValid() const override { return m_handle != nullptr; }
    bool acquire(int timeoutMs) override;
    void release(int count = 1) override;

    static bool remove(const QString& name);
    // The system's name of the semaphore: "/" + name (with "/" replaced by
    // "_") + "." + the user's id.
    static QByteArray systemName(const QString& name);

private:
    void* m_handle = nullptr; // sem_t*
};
