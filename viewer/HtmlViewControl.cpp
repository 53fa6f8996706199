/*
 * Runs a web-engine view whose context menus are first offered to an installed client site. A
 * right click is classified, put to the site's IDocHostUIHandler together with a command target,
 * and answered with the engine's menu unless the site returns S_OK. During that call the site can
 * use the command target to read the page menu, track an edited copy and send back a command,
 * which ends in a page action. Command numbers and page actions are converted in both directions,
 * so the numbers must stay consistent between building a menu and running a choice. The control
 * holds counted references to its default site, its installed site and its command target, and
 * drops them in its destructor.
 */
#include "viewer/HtmlViewControl.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuData>
#include <memory>

#include "viewer/HtmlViewPage.h"

namespace {

// Loaded in place of an address that the page's navigation rule refuses.
const QUrl kBlankPage(QStringLiteral("about:blank"));

// Page actions are numbered from here in the browser's command numbers, far
// from the numbers hosts know (view source 2139 and the like).
constexpr UINT kFirstActionCommand = 0x7000;

} // namespace

// The site a control has before its host installs another: engine defaults
// everywhere, and S_FALSE for context menus, so the engine shows its own.
class HtmlViewDefaultSite final : public KxComObject<HtmlViewDefaultSite, IOleClientSite, IDocHostUIHandler>
{
    // The base deletes the object once its count falls to 0 and needs access to the private
    // destructor; being private, it also keeps other code from deleting a counted object directly.
    friend class KxComObject<HtmlViewDefaultSite, IOleClientSite, IDocHostUIHandler>;

public:
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        return queryClientSite(this, riid, ppvObject);
    }

    HRESULT SaveObject() override { return E_NOTIMPL; }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** ppmk) override { return comClearOut(ppmk), E_NOTIMPL; }
    HRESULT GetContainer(IOleContainer** ppContainer) override
    {
        return comClearOut(ppContainer), E_NOINTERFACE;
    }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT OnShowWindow(BOOL) override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }

    HRESULT ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override { return S_FALSE; }
    HRESULT GetHostInfo(DOCHOSTUIINFO*) override { return E_NOTIMPL; }
    HRESULT ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                   IOleInPlaceUIWindow*) override
    {
        return S_FALSE;
    }
    HRESULT HideUI() override { return E_NOTIMPL; }
    HRESULT UpdateUI() override { return E_NOTIMPL; }
    HRESULT EnableModeless(BOOL) override { return E_NOTIMPL; }
    HRESULT OnDocWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT OnFrameWindowActivate(BOOL) override { return E_NOTIMPL; }
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return E_NOTIMPL; }
    // Unlike the neighbouring methods this answers S_FALSE, not E_NOTIMPL: the key was not handled
    // here, so the browser may process it.
    HRESULT TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
    HRESULT GetOptionKeyPath(LPOLESTR* pchKey, DWORD) override { return comClearOut(pchKey), E_NOTIMPL; }
    HRESULT GetDropTarget(IDropTarget*, IDropTarget** ppDropTarget) override
    {
        return comClearOut(ppDropTarget), E_NOTIMPL;
    }
    HRESULT GetExternal(IDispatch** ppDispatch) override { return comClearOut(ppDispatch), E_NOTIMPL; }
    HRESULT TranslateUrl(DWORD, LPWSTR, LPWSTR* ppchURLOut) override
    {
        return comClearOut(ppchURLOut), S_FALSE;
    }
    HRESULT FilterDataObject(IDataObject*, IDataObject** ppDORet) override
    {
        return comClearOut(ppDORet), S_FALSE;
    }

private:
    ~HtmlViewDefaultSite() = default;
};

