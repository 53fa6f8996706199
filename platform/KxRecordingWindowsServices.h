#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/KxWindowsServices.h"

// The test double of the windowing services: records every call in order
// ("setForegroundLockTimeout 0", "openUrl http://...") and keeps the system
// parameters and named semaphores in memory. Installs itself while it lives.
class KxRecordingWindowsServices : public KxWindowsServices
{
public:
    KxRecordingWindowsServices();
    ~KxRecordingWindowsServices() override;

    bool dragFullWindows() const override { return m_dragFullWindows; }
    void setDragFullWindows(bool on) override;
    quint32 foregroundLockTimeout() const override { return m_foregroundLockTimeout; }
    void setForegroundLockTimeout(quint32 ms) override;
    bool startInstaller(const QString& path) override;
    void bringToFront(QWidget* window) override;
    std::unique_ptr<KxNamedSemaphore> openNamedSemaphore(const QString& name, unsigned initialCount) override;

    QStringList calls;
    QList<QUrl> openedUrls;
    QStringList startedInstallers;
    QList<QPointer<QWidget>> broughtToFront;
    bool openSucceeds = true;

    // In-memory count of a named semaphore (0 when never opened).
    int semaphoreCount(const QString& name) const;

protected:
    bool openUrl(const QUrl& url) override;

private:
    bool m_dragFullWindows = true;
    quint32 m_foregroundLockTimeout = 200000;
    QHash<QString, std::shared_ptr<QSemaphore>> m_semaphores;
};
