#pragma once

#include <QWebEngineView>
#include <functional>

#include "platform/KxComLite.h"

class QMenu;
class HtmlViewDefaultSite;
class HtmlViewCommandTarget;

// The browser control of the viewer: a web-engine view that is also the
// embedded object whose client site decides about context menus.
//
// It starts with a default site of its own (the site a host gets without
// doing anything: engine menus, engine defaults). A host may install another
// site with SetClientSite; before the engine shows a context menu, the view
// asks the installed site's IDocHostUIHandler::ShowContextMenu with the kind
// of what was clicked, and shows the engine's menu only when the answer is
// not S_OK.
//
// The control's own COM parts live as long as the widget: AddRef and Release
// count nothing, and nobody deletes the control through them.
class HtmlViewControl : public QWebEngineView, public IOleObject
{
    Q_OBJECT
public:
    // Shows the engine's menu for a context-menu request; the default pops it
    // up without blocking. The menu is the presenter's to delete.
    using MenuPresenter = std::function<void(QMenu* menu, const QPoint& globalPos)>;
    // Tracks a menu of the browser's commands at a point and answers the
    // chosen command, 0 for none; the default runs the menu modally.
    using MenuTracker = std::function<UINT(const BrowserMenu& menu, const QPoint& globalPos)>;

    explicit HtmlViewControl(QWidget* parent = nullptr);
    ~HtmlViewControl() override;

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // IOleObject: the control keeps a reference to its site; GetClientSite
    // hands out one more, which the caller releases.
    HRESULT SetClientSite(IOleClientSite* pClientSite) override;
    HRESULT GetClientSite(IOleClientSite** ppClientSite) override;

    // Loads an address as given, without encoding it again. Only http and
    // https addresses are loaded; anything else (empty included) shows a
    // blank page.
    void Navigate2(const QString& address);
    static QUrl navigableUrl(const QString& address);

    // The site the control started with.
    IOleClientSite* defaultSite() const;

    void setMenuPresenter(MenuPresenter presenter);
    void setMenuTracker(MenuTracker tracker);

    // The browser's page-menu commands: its view-source entry keeps the
    // command number hosts know it by; the others are numbered after their
    // page action.
    static UINT commandOfAction(int webAction);
    static int actionOfCommand(UINT command);

signals:
    // A context-menu request with the kind of what was clicked and the
    // installed site's answer.
    void contextMenuAnswered(int kind, int result);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class HtmlViewCommandTarget;
    DWORD contextMenuKind() const;
    BrowserMenu pageMenu() const;
    UINT trackMenu(const BrowserMenu& menu, const QPoint& globalPos);
    void runCommand(UINT command);

    HtmlViewDefaultSite* m_defaultSite = nullptr;
    IOleClientSite* m_site = nullptr;
    HtmlViewCommandTarget* m_commandTarget = nullptr;
    MenuPresenter m_presenter;
    MenuTracker m_tracker;
};
