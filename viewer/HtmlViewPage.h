#pragma once

#include <QWebEnginePage>

// The viewer's page: it goes only to web addresses, and hands pages that ask
// for a new window to the desktop browser instead of opening one itself.
class HtmlViewPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit HtmlViewPage(QObject* parent = nullptr);

    // A navigation the page may follow: http and https, and the blank page.
    static bool isAllowedNavigation(const QUrl& url);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// The page behind a new-window request: never shown. Its first navigation is
// the address the page wanted to open; that goes to the desktop browser, and
// the page deletes itself.
class HtmlViewNewWindowPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit HtmlViewNewWindowPage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool m_handedOver = false;
};
