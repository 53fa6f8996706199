/*
 * Routes window system requests to the installed services object or, without one, to a Linux
 * object made on first use. Web pages pass a scheme check before the virtual openUrl() sees them.
 * The lock saver borrows a services object, which must outlive it because its destructor may still
 * write to it.
 */
#include "platform/KxWindowsServices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QWidget>

#include "platform/KxNamedSemaphore.h"
#include "platform/KxWebAddress.h"

namespace {
KxWindowsServices* s_installed = nullptr;
} // namespace

KxWindowsServices::~KxWindowsServices()
{
    // Another object may have been installed since; its entry must stay.
    if (s_installed == this)
        s_installed = nullptr;
}

bool KxWindowsServices::openWebPage(const QUrl& url)
{
    return isWebAddress(url) && openUrl(url);
}

KxWindowsServices* KxWindowsServices::current()
{
    static KxLinuxWindowsServices linuxServices;
    return s_installed ? s_installed : &linuxServices;
}

void KxWindowsServices::install(KxWindowsServices* services)
{
    s_installed = services;
}

bool KxLinuxWindowsServices::openUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool KxLinuxWindowsServices::startInstaller(const QString& path)
{
    // Downloaded code is never run from here: the desktop shows the folder
    // that holds it, and the user decides.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void KxLinuxWindowsServices::bringToFront(QWidget* window)
{
    if (!window)
        return;
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

std::unique_ptr<KxNamedSemaphore> KxLinuxWindowsServices::openNamedSemaphore(const QString& name,
                                                                             unsigned initialCount)
{
    return std::make_unique<KxPosixNamedSemaphore>(name, initialCount);
}

KxForegroundLockSaver::KxForegroundLockSaver(KxWindowsServices* services) : m_services(services)
{
    // Read before the 0 is written, or the saved value would be 0 too.
    m_saved = m_services->foregroundLockTimeout();
    m_services->setForegroundLockTimeout(0);
}

KxForegroundLockSaver::~KxForegroundLockSaver()
{
    restore();
}

void KxForegroundLockSaver::restore()
{
    // The destructor also comes here after an explicit restore() and must not overwrite a time-out
    // set in between.
    if (m_restored)
        return;
    m_restored = true;
    m_services->setForegroundLockTimeout(m_saved);
}
