#pragma once

// The few COM-style interfaces through which the page viewer's browser control
// talks to its client site, declared by us and no larger than the viewer
// needs. Nothing crosses a process boundary: the interfaces are plain C++
// abstract classes with the standard method orders and signatures, and the
// parameter types the viewer never looks into are opaque.
//
// Reference counting follows COM: QueryInterface and AddRef hand out one
// reference each, Release gives it back, and an object deletes itself when its
// count reaches 0. No caller may delete an interface pointer; the destructors
// are protected for that reason.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using BOOL = int;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPWSTR = OLECHAR*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr bool SUCCEEDED(HRESULT hr)
{
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr)
{
    return hr < 0;
}

struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !(a == b);
}
using IID = GUID;
using REFIID = const IID&;

struct POINT
{
    LONG x;
    LONG y;
};
struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPCRECT = const RECT*;
struct MSG;
using LPMSG = MSG*;

// A window handle: the widget that owns a menu or receives its command.
struct HWND__;
using HWND = HWND__*;

// Types passed through unread.
struct IMoniker;
struct IOleContainer;
struct IDispatch;
struct IDropTarget;
struct IDataObject;
struct IOleInPlaceActiveObject;
struct IOleInPlaceFrame;
struct IOleInPlaceUIWindow;
struct DOCHOSTUIINFO;
struct OLECMD;
struct OLECMDTEXT;
struct VARIANT;

