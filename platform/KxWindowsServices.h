#pragma once

#include <QString>
#include <QUrl>
#include <memory>

class QWidget;
class KxNamedSemaphore;

// The few services of the windowing system the program uses, behind one
// interface: the Linux implementation runs the program, a recording fake
// (KxRecordingWindowsServices) runs the tests. Nothing else in the program
// knows which system it runs on.
class KxWindowsServices
{
public:
    virtual ~KxWindowsServices();

    // System parameters. Linux has no such settings: they live in memory for
    // the life of the process, with the usual system defaults.
    virtual bool dragFullWindows() const = 0;
    virtual void setDragFullWindows(bool on) = 0;
    virtual quint32 foregroundLockTimeout() const = 0;
    virtual void setForegroundLockTimeout(quint32 ms) = 0;

    // Opens a web page in the user's browser. Only http and https addresses
    // are opened; anything else is refused (false).
    bool openWebPage(const QUrl& url);
    // Shows a downloaded installer to the user (Linux: its folder in the
    // desktop's file manager); the program never executes it itself.
    virtual bool startInstaller(const QString& path) = 0;
    // Brings a top-level window to the front (restoring it when minimised).
    virtual void bringToFront(QWidget* window) = 0;
    // Opens (creating when missing) a named semaphore shared between processes.
    virtual std::unique_ptr<KxNamedSemaphore> openNamedSemaphore(const QString& name,
                                                                 unsigned initialCount) = 0;

    // The services in use: those installed, else the Linux implementation.
    static KxWindowsServices* current();
    // Tests install a fake; null goes back to the Linux implementation.
    static void install(KxWindowsServices* services);

protected:
    virtual bool openUrl(const QUrl& url) = 0;
};

class KxLinuxWindowsServices : public KxWindowsServices
{
public:
    bool dragFullWindows() const override { return m_dragFullWindows; }
    void setDragFullWindows(bool on) override { m_dragFullWindows = on; }
    quint32 foregroundLockTimeout() const override { return m_foregroundLockTimeout; }
    void setForegroundLockTimeout(quint32 ms) override { m_foregroundLockTimeout = ms; }
    bool startInstaller(const QString& path) override;
    void bringToFront(QWidget* window) override;
    std::unique_ptr<KxNamedSemaphore> openNamedSemaphore(const QString& name, unsigned initialCount) override;

protected:
    bool openUrl(const QUrl& url) override;

private:
    bool m_dragFullWindows = true;
    quint32 m_foregroundLockTimeout = 200000;
};

// Saves the foreground-lock time-out and sets it to 0, so that the program
// may bring its windows to the front; restore() (or the destructor) sets the
// saved value back.
class KxForegroundLockSaver
{
public:
    explicit KxForegroundLockSaver(KxWindowsServices* services);
    ~KxForegroundLockSaver();
    KxForegroundLockSaver(const KxForegroundLockSaver&) = delete;
    KxForegroundLockSaver& operator=(const KxForegroundLockSaver&) = delete;

    void restore();
    quint32 savedValue() const { return m_saved; }

private:
    KxWindowsServices* m_services;
    quint32 m_saved = 0;
    bool m_restored = false;
};
