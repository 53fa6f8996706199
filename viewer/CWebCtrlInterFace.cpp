/*
 * Stands between a browser control and the site it had before, passing calls on and giving fixed
 * answers when there is nothing to pass them to. Site calls depend on m_defaultSite and handler
 * calls on m_defaultHandler; both are set together by SetDefaultClientSite, but the handler can be
 * null while the site is not. Context-menu requests are routed by m_menuMode, which is read afresh
 * for each request. In the view-source mode the object fetches the browser's menu from the command
 * target, filters it, has it tracked and sends the choice back.
 */
#include "viewer/CWebCtrlInterFace.h"

#include <algorithm>

namespace {

// Drops one reference and nulls the pointer, so a second call on the same variable does nothing.
// Null is accepted, which lets callers clean up without tracking which interfaces they obtained.
template <typename T> void releaseAndClear(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

} // namespace

CWebCtrlInterFace::~CWebCtrlInterFace()
{
    releaseAndClear(m_defaultHandler);
    releaseAndClear(m_defaultSite);
}

// The site must not be this object itself: forwarded calls would then recurse without end, and the
// reference to itself would keep the count from reaching 0.
void CWebCtrlInterFace::SetDefaultClientSite(IOleClientSite* site)
{
    // Take the new references before giving up the old ones: the site handed
    // in may be the one held, kept alive only by this object.
    IDocHostUIHandler* handler = nullptr;
    if (site) {
        site->AddRef();
        // A successful QueryInterface already returns a counted reference, so the handler needs no
        // AddRef of its own, unlike the site above.
        if (FAILED(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler))))
            handler = nullptr;
    }
    releaseAndClear(m_defaultHandler);
    releaseAndClear(m_defaultSite);
    m_defaultSite = site;
    m_defaultHandler = handler;
}

HRESULT CWebCtrlInterFace::QueryInterface(REFIID riid, void** ppvObject)
{
    return queryClientSite(this, riid, ppvObject);
}

// --- IOleClientSite -------------------------------------------------------

HRESULT CWebCtrlInterFace::SaveObject()
{
    return m_defaultSite ? m_defaultSite->SaveObject() : E_FAIL;
}

// Without a default site the out pointer is cleared before the error goes back, so the caller is
// not left with a stale value. The other methods here that return a pointer do the same in their
// fallback.
HRESULT CWebCtrlInterFace::GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk)
{
    if (m_defaultSite)
        return m_defaultSite->GetMoniker(dwAssign, dwWhichMoniker, ppmk);
    comClearOut(ppmk);
    return E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::GetContainer(IOleContainer** ppContainer)
{
    if (m_defaultSite)
        return m_defaultSite->GetContainer(ppContainer);
    comClearOut(ppContainer);
    return E_NOINTERFACE;
}

// Without a default site this and OnShowWindow report success, as there is nothing to do, while
// SaveObject fails because nobody can save.
HRESULT CWebCtrlInterFace::ShowObject()
{
    return m_defaultSite ? m_defaultSite->ShowObject() : S_OK;
}

HRESULT CWebCtrlInterFace::OnShowWindow(BOOL fShow)
{
    return m_defaultSite ? m_defaultSite->OnShowWindow(fShow) : S_OK;
}

HRESULT CWebCtrlInterFace::RequestNewObjectLayout()
{
    return m_defaultSite ? m_defaultSite->RequestNewObjectLayout() : E_NOTIMPL;
}

// --- IDocHostUIHandler ----------------------------------------------------

HRESULT CWebCtrlInterFace::ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                           IDispatch* pdispReserved)
{
    // S_OK tells the control that the request is dealt with, so it shows no menu; S_FALSE makes it
    // show the engine's own. The clicked kind matters too: with NoViewSource, a click on plain
    // page area gets the filtered menu, while a click on a link is forwarded.
    switch (m_menuMode) {
    case Suppressed:
        return S_OK;
    case SelectionOnly:
        if (dwID == CONTEXT_MENU_TEXTSELECT)
            return forwardContextMenu(dwID, ppt, pcmdtReserved, pdispReserved);
        return S_OK;
    case NoViewSource:
        if (dwID == CONTEXT_MENU_DEFAULT)
            return ShowMenuWithoutViewSource(pcmdtReserved, 0, ppt);
        return forwardContextMenu(dwID, ppt, pcmdtReserved, pdispReserved);
    case CustomMenu:
        if (dwID == CONTEXT_MENU_DEFAULT)
            return ShowCustomMenu(pcmdtReserved, ppt);
        return forwardContextMenu(dwID, ppt, pcmdtReserved, pdispReserved);
    // Covers PassThrough and also other numbers, since m_menuMode is a plain int that can hold
    // values outside the enum.
    default:
        return forwardContextMenu(dwID, ppt, pcmdtReserved, pdispReserved);
    }
}

HRESULT CWebCtrlInterFace::forwardContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                              IDispatch* pdispReserved)
{
    // S_FALSE lets the browser show its own menu.
    return m_defaultHandler ? m_defaultHandler->ShowContextMenu(dwID, ppt, pcmdtReserved, pdispReserved)
                            : S_FALSE;
}