// The public identifiers of the standard interfaces; ours have their own.
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleClientSite = {0x00000118, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleWindow = {0x00000114, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID IID_IOleCommandTarget = {
    0xB722BCCB, 0x4E68, 0x101B, {0xA2, 0xBC, 0x00, 0xAA, 0x00, 0x40, 0x47, 0x70}};
constexpr IID IID_IDocHostUIHandler = {
    0xBD3F23C0, 0xD43E, 0x11CF, {0x89, 0x3B, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x1A}};
constexpr IID IID_IBrowserMenuSource = {
    0x6B1D3A52, 0x2F0C, 0x4E5B, {0x9A, 0x41, 0x50, 0x61, 0x67, 0x65, 0x6C, 0x74}};

struct IUnknown
{
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

struct IOleClientSite : IUnknown
{
    virtual HRESULT SaveObject() = 0;
    virtual HRESULT GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) = 0;
    virtual HRESULT GetContainer(IOleContainer** ppContainer) = 0;
    virtual HRESULT ShowObject() = 0;
    virtual HRESULT OnShowWindow(BOOL fShow) = 0;
    virtual HRESULT RequestNewObjectLayout() = 0;

protected:
    ~IOleClientSite() = default;
};

struct IOleCommandTarget : IUnknown
{
    virtual HRESULT QueryStatus(const GUID* pguidCmdGroup, ULONG cCmds, OLECMD* prgCmds,
                                OLECMDTEXT* pCmdText) = 0;
    virtual HRESULT Exec(const GUID* pguidCmdGroup, DWORD nCmdID, DWORD nCmdexecopt, VARIANT* pvaIn,
                         VARIANT* pvaOut) = 0;

protected:
    ~IOleCommandTarget() = default;
};

struct IOleWindow : IUnknown
{
    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;

protected:
    ~IOleWindow() = default;
};

// Context-menu kinds the browser asks its host about.
enum : DWORD {
    CONTEXT_MENU_DEFAULT = 0,
    CONTEXT_MENU_IMAGE = 1,
    CONTEXT_MENU_CONTROL = 2,
    CONTEXT_MENU_TEXTSELECT = 4,
    CONTEXT_MENU_ANCHOR = 5,
};

struct IDocHostUIHandler : IUnknown
{
    virtual HRESULT ShowContextMenu(DWORD dwID, POINT* ppt, IUnknown* pcmdtReserved,
                                    IDispatch* pdispReserved) = 0;
    virtual HRESULT GetHostInfo(DOCHOSTUIINFO* pInfo) = 0;
    virtual HRESULT ShowUI(DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                           IOleCommandTarget* pCommandTarget, IOleInPlaceFrame* pFrame,
                           IOleInPlaceUIWindow* pDoc) = 0;
    virtual HRESULT HideUI() = 0;
    virtual HRESULT UpdateUI() = 0;
    virtual HRESULT EnableModeless(BOOL fEnable) = 0;
    virtual HRESULT OnDocWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT OnFrameWindowActivate(BOOL fActivate) = 0;
    virtual HRESULT ResizeBorder(LPCRECT prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow) = 0;
    virtual HRESULT TranslateAccelerator(LPMSG lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID) = 0;
    virtual HRESULT GetOptionKeyPath(LPOLESTR* pchKey, DWORD dw) = 0;
    virtual HRESULT GetDropTarget(IDropTarget* pDropTarget, IDropTarget** ppDropTarget) = 0;
    virtual HRESULT GetExternal(IDispatch** ppDispatch) = 0;
    virtual HRESULT TranslateUrl(DWORD dwTranslate, LPWSTR pchURLIn, LPWSTR* ppchURLOut) = 0;
    virtual HRESULT FilterDataObject(IDataObject* pDO, IDataObject** ppDORet) = 0;

protected:
    ~IDocHostUIHandler() = default;
};

// Only the two methods of the embedded object that the viewer uses.
struct IOleObject : IUnknown
{
    virtual HRESULT SetClientSite(IOleClientSite* pClientSite) = 0;
    virtual HRESULT GetClientSite(IOleClientSite** ppClientSite) = 0;

protected:
    ~IOleObject() = default;
};

// The browser's own page menu, offered by the browser's command target so
// that a host can show it changed: the entries, tracking the menu at a point
// (0 when nothing was chosen), and carrying out a chosen command in the
// window that owns the menu.
struct BrowserMenuItem
{
    UINT command; // 0 for a separator
    std::string text;
};
using BrowserMenu = std::vector<BrowserMenuItem>;

struct IBrowserMenuSource : IUnknown
{
    virtual HRESULT GetPageMenu(UINT index, BrowserMenu* menu) = 0;
    virtual HRESULT TrackMenu(const BrowserMenu& menu, const POINT* ppt, HWND owner, UINT* pChosen) = 0;
    virtual HRESULT SendCommand(HWND window, UINT command) = 0;

protected:
    ~IBrowserMenuSource() = default;
};

// Sets a caller's out-pointer to null, where the caller gave one.
template <typename T> void comClearOut(T** pp)
{
    if (pp)
        *pp = nullptr;
}

// The reference count of an object of ours implementing `Interfaces`: one
// count for all its interface parts, starting at 0 (the creator adds the
// first reference). Release deletes the object when the count falls back to
// 0; an object with a hidden destructor befriends this class for that.
template <typename Derived, typename... Interfaces> class KxComObject : public Interfaces...
{
public:
    ULONG AddRef() override { return static_cast<ULONG>(++m_refCount); }
    ULONG Release() override
    {
        // The count is read into a local before the object may be gone.
        const LONG count = --m_refCount;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return static_cast<ULONG>(count);
    }

protected:
    ~KxComObject() = default;

private:
    std::atomic<LONG> m_refCount{0};
};

// QueryInterface of a client site that is its own UI handler: both parts
// share the object's one count.
template <typename Site> HRESULT queryClientSite(Site* site, REFIID riid, void** ppvObject)
{
    if (!ppvObject)
        return E_INVALIDARG;
    *ppvObject = nullptr;
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *ppvObject = static_cast<IOleClientSite*>(site);
    else if (riid == IID_IDocHostUIHandler)
        *ppvObject = static_cast<IDocHostUIHandler*>(site);
    else
        return E_NOINTERFACE;
    site->AddRef();
    return S_OK;
}
