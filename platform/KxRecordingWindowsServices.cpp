/*
 * Stands in for the window system by adding a text line to a shared list for each action and
 * keeping the arguments for tests to inspect. The constructor makes the object current, and the
 * base destructor clears that entry if it still points here. Semaphores sit in a hash by name, so
 * handles opened under one name draw on one count.
 */
#include "platform/KxRecordingWindowsServices.h"

#include "platform/KxNamedSemaphore.h"

namespace {
class MemorySemaphore : public KxNamedSemaphore
{
public:
    // Shares ownership of the counter, so a handle stays usable after the services object is gone.
    explicit MemorySemaphore(std::shared_ptr<QSemaphore> semaphore) : m_semaphore(std::move(semaphore)) {}
    bool isValid() const override { return true; }
    bool acquire(int timeoutMs) override { return m_semaphore->tryAcquire(1, timeoutMs); }
    void release(int count) override { m_semaphore->release(count); }

private:
    std::shared_ptr<QSemaphore> m_semaphore;
};
} // namespace

KxRecordingWindowsServices::KxRecordingWindowsServices()
{
    install(this);
}

KxRecordingWindowsServices::~KxRecordingWindowsServices() = default;

void KxRecordingWindowsServices::setDragFullWindows(bool on)
{
    calls << QStringLiteral("setDragFullWindows %1").arg(on ? 1 : 0);
    m_dragFullWindows = on;
}

void KxRecordingWindowsServices::setForegroundLockTimeout(quint32 ms)
{
    calls << QStringLiteral("setForegroundLockTimeout %1").arg(ms);
    m_foregroundLockTimeout = ms;
}

bool KxRecordingWindowsServices::openUrl(const QUrl& url)
{
    // Reached through openWebPage(), which refuses other schemes first, so a refused address
    // leaves no entry.
    calls << QStringLiteral("openUrl ") + url.toString();
    openedUrls << url;
    return openSucceeds;
}

bool KxRecordingWindowsServices::startInstaller(const QString& path)
{
    calls << QStringLiteral("startInstaller ") + path;
    startedInstallers << path;
    return openSucceeds;
}

void KxRecordingWindowsServices::bringToFront(QWidget* window)
{
    calls << QStringLiteral("bringToFront ") + (window ? window->objectName() : QString());
    broughtToFront << window;
}

std::unique_ptr<KxNamedSemaphore> KxRecordingWindowsServices::openNamedSemaphore(const QString& name,
                                                                                 unsigned initialCount)
{
    calls << QStringLiteral("openNamedSemaphore ") + name;
    std::shared_ptr<QSemaphore>& semaphore = m_semaphores[name];
    // The lookup inserts a null pointer for a new name, and only that first open uses
    // initialCount: opening with 1 and then with 5 leaves the count at 1.
    if (!semaphore)
        semaphore = std::make_shared<QSemaphore>(int(initialCount));
    return std::make_unique<MemorySemaphore>(semaphore);
}

int KxRecordingWindowsServices::semaphoreCount(const QString& name) const
{
    const auto it = m_semaphores.constFind(name);
    return it == m_semaphores.constEnd() ? 0 : (*it)->available();
}