HRESULT CWebCtrlInterFace::GetHostInfo(DOCHOSTUIINFO* pInfo)
{
    return m_defaultHandler ? m_defaultHandler->GetHostInfo(pInfo) : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                                  IOleCommandTarget* pCommandTarget, IOleInPlaceFrame* pFrame,
                                  IOleInPlaceUIWindow* pDoc)
{
    return m_defaultHandler ? m_defaultHandler->ShowUI(dwID, pActiveObject, pCommandTarget, pFrame, pDoc)
                            : S_FALSE;
}

HRESULT CWebCtrlInterFace::HideUI()
{
    return m_defaultHandler ? m_defaultHandler->HideUI() : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::UpdateUI()
{
    return m_defaultHandler ? m_defaultHandler->UpdateUI() : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::EnableModeless(BOOL fEnable)
{
    return m_defaultHandler ? m_defaultHandler->EnableModeless(fEnable) : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::OnDocWindowActivate(BOOL fActivate)
{
    return m_defaultHandler ? m_defaultHandler->OnDocWindowActivate(fActivate) : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::OnFrameWindowActivate(BOOL fActivate)
{
    return m_defaultHandler ? m_defaultHandler->OnFrameWindowActivate(fActivate) : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow)
{
    return m_defaultHandler ? m_defaultHandler->ResizeBorder(prcBorder, pUIWindow, fRameWindow) : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID)
{
    return m_defaultHandler ? m_defaultHandler->TranslateAccelerator(lpMsg, pguidCmdGroup, nCmdID)
                            : E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw)
{
    if (m_defaultHandler)
        return m_defaultHandler->GetOptionKeyPath(pchKey, dw);
    comClearOut(pchKey);
    return E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget)
{
    if (m_defaultHandler) {
        const HRESULT hr = m_defaultHandler->GetDropTarget(pDropTarget, ppDropTarget);
        // S_FALSE counts as success under SUCCEEDED, so it is turned into E_FAIL to keep a caller
        // from taking it for a supplied drop target. Other results pass through as they are.
        return hr == S_FALSE ? E_FAIL : hr;
    }
    comClearOut(ppDropTarget);
    return E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::GetExternal(IDispatch** ppDispatch)
{
    if (m_defaultHandler)
        return m_defaultHandler->GetExternal(ppDispatch);
    comClearOut(ppDispatch);
    return E_NOTIMPL;
}

HRESULT CWebCtrlInterFace::TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut)
{
    if (m_defaultHandler)
        return m_defaultHandler->TranslateUrl(dwTranslate, pchURLIn, ppchURLOut);
    comClearOut(ppchURLOut);
    // S_FALSE with a cleared output says that the URL was not translated; FilterDataObject answers
    // in the same way for its data object.
    return S_FALSE;
}

HRESULT CWebCtrlInterFace::FilterDataObject(IDataObject* pDO, IDataObject** ppDORet)
{
    if (m_defaultHandler)
        return m_defaultHandler->FilterDataObject(pDO, ppDORet);
    comClearOut(ppDORet);
    return S_FALSE;
}

// --- Menus ----------------------------------------------------------------

HRESULT CWebCtrlInterFace::ShowMenuWithoutViewSource(IUnknown* pcmdtReserved, UINT index, POINT* ppt)
{
    // The command target owns the browser's menus: it names the window that
    // owns the menu and carries out the chosen command there. Without it, or
    // without any of its parts, there is no menu to show.
    if (!pcmdtReserved)
        return S_OK;
    IOleCommandTarget* target = nullptr;
    IOleWindow* window = nullptr;
    IBrowserMenuSource* source = nullptr;
    // The results are not checked here; the null tests below decide instead. This relies on a
    // failed QueryInterface leaving its pointer null, as HtmlViewCommandTarget does.
    pcmdtReserved->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&target));
    pcmdtReserved->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&window));
    pcmdtReserved->QueryInterface(IID_IBrowserMenuSource, reinterpret_cast<void**>(&source));

    HWND owner = nullptr;
    BrowserMenu menu;
    // The tests run left to right, so source and window are used only once known to be non-null,
    // and no menu is built when the owner window cannot be had.
    if (target && window && source && SUCCEEDED(window->GetWindow(&owner)) &&
        SUCCEEDED(source->GetPageMenu(index, &menu))) {
        // Only the two view-source commands go; separators, which carry command 0, stay. A menu of
        // 2139, 0 and 28677 becomes 0 and 28677.
        menu.erase(std::remove_if(menu.begin(), menu.end(),
                                  [](const BrowserMenuItem& item) {
                                      return item.command == kViewSourceCommand ||
                                             item.command == kHiddenPageCommand;
                                  }),
                   menu.end());
        // 0 means that the user dismissed the menu, so no command is sent. A separator can never
        // be mistaken for a choice, as it has the same number.
        UINT chosen = 0;
        if (SUCCEEDED(source->TrackMenu(menu, ppt, owner, &chosen)) && chosen != 0)
            source->SendCommand(owner, chosen);
    }
    // Reached on success and failure alike, since each pointer that was obtained holds a reference
    // on the command target.
    releaseAndClear(source);
    releaseAndClear(window);
    releaseAndClear(target);
    return S_OK;
}

HRESULT CWebCtrlInterFace::ShowCustomMenu(IUnknown*, POINT*)
{
    return S_OK;
}