// The command target handed with a context-menu request: the window owning
// the menu and the browser's page menu with its commands. It lives with the
// control; a site that keeps it past the request finds a control-less target
// answering E_FAIL.
class HtmlViewCommandTarget final
    : public KxComObject<HtmlViewCommandTarget, IOleCommandTarget, IOleWindow, IBrowserMenuSource>
{
    friend class KxComObject<HtmlViewCommandTarget, IOleCommandTarget, IOleWindow, IBrowserMenuSource>;

public:
    explicit HtmlViewCommandTarget(HtmlViewControl* control) : m_control(control) {}

    HRESULT QueryInterface(REFIID riid, void** ppvObject) override
    {
        if (!ppvObject)
            return E_INVALIDARG;
        *ppvObject = nullptr;
        // Each static_cast picks the base part whose address the caller will use through a void
        // pointer; storing plain this could hand out the wrong part. IUnknown is always answered
        // with the same part, so two such pointers can be compared for identity.
        if (riid == IID_IUnknown || riid == IID_IOleCommandTarget)
            *ppvObject = static_cast<IOleCommandTarget*>(this);
        else if (riid == IID_IOleWindow)
            *ppvObject = static_cast<IOleWindow*>(this);
        else if (riid == IID_IBrowserMenuSource)
            *ppvObject = static_cast<IBrowserMenuSource*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    HRESULT QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return E_NOTIMPL; }
    HRESULT Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override { return E_NOTIMPL; }

    // The handle is the widget's address in disguise, not a native window handle, and must not be
    // given to system calls. The cast to QWidget comes first because the control has several
    // bases, and SendCommand repeats the same conversion to compare.
    HRESULT GetWindow(HWND* phwnd) override
    {
        if (!phwnd)
            return E_INVALIDARG;
        *phwnd = m_control ? reinterpret_cast<HWND>(static_cast<QWidget*>(m_control.data())) : nullptr;
        return m_control ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    HRESULT GetPageMenu(UINT index, BrowserMenu* menu) override
    {
        if (!menu)
            return E_INVALIDARG;
        // There is a single page menu, index 0; other indexes fail, as does a call after the
        // control is gone.
        if (!m_control || index != 0)
            return E_FAIL;
        *menu = m_control->pageMenu();
        return S_OK;
    }
    HRESULT TrackMenu(const BrowserMenu& menu, const POINT* ppt, HWND, UINT* pChosen) override
    {
        if (!pChosen)
            return E_INVALIDARG;
        *pChosen = 0;
        if (!m_control)
            return E_FAIL;
        // The point is in global screen coordinates; without one the menu opens at (0, 0).
        const QPoint at = ppt ? QPoint(ppt->x, ppt->y) : QPoint();
        *pChosen = m_control->trackMenu(menu, at);
        return S_OK;
    }
    HRESULT SendCommand(HWND window, UINT command) override
    {
        // Accepts only the handle that GetWindow gives for this control. S_OK means that the
        // command was passed on, even if runCommand does not know its number.
        if (!m_control || window != reinterpret_cast<HWND>(static_cast<QWidget*>(m_control.data())))
            return E_FAIL;
        m_control->runCommand(command);
        return S_OK;
    }

private:
    ~HtmlViewCommandTarget() = default;
    QPointer<HtmlViewControl> m_control;
};

// Installs the control's own site and command target and sets the default ways of showing menus,
// so the control works before a host changes anything.
HtmlViewControl::HtmlViewControl(QWidget* parent)
    : QWebEngineView(parent), m_defaultSite(new HtmlViewDefaultSite),
      m_commandTarget(new HtmlViewCommandTarget(this))
{
    setPage(new HtmlViewPage(this));
    // Both objects start with a count of 0. With this reference and the one taken by
    // SetClientSite, the default site stands at 2; when a host installs another site it drops to 1
    // and survives, so defaultSite() stays valid.
    m_defaultSite->AddRef();
    m_commandTarget->AddRef();
    SetClientSite(m_defaultSite);
    // popup returns at once, so the menu has to outlive this call and deletes itself when closed.
    m_presenter = [](QMenu* menu, const QPoint& globalPos) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(globalPos);
    };
    // Command 0 becomes a separator; other entries carry their command in the action's data. exec
    // blocks until the menu closes and returns null when it is dismissed, which becomes 0.
    m_tracker = [this](const BrowserMenu& items, const QPoint& globalPos) -> UINT {
        QMenu menu(this);
        for (const BrowserMenuItem& item : items) {
            if (item.command == 0)
                menu.addSeparator();
            else
                menu.addAction(QString::fromStdString(item.text))->setData(item.command);
        }
        const QAction* chosen = menu.exec(globalPos);
        return chosen ? chosen->data().toUInt() : 0;
    };
}

HtmlViewControl::~HtmlViewControl()
{
    // In the viewer the view has already released its wrapper, so this drops the wrapper's last
    // reference and with it the wrapper's hold on the default site. The control's own reference
    // keeps that site alive until the last line.
    SetClientSite(nullptr);
    m_commandTarget->Release();
    m_defaultSite->Release();
}

HRESULT HtmlViewControl::QueryInterface(REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_INVALIDARG;
    *ppvObject = nullptr;
    // Only the embedded-object side is offered. No reference is taken, since AddRef and Release
    // count nothing on this class.
    if (riid != IID_IUnknown && riid != IID_IOleObject)
        return E_NOINTERFACE;
    *ppvObject = static_cast<IOleObject*>(this);
    return S_OK;
}

HRESULT HtmlViewControl::SetClientSite(IOleClientSite* pClientSite)
{
    // The new reference comes before the old one is dropped, so installing the current site again
    // cannot delete it. m_site is switched before Release, so code run by that release already
    // sees the new site. Null uninstalls the site.
    if (pClientSite)
        pClientSite->AddRef();
    IOleClientSite* old = m_site;
    m_site = pClientSite;
    if (old)
        old->Release();
    return S_OK;
}

// Succeeds with a null pointer when no site is installed, so callers must check the pointer as
// well as the result.
HRESULT HtmlViewControl::GetClientSite(IOleClientSite** ppClientSite)
{
    if (!ppClientSite)
        return E_INVALIDARG;
    *ppClientSite = m_site;
    if (m_site)
        m_site->AddRef();
    return S_OK;
}

IOleClientSite* HtmlViewControl::defaultSite() const
{
    return m_defaultSite;
}

