#include "viewer/HtmlViewPage.h"

#include <QLoggingCategory>
#include <QWebEngineSettings>

#include "platform/KxWebAddress.h"
#include "platform/KxWindowsServices.h"

Q_LOGGING_CATEGORY(lcViewerPage, "quillon.viewer")

HtmlViewPage::HtmlViewPage(QObject* parent) : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

bool HtmlViewPage::isAllowedNavigation(const QUrl& url)
{
    return isWebAddress(url) || url == QUrl(QStringLiteral("about:blank"));
}

bool HtmlViewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Other schemes (file, data, ftp, custom handlers) would reach local
    // files or other programs from a web page; the page stays where it is.
    if (!isAllowedNavigation(url)) {
        qCInfo(lcViewerPage) << "navigation refused, scheme" << url.scheme();
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

QWebEnginePage* HtmlViewPage::createWindow(WebWindowType)
{
    return new HtmlViewNewWindowPage(profile(), this);
}

HtmlViewNewWindowPage::HtmlViewNewWindowPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
}

bool HtmlViewNewWindowPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // A window opened empty first shows the blank page; the address it was
    // opened for follows.
    if (isMainFrame && !m_handedOver && url != QUrl(QStringLiteral("about:blank"))) {
        m_handedOver = true;
        // The opener refuses anything but http and https.
        KxWindowsServices::current()->openWebPage(url);
        deleteLater();
    }
    return false;
}
