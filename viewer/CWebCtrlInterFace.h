#pragma once

#include "platform/KxComLite.h"

// What happens when the browser asks its host for a context menu.
enum ContextMenuMode : int {
    PassThrough = 0,   // every request goes to the default handler
    Suppressed = 1,    // no menu at all
    SelectionOnly = 2, // only the text-selection menu, from the default handler
    NoViewSource = 3,  // the page menu without its view-source entry
    CustomMenu = 4,    // the page menu replaced by our own (empty) menu
};

// The client site the viewer installs in its browser control, standing
// between the control and the site the view gave it (the default site).
// Every call goes on to the default site or to its IDocHostUIHandler and comes
// back unchanged; only the context menu is decided here, by m_menuMode.
//
// One object, two interface parts, one reference count: the handler part's
// QueryInterface, AddRef and Release lead to the object's own. The count
// starts at 0 (the creator adds the first reference) and the object deletes
// itself when it falls back to 0, releasing the default site and handler.
class CWebCtrlInterFace : public KxComObject<CWebCtrlInterFace, IOleClientSite, IDocHostUIHandler>
{
    friend class KxComObject<CWebCtrlInterFace, IOleClientSite, IDocHostUIHandler>;

public:
    // Commands of the browser's page menu that the view-source mode removes.
    static constexpr UINT kViewSourceCommand = 2139;
    static constexpr UINT kHiddenPageCommand = 6047;

    CWebCtrlInterFace() = default;
    CWebCtrlInterFace(const CWebCtrlInterFace&) = delete;
    CWebCtrlInterFace& operator=(const CWebCtrlInterFace&) = delete;

    // Keeps a reference to site and to its IDocHostUIHandler (null when it has
    // none); null releases both.
    void SetDefaultClientSite(IOleClientSite* site);

    IOleClientSite* defaultSite() const { return m_defaultSite; }
    IDocHostUIHandler* defaultHandler() const { return m_defaultHandler; }

    // IUnknown (shared by both parts; AddRef and Release are the count's)
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;

    // IOleClientSite
    HRESULT SaveObject() override;
    HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override;
    HRESULT GetContainer(IOleContainer** ppContainer) override;
    HRESULT ShowObject() override;
    HRESULT OnShowWindow(BOOL fShow) override;
    HRESULT RequestNewObjectLayout() override;

    // IDocHostUIHandler
    HRESULT ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                            IDispatch* pdispReserved) override;
    HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) override;
    HRESULT ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject, IOleCommandTarget* pCommandTarget,
                   IOleInPlaceFrame* pFrame, IOleInPlaceUIWindow* pDoc) override;
    HRESULT HideUI() override;
    HRESULT UpdateUI() override;
    HRESULT EnableModeless(BOOL fEnable) override;
    HRESULT OnDocWindowActivate(BOOL fActivate) override;
    HRESULT OnFrameWindowActivate(BOOL fActivate) override;
    HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) override;
    HRESULT TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) override;
    HRESULT GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) override;
    HRESULT GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) override;
    HRESULT GetExternal(IDispatch** ppDispatch) override;
    HRESULT TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) override;
    HRESULT FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) override;

    // Set directly by the owner; the viewer uses Suppressed.
    int m_menuMode = PassThrough;

protected:
    virtual ~CWebCtrlInterFace();

    // The browser's page menu without its view-source entries, shown through
    // the menu source that the command target offers. Always S_OK.
    HRESULT ShowMenuWithoutViewSource(IUnknown* pcmdtReserved, UINT index, POINT* ppt);
    // This system has no custom menu: nothing is shown. Always S_OK.
    HRESULT ShowCustomMenu(IUnknown* pcmdtReserved, POINT* ppt);

private:
    HRESULT forwardContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved, IDispatch* pdispReserved);

    IOleClientSite* m_defaultSite = nullptr;
    IDocHostUIHandler* m_defaultHandler = nullptr;
};