QUrl HtmlViewControl::navigableUrl(const QString& address)
{
    // TolerantMode lets QUrl repair common mistakes in the address before the page's rule judges
    // the parsed result.
    const QUrl url(address, QUrl::TolerantMode);
    return HtmlViewPage::isAllowedNavigation(url) ? url : kBlankPage;
}

void HtmlViewControl::Navigate2(const QString& address)
{
    load(navigableUrl(address));
}

// The presenter must be callable, because contextMenuEvent calls it unchecked and an empty
// std::function throws. An empty tracker is allowed: trackMenu then answers 0, as if nothing was
// chosen.
void HtmlViewControl::setMenuPresenter(MenuPresenter presenter)
{
    m_presenter = std::move(presenter);
}

void HtmlViewControl::setMenuTracker(MenuTracker tracker)
{
    m_tracker = std::move(tracker);
}

// Action 5 becomes 0x7000 + 5 = 28677, and actionOfCommand turns 28677 back into 5. View source
// becomes 2139, the number CWebCtrlInterFace filters out.
UINT HtmlViewControl::commandOfAction(int webAction)
{
    if (webAction == QWebEnginePage::ViewSource)
        return 2139;
    return kFirstActionCommand + static_cast<UINT>(webAction);
}

int HtmlViewControl::actionOfCommand(UINT command)
{
    if (command == 2139)
        return QWebEnginePage::ViewSource;
    // The upper bound is exclusive; numbers outside the range, 0 included, give NoWebAction.
    if (command >= kFirstActionCommand && command < kFirstActionCommand + QWebEnginePage::WebActionCount)
        return static_cast<int>(command - kFirstActionCommand);
    return QWebEnginePage::NoWebAction;
}

// The order of the tests decides when several fit: selected text in an input field counts as a
// control, a selected link as text, and an image inside a link as an anchor. The default kind is
// left for clicks that match none of them.
DWORD HtmlViewControl::contextMenuKind() const
{
    const QWebEngineContextMenuData& data = page()->contextMenuData();
    if (data.isContentEditable())
        return CONTEXT_MENU_CONTROL;
    if (!data.selectedText().isEmpty())
        return CONTEXT_MENU_TEXTSELECT;
    if (data.linkUrl().isValid())
        return CONTEXT_MENU_ANCHOR;
    if (data.mediaType() == QWebEngineContextMenuData::MediaTypeImage)
        return CONTEXT_MENU_IMAGE;
    return CONTEXT_MENU_DEFAULT;
}

void HtmlViewControl::contextMenuEvent(QContextMenuEvent* event)
{
    const DWORD kind = contextMenuKind();
    // Starting from S_FALSE means that the engine's menu appears when there is no site or the site
    // has no handler.
    HRESULT result = S_FALSE;
    IDocHostUIHandler* handler = nullptr;
    if (m_site &&
        SUCCEEDED(m_site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler))) &&
        handler) {
        POINT pt{event->globalPos().x(), event->globalPos().y()};
        // The site may run a menu of its own here: keep the control's parts
        // alive through it.
        QPointer<HtmlViewControl> self(this);
        // The local pointer and its extra reference let the target be released even if the
        // control, and m_commandTarget with it, is destroyed during the call.
        IOleCommandTarget* target = m_commandTarget;
        target->AddRef();
        result = handler->ShowContextMenu(kind, &pt, target, nullptr);
        target->Release();
        handler->Release();
        // The control was deleted while the site handled the request, so no member may be touched
        // from here on; the references taken above are already released.
        if (!self)
            return;
    }
    emit contextMenuAnswered(static_cast<int>(kind), result);
    event->accept();
    // Only S_OK suppresses the engine's menu. Failure codes such as E_FAIL or E_NOTIMPL lead to it
    // just as S_FALSE does.
    if (result == S_OK)
        return;
    if (QMenu* menu = page()->createStandardContextMenu())
        m_presenter(menu, event->globalPos());
}

// Builds the engine's standard menu only to read it. The entries copy the texts, so they stay
// valid after the temporary menu is deleted on return; without a menu the list is empty.
BrowserMenu HtmlViewControl::pageMenu() const
{
    BrowserMenu items;
    std::unique_ptr<QMenu> menu(page()->createStandardContextMenu());
    if (!menu)
        return items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            items.push_back({0, std::string()});
            continue;
        }
        // An entry is recognised by being the very QAction that the page holds for a web action.
        // Entries that match none are left out, as there would be no command number to run them
        // by.
        for (int a = 0; a < QWebEnginePage::WebActionCount; ++a) {
            if (page()->action(static_cast<QWebEnginePage::WebAction>(a)) == action) {
                items.push_back({commandOfAction(a), action->text().toStdString()});
                break;
            }
        }
    }
    return items;
}

UINT HtmlViewControl::trackMenu(const BrowserMenu& menu, const QPoint& globalPos)
{
    return m_tracker ? m_tracker(menu, globalPos) : 0;
}

// Unknown numbers are ignored, so a host may send back a command that this browser does not have.
void HtmlViewControl::runCommand(UINT command)
{
    const int action = actionOfCommand(command);
    if (action != QWebEnginePage::NoWebAction)
        page()->triggerAction(static_cast<QWebEnginePage::WebAction>(action));
}
