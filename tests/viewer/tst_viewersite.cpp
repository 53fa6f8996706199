// The viewer's client-site wrapper and its command line, without a window or
// a web engine: reference counts, interface queries, forwarding to the
// default site, the context-menu modes, and the positional arguments.
#include <QtTest>
#include <functional>
#include <map>

#include "viewer/CMyCommandLineInfo.h"
#include "viewer/CWebCtrlInterFace.h"

namespace {

// The value is a success code but neither S_OK nor S_FALSE, so a wrapper that replaced the site's
// answer with one of those would be noticed.
constexpr HRESULT kForwarded = 0x2A; // what the fake answers, to see it come back unchanged

// A default site as a browser host would give it: an IOleClientSite, with an
// IDocHostUIHandler when asked for one. It records every call and never
// deletes itself, so a test can look at its count after the wrapper is gone.
class FakeSite : public IOleClientSite, public IDocHostUIHandler
{
public:
    explicit FakeSite(bool hasHandler) : m_hasHandler(hasHandler) {}
    ~FakeSite() = default;

    // The out-pointer is cleared first, so a refused query leaves null behind. A granted one adds
    // a reference, which the asker owes back through Release().
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        // IUnknown has to be answered through one fixed base: both bases derive from it, and COM
        // compares IUnknown pointers to tell whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite*>(this);
        else if (riid == IID_IDocHostUIHandler && m_hasHandler)
            *ppv = static_cast<IDocHostUIHandler*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    // The count starts at 0 rather than 1, because the object lives on the test's stack and holds
    // no reference to itself. What refs shows is therefore exactly what the wrapper holds.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        // Releases are counted apart from refs. With refs unsigned, one release too many would
        // wrap round to a huge number, while releases says how many there were.
        ++releases;
        return --refs;
    }

    // Common body of the forwarded methods. It notes the method's name, keeps the address of the
    // caller's out-pointer and gives back the configured result. It never writes through out, so a
    // sentinel placed there by a test survives the call. The names must match the keys in
    // forwardedMethods(), since forwarding() compares the two.
    HRESULT record(const char* name, void* out = nullptr)
    {
        calls << QString::fromLatin1(name);
        lastOut = out;
        return result;
    }
    HRESULT SaveObject() override { return record("SaveObject"); }
    HRESULT GetMoniker(DWORD, DWORD, IMoniker** p) override { return record("GetMoniker", p); }
    HRESULT GetContainer(IOleContainer** p) override { return record("GetContainer", p); }
    HRESULT ShowObject() override { return record("ShowObject"); }
    HRESULT OnShowWindow(BOOL) override { return record("OnShowWindow"); }
    HRESULT RequestNewObjectLayout() override { return record("RequestNewObjectLayout"); }
    HRESULT ShowContextMenu(DWORD kind, POINT*, IUnknown*, IDispatch*) override
    {
        menuKinds << int(kind);
        return record("ShowContextMenu");
    }
    HRESULT GetHostInfo(DOCHOSTUIINFO*) override { return record("GetHostInfo"); }
    HRESULT ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                   IOleInPlaceUIWindow*) override
    {
        return record("ShowUI");
    }
    HRESULT HideUI() override { return record("HideUI"); }
    HRESULT UpdateUI() override { return record("UpdateUI"); }
    HRESULT EnableModeless(BOOL) override { return record("EnableModeless"); }
    HRESULT OnDocWindowActivate(BOOL) override { return record("OnDocWindowActivate"); }
    HRESULT OnFrameWindowActivate(BOOL) override { return record("OnFrameWindowActivate"); }
    HRESULT ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return record("ResizeBorder"); }
    HRESULT TranslateAccelerator(LPMSG, const GUID*, DWORD) override
    {
        return record("TranslateAccelerator");
    }
    HRESULT GetOptionKeyPath(LPOLESTR* p, DWORD) override { return record("GetOptionKeyPath", p); }
    HRESULT GetDropTarget(IDropTarget*, IDropTarget** p) override { return record("GetDropTarget", p); }
    HRESULT GetExternal(IDispatch** p) override { return record("GetExternal", p); }
    HRESULT TranslateUrl(DWORD, LPWSTR, LPWSTR* p) override { return record("TranslateUrl", p); }
    HRESULT FilterDataObject(IDataObject*, IDataObject** p) override { return record("FilterDataObject", p); }

    bool m_hasHandler;
    ULONG refs = 0;
    int releases = 0;
    // The answer of every method that goes through record(). QueryInterface() does not use it, so
    // a test may set a failure or S_FALSE here and the wrapper still finds the handler.
    HRESULT result = kForwarded;
    QStringList calls;
    QList<int> menuKinds;
    void* lastOut = nullptr;
};

// The browser's command target for the page menu: the window owning it,
// the menu itself, tracking and the chosen command.
class FakeCommandTarget : public IOleCommandTarget, public IOleWindow, public IBrowserMenuSource
{
public:
    // choice is the command TrackMenu() reports as picked, with 0 standing for a menu closed
    // without a choice. With hasWindow false the IOleWindow query fails.
    FakeCommandTarget(bool hasWindow, UINT choice) : m_hasWindow(hasWindow), m_choice(choice) {}

    // IOleWindow is granted on condition, the other interfaces without one. A granted query
    // counts, and pageMenuWithoutViewSource() expects refs to be back at 0 afterwards, so the
    // wrapper must release what it asked for.
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IOleCommandTarget)
            *ppv = static_cast<IOleCommandTarget*>(this);
        else if (riid == IID_IOleWindow && m_hasWindow)
            *ppv = static_cast<IOleWindow*>(this);
        else if (riid == IID_IBrowserMenuSource)
            *ppv = static_cast<IBrowserMenuSource*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }

    HRESULT QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) override { return E_NOTIMPL; }
    HRESULT Exec(const GUID*, DWORD, DWORD, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    // The handle is the object's own address: unique and not null, which is enough to compare, but
    // no real window stands behind it.
    HRESULT GetWindow(HWND* phwnd) override
    {
        *phwnd = window();
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Of these five entries the test expects 0x7000, 0 and 0x7005 to reach TrackMenu(). The
    // wrapper has to take out 2139 and 6047 on the way, while the entry with command 0 and no text
    // has to stay.
    HRESULT GetPageMenu(UINT, BrowserMenu* menu) override
    {
        *menu = {{0x7000, "Back"}, {0, ""}, {2139, "View source"}, {6047, "Hidden"}, {0x7005, "Reload"}};
        return S_OK;
    }
    // Takes the place of a blocking popup: it notes the commands and the owner, then answers at
    // once with the preset choice. The list is appended to, so a second menu in one test would add
    // to it.
    HRESULT TrackMenu(const BrowserMenu& menu, const POINT*, HWND owner, UINT* chosen) override
    {
        for (const BrowserMenuItem& item : menu)
            tracked << item.command;
        trackedOwner = owner;
        *chosen = m_choice;
        return S_OK;
    }
    HRESULT SendCommand(HWND target, UINT command) override
    {
        sent << qMakePair(target, command);
        return S_OK;
    }

    HWND window() { return reinterpret_cast<HWND>(this); }

    bool m_hasWindow;
    UINT m_choice;
    ULONG refs = 0;
    QList<UINT> tracked;
    HWND trackedOwner = nullptr;
    QList<QPair<HWND, UINT>> sent;
};

// A wrapper holding one reference for the test.
CWebCtrlInterFace* newWrapper()
{
    // A new wrapper starts with count 0, as the AddRef() results in bothPartsShareOneCount() show,
    // so this first reference makes it 1. The tests give it back with Release() and expect 0; they
    // never delete the wrapper themselves.
    auto* wrapper = new CWebCtrlInterFace;
    wrapper->AddRef();
    return wrapper;
}

// Calls one forwarded method by name with a sentinel in its out-pointer;
// out receives what the method left there.
using Call = std::function<HRESULT(CWebCtrlInterFace*, void**)>;
// The keys double as method names in the data tables and as the names FakeSite records. Entries
// for methods without an out-pointer ignore their second argument, so whatever the test put there
// must come back untouched. ShowContextMenu has no entry: its answer depends on the menu mode, and
// contextMenuModes() covers it.
const std::map<QString, Call>& forwardedMethods()
{
    static const std::map<QString, Call> methods = {
        {"SaveObject", [](CWebCtrlInterFace* w, void**) { return w->SaveObject(); }},
        {"GetMoniker", [](CWebCtrlInterFace* w, void** o) { return w->GetMoniker(0, 0, (IMoniker**)o); }},
        {"GetContainer", [](CWebCtrlInterFace* w, void** o) { return w->GetContainer((IOleContainer**)o); }},
        {"ShowObject", [](CWebCtrlInterFace* w, void**) { return w->ShowObject(); }},
        {"OnShowWindow", [](CWebCtrlInterFace* w, void**) { return w->OnShowWindow(1); }},
        {"RequestNewObjectLayout", [](CWebCtrlInterFace* w, void**) { return w->RequestNewObjectLayout(); }},
        {"GetHostInfo", [](CWebCtrlInterFace* w, void**) { return w->GetHostInfo(nullptr); }},
        {"ShowUI",
         [](CWebCtrlInterFace* w, void**) { return w->ShowUI(0, nullptr, nullptr, nullptr, nullptr); }},
        {"HideUI", [](CWebCtrlInterFace* w, void**) { return w->HideUI(); }},
        {"UpdateUI", [](CWebCtrlInterFace* w, void**) { return w->UpdateUI(); }},
        {"EnableModeless", [](CWebCtrlInterFace* w, void**) { return w->EnableModeless(1); }},
        {"OnDocWindowActivate", [](CWebCtrlInterFace* w, void**) { return w->OnDocWindowActivate(1); }},
        {"OnFrameWindowActivate", [](CWebCtrlInterFace* w, void**) { return w->OnFrameWindowActivate(1); }},
        {"ResizeBorder", [](CWebCtrlInterFace* w, void**) { return w->ResizeBorder(nullptr, nullptr, 0); }},
        {"TranslateAccelerator",
         [](CWebCtrlInterFace* w, void**) { return w->TranslateAccelerator(nullptr, nullptr, 0); }},
        {"GetOptionKeyPath",
         [](CWebCtrlInterFace* w, void** o) { return w->GetOptionKeyPath((LPOLESTR*)o, 0); }},
        {"GetDropTarget",
         [](CWebCtrlInterFace* w, void** o) { return w->GetDropTarget(nullptr, (IDropTarget**)o); }},
        {"GetExternal", [](CWebCtrlInterFace* w, void** o) { return w->GetExternal((IDispatch**)o); }},
        {"TranslateUrl",
         [](CWebCtrlInterFace* w, void** o) { return w->TranslateUrl(0, nullptr, (LPWSTR*)o); }},
        {"FilterDataObject",
         [](CWebCtrlInterFace* w, void** o) { return w->FilterDataObject(nullptr, (IDataObject**)o); }},
    };
    return methods;
}

// A non-null value that is never dereferenced. It lets a test tell an out-pointer that was set to
// null from one that was not touched.
void* const kSentinel = reinterpret_cast<void*>(0x5EED);

} // namespace

// The fakes live on the stack of the test, and the wrapper releases its default site at its own
// last Release(). A test therefore has to let go of the wrapper before its FakeSite goes out of
// scope.
class TestViewerSite : public QObject
{
    Q_OBJECT

private slots:
    // The first argument is the address and the second the caption, whatever they contain. One
    // leading '/' or '-' is dropped from each, and further arguments have no effect.
    void commandLineTakesArgumentsByPosition_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("title");

        QTest::newRow("address and caption as the main program passes them")
            << QStringList{"/http://h/vorl/KxClientService/jump.jsp?fun=PickUpGoodsAdd&u=abc", "/提货申请"}
            << "http://h/vorl/KxClientService/jump.jsp?fun=PickUpGoodsAdd&u=abc"
            << "提货申请";
        QTest::newRow("a third argument is ignored") << QStringList{"/a", "/b", "/c"} << "a"
                                                     << "b";
        QTest::newRow("a dash counts like a slash") << QStringList{"-a", "-b"} << "a"
                                                    << "b";
        // A single character is removed, not a run of them: "//a" becomes "/a" and "--b" becomes
        // "-b".
        QTest::newRow("only one switch character goes") << QStringList{"//a", "--b"} << "/a"
                                                        << "-b";
        QTest::newRow("no arguments: empty address and caption") << QStringList{} << ""
                                                                 << "";
        QTest::newRow("no caption: an empty one") << QStringList{"/a"} << "a"
                                                  << "";
        QTest::newRow("an argument without switch character still counts")
            << QStringList{"http://h/p", "/t"} << "http://h/p"
            << "t";
        QTest::newRow("a bare switch character is an empty argument") << QStringList{"/", "/t"} << ""
                                                                      << "t";
        QTest::newRow("toolkit switches are plain arguments")
            << QStringList{"-platform", "offscreen", "-style"} << "platform"
            << "offscreen";
    }
    void commandLineTakesArgumentsByPosition()
    {
        QFETCH(QStringList, arguments);
        CMyCommandLineInfo info;
        info.parse(arguments);
        QTEST(info.m_strUrl, "url");
        QTEST(info.m_strTitle, "title");
    }

    void queryInterface_data()
    {
        QTest::addColumn<QString>("iid");
        QTest::addColumn<HRESULT>("result");
        QTest::addColumn<QString>("part");

        QTest::newRow("IUnknown gives the client-site part") << "IUnknown" << S_OK << "site";
        QTest::newRow("IOleClientSite gives the client-site part") << "IOleClientSite" << S_OK << "site";
        QTest::newRow("IDocHostUIHandler gives the handler part") << "IDocHostUIHandler" << S_OK << "handler";
        QTest::newRow("IOleObject is not offered") << "IOleObject" << E_NOINTERFACE << "none";
        QTest::newRow("IOleWindow is not offered") << "IOleWindow" << E_NOINTERFACE << "none";
    }
    void queryInterface()
    {
        QFETCH(QString, iid);
        QFETCH(HRESULT, result);
        QFETCH(QString, part);
        // value() gives a default-constructed IID for a name that is not listed, so a new row
        // needs an entry here as well.
        static const QHash<QString, IID> iids = {{"IUnknown", IID_IUnknown},
                                                 {"IOleClientSite", IID_IOleClientSite},
                                                 {"IDocHostUIHandler", IID_IDocHostUIHandler},
                                                 {"IOleObject", IID_IOleObject},
                                                 {"IOleWindow", IID_IOleWindow}};
        CWebCtrlInterFace* wrapper = newWrapper();
        void* out = kSentinel;
        QCOMPARE(wrapper->QueryInterface(iids.value(iid), &out), result);
        // Both parts are compared as plain addresses. The two bases sit at different places in the
        // object, so returning the wrong one would give a caller the wrong method table.
        if (part == "site")
            QCOMPARE(out, static_cast<void*>(static_cast<IOleClientSite*>(wrapper)));
        else if (part == "handler")
            QCOMPARE(out, static_cast<void*>(static_cast<IDocHostUIHandler*>(wrapper)));
        else
            QCOMPARE(out, nullptr);
        // A handed-out interface holds one reference: 1 + 1 is left before
        // the two releases.
        const ULONG expected = result == S_OK ? 2 : 1;
        if (result == S_OK)
            QCOMPARE(wrapper->Release(), expected - 1);
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    void queryInterfaceWithoutOutPointerIsInvalid()
    {
        CWebCtrlInterFace* wrapper = newWrapper();
        // The call must be refused before anything is counted: the one release after it has to
        // reach 0.
        QCOMPARE(wrapper->QueryInterface(IID_IOleClientSite, nullptr), E_INVALIDARG);
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    // Traces one count through both parts: 1 from newWrapper(), 2 after the query, 3 and 4 from
    // the two AddRef() calls, then 3 and 2. The second query makes it 3 again, and the last
    // releases bring 2, 1 and 0.
    void bothPartsShareOneCount()
    {
        CWebCtrlInterFace* wrapper = newWrapper();
        IDocHostUIHandler* handler = nullptr;
        QCOMPARE(wrapper->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&handler)), S_OK);
        QVERIFY(static_cast<void*>(handler) != static_cast<void*>(static_cast<IOleClientSite*>(wrapper)));
        QCOMPARE(handler->AddRef(), ULONG(3));
        QCOMPARE(static_cast<IOleClientSite*>(wrapper)->AddRef(), ULONG(4));
        QCOMPARE(handler->Release(), ULONG(3));
        QCOMPARE(handler->Release(), ULONG(2));
        // The handler part's QueryInterface leads to the object's own.
        IOleClientSite* site = nullptr;
        QCOMPARE(handler->QueryInterface(IID_IOleClientSite, reinterpret_cast<void**>(&site)), S_OK);
        QCOMPARE(site, static_cast<IOleClientSite*>(wrapper));
        QCOMPARE(site->Release(), ULONG(2));
        QCOMPARE(handler->Release(), ULONG(1));
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    // With a handler the wrapper holds two references, one to the site and one from the
    // IDocHostUIHandler query; without one it holds the site's alone.
    void lastReleaseLetsGoOfDefaultsOnce_data()
    {
        QTest::addColumn<bool>("hasHandler");
        QTest::addColumn<int>("releases");
        QTest::newRow("site with handler: both references go") << true << 2;
        QTest::newRow("site without handler: the site's reference goes") << false << 1;
    }
    void lastReleaseLetsGoOfDefaultsOnce()
    {
        QFETCH(bool, hasHandler);
        FakeSite site(hasHandler);
        CWebCtrlInterFace* wrapper = newWrapper();
        wrapper->SetDefaultClientSite(&site);
        QCOMPARE(site.refs, ULONG(hasHandler ? 2 : 1));
        QCOMPARE(wrapper->defaultHandler() != nullptr, hasHandler);
        QCOMPARE(wrapper->Release(), ULONG(0));
        QCOMPARE(site.refs, ULONG(0));
        QTEST(site.releases, "releases");
    }

    void setDefaultClientSiteReplacesAndClears()
    {
        // The second site has no handler, so replacing the first must also drop the first one's
        // handler instead of keeping it next to the new site.
        FakeSite first(true), second(false);
        CWebCtrlInterFace* wrapper = newWrapper();
        wrapper->SetDefaultClientSite(&first);
        wrapper->SetDefaultClientSite(&second);
        QCOMPARE(first.refs, ULONG(0));
        QCOMPARE(wrapper->defaultSite(), static_cast<IOleClientSite*>(&second));
        QCOMPARE(wrapper->defaultHandler(), nullptr);

        // The site held, handed in again, stays alive through the change.
        wrapper->SetDefaultClientSite(&second);
        // One reference is taken and one given up, so the count is 1 again. Taking before giving
        // up matters for a site whose last reference is the wrapper's, as it would delete itself
        // in between.
        QCOMPARE(second.refs, ULONG(1));

        wrapper->SetDefaultClientSite(nullptr);
        QCOMPARE(second.refs, ULONG(0));
        QCOMPARE(wrapper->defaultSite(), nullptr);
        QCOMPARE(wrapper->SaveObject(), E_FAIL);
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    void forwarding_data()
    {
        // alone is the answer without a default site; clearsOut says whether the method then sets
        // its out-pointer to null. The fixed answers differ per method: for ShowUI, TranslateUrl
        // and FilterDataObject, S_FALSE tells the browser to go on with its own interface, the
        // unchanged address or the unchanged data.
        QTest::addColumn<QString>("method");
        QTest::addColumn<HRESULT>("alone");
        QTest::addColumn<bool>("clearsOut");

        QTest::newRow("SaveObject") << "SaveObject" << E_FAIL << false;
        QTest::newRow("GetMoniker") << "GetMoniker" << E_NOTIMPL << true;
        QTest::newRow("GetContainer") << "GetContainer" << E_NOINTERFACE << true;
        QTest::newRow("ShowObject") << "ShowObject" << S_OK << false;
        QTest::newRow("OnShowWindow") << "OnShowWindow" << S_OK << false;
        QTest::newRow("RequestNewObjectLayout") << "RequestNewObjectLayout" << E_NOTIMPL << false;
        QTest::newRow("GetHostInfo") << "GetHostInfo" << E_NOTIMPL << false;
        QTest::newRow("ShowUI") << "ShowUI" << S_FALSE << false;
        QTest::newRow("HideUI") << "HideUI" << E_NOTIMPL << false;
        QTest::newRow("UpdateUI") << "UpdateUI" << E_NOTIMPL << false;
        QTest::newRow("EnableModeless") << "EnableModeless" << E_NOTIMPL << false;
        QTest::newRow("OnDocWindowActivate") << "OnDocWindowActivate" << E_NOTIMPL << false;
        QTest::newRow("OnFrameWindowActivate") << "OnFrameWindowActivate" << E_NOTIMPL << false;
        QTest::newRow("ResizeBorder") << "ResizeBorder" << E_NOTIMPL << false;
        QTest::newRow("TranslateAccelerator") << "TranslateAccelerator" << E_NOTIMPL << false;
        QTest::newRow("GetOptionKeyPath") << "GetOptionKeyPath" << E_NOTIMPL << true;
        QTest::newRow("GetDropTarget") << "GetDropTarget" << E_NOTIMPL << true;
        QTest::newRow("GetExternal") << "GetExternal" << E_NOTIMPL << true;
        QTest::newRow("TranslateUrl") << "TranslateUrl" << S_FALSE << true;
        QTest::newRow("FilterDataObject") << "FilterDataObject" << S_FALSE << true;
    }
    void forwarding()
    {
        QFETCH(QString, method);
        QFETCH(HRESULT, alone);
        QFETCH(bool, clearsOut);
        // at() throws for a name without an entry, so a new row needs its call added to
        // forwardedMethods().
        const Call& call = forwardedMethods().at(method);

        // Without a default site: the fixed answer, out-pointers emptied.
        CWebCtrlInterFace* wrapper = newWrapper();
        void* out = kSentinel;
        QCOMPARE(call(wrapper, &out), alone);
        QCOMPARE(out, clearsOut ? nullptr : kSentinel);

        // With one: the same call reaches it, and its answer comes back as is.
        FakeSite site(true);
        wrapper->SetDefaultClientSite(&site);
        // The first half may have set out to null, so the sentinel is put back before the second
        // call.
        out = kSentinel;
        QCOMPARE(call(wrapper, &out), kForwarded);
        QCOMPARE(site.calls, QStringList{method});
        // The default site must receive the caller's own out-pointer, not the address of a local
        // copy.
        if (clearsOut)
            QCOMPARE(site.lastOut, static_cast<void*>(&out));
        // FakeSite writes nothing, so a changed value here would come from the wrapper; it must
        // clear the pointer just when there is nobody to ask.
        QCOMPARE(out, kSentinel);
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    void forwardedAnswersComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<HRESULT>("answer");
        QTest::addColumn<HRESULT>("result");
        QTest::newRow("ShowUI keeps S_FALSE") << "ShowUI" << S_FALSE << S_FALSE;
        QTest::newRow("TranslateUrl keeps S_OK") << "TranslateUrl" << S_OK << S_OK;
        QTest::newRow("SaveObject keeps E_NOTIMPL") << "SaveObject" << E_NOTIMPL << E_NOTIMPL;
        // The exception among these rows: S_FALSE is not passed on by GetDropTarget but comes back
        // as E_FAIL. S_OK, E_NOTIMPL and, in forwarding(), kForwarded pass unchanged.
        QTest::newRow("GetDropTarget turns S_FALSE into E_FAIL") << "GetDropTarget" << S_FALSE << E_FAIL;
        QTest::newRow("GetDropTarget keeps S_OK") << "GetDropTarget" << S_OK << S_OK;
        QTest::newRow("GetDropTarget keeps E_NOTIMPL") << "GetDropTarget" << E_NOTIMPL << E_NOTIMPL;
    }
    void forwardedAnswersComeBackUnchanged()
    {
        QFETCH(QString, method);
        QFETCH(HRESULT, answer);
        FakeSite site(true);
        site.result = answer;
        CWebCtrlInterFace* wrapper = newWrapper();
        wrapper->SetDefaultClientSite(&site);
        void* out = nullptr;
        QTEST(forwardedMethods().at(method)(wrapper, &out), "result");
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    // One row per mode and default handler; one letter per menu kind 0, 1,
    // 2, 4, 5: S = S_OK and nothing forwarded, F = forwarded (the handler's
    // answer), P = S_FALSE with nothing to forward to (the browser's menu).
    void contextMenuModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hasHandler");
        QTest::addColumn<QString>("expected");

        QTest::newRow("PassThrough with handler") << int(PassThrough) << true << "FFFFF";
        QTest::newRow("PassThrough without handler") << int(PassThrough) << false << "PPPPP";
        QTest::newRow("Suppressed with handler") << int(Suppressed) << true << "SSSSS";
        QTest::newRow("Suppressed without handler") << int(Suppressed) << false << "SSSSS";
        // The fourth letter stands for kind 4, the text selection: the one menu that is let
        // through in this mode.
        QTest::newRow("SelectionOnly with handler") << int(SelectionOnly) << true << "SSSFS";
        QTest::newRow("SelectionOnly without handler") << int(SelectionOnly) << false << "SSSPS";
        // Kind 0 is S even with a handler, because the wrapper deals with the page menu itself.
        // The test passes no command target, so there is no menu to build and the answer is plain
        // S_OK.
        QTest::newRow("NoViewSource with handler") << int(NoViewSource) << true << "SFFFF";
        QTest::newRow("NoViewSource without handler") << int(NoViewSource) << false << "SPPPP";
        QTest::newRow("CustomMenu with handler") << int(CustomMenu) << true << "SFFFF";
        QTest::newRow("CustomMenu without handler") << int(CustomMenu) << false << "SPPPP";
        // Values outside the named modes, above or below, behave like PassThrough.
        QTest::newRow("mode 7 passes through") << 7 << true << "FFFFF";
        QTest::newRow("mode -1 passes through, no handler") << -1 << false << "PPPPP";
    }
    void contextMenuModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, hasHandler);
        QFETCH(QString, expected);
        // The order has to follow the letters in expected: index 3 is CONTEXT_MENU_TEXTSELECT, so
        // "SSSFS" asks for forwarding of that kind alone.
        const QList<DWORD> kinds{CONTEXT_MENU_DEFAULT, CONTEXT_MENU_IMAGE, CONTEXT_MENU_CONTROL,
                                 CONTEXT_MENU_TEXTSELECT, CONTEXT_MENU_ANCHOR};
        FakeSite site(hasHandler);
        CWebCtrlInterFace* wrapper = newWrapper();
        wrapper->SetDefaultClientSite(&site);
        wrapper->m_menuMode = mode;
        for (int i = 0; i < kinds.size(); ++i) {
            const QChar want = expected.at(i);
            site.menuKinds.clear();
            POINT pt{10, 20};
            const HRESULT hr = wrapper->ShowContextMenu(kinds[i], &pt, nullptr, nullptr);
            const QByteArray where = QByteArray("kind ") + QByteArray::number(int(kinds[i]));
            QVERIFY2(hr == (want == 'F' ? kForwarded : want == 'P' ? S_FALSE : S_OK), where);
            QVERIFY2(site.menuKinds == (want == 'F' ? QList<int>{int(kinds[i])} : QList<int>{}), where);
        }
        QCOMPARE(wrapper->Release(), ULONG(0));
    }

    void pageMenuWithoutViewSource_data()
    {
        QTest::addColumn<bool>("hasWindow");
        QTest::addColumn<uint>("choice");
        QTest::addColumn<QList<uint>>("tracked");
        QTest::addColumn<QList<uint>>("sent");

        const QList<uint> menu{0x7000, 0, 0x7005};
        QTest::newRow("a chosen command goes to the owning window")
            << true << 0x7005u << menu << QList<uint>{0x7005};
        QTest::newRow("nothing chosen, nothing sent") << true << 0u << menu << QList<uint>{};
        // The menu needs an owner, so without IOleWindow nothing is tracked and the preset choice
        // is never asked for. The answer is still S_OK, which keeps the browser from showing its
        // own menu.
        QTest::newRow("no owning window, no menu") << false << 0x7005u << QList<uint>{} << QList<uint>{};
    }
    void pageMenuWithoutViewSource()
    {
        QFETCH(bool, hasWindow);
        QFETCH(uint, choice);
        QFETCH(QList<uint>, tracked);
        QFETCH(QList<uint>, sent);
        FakeCommandTarget target(hasWindow, choice);
        CWebCtrlInterFace* wrapper = newWrapper();
        wrapper->m_menuMode = NoViewSource;
        POINT pt{5, 6};
        // The cast picks one base: FakeCommandTarget has several IUnknown bases, and a direct
        // conversion to IUnknown* would be ambiguous.
        QCOMPARE(wrapper->ShowContextMenu(CONTEXT_MENU_DEFAULT, &pt, static_cast<IOleCommandTarget*>(&target),
                                          nullptr),
                 S_OK);
        QCOMPARE(QList<uint>(target.tracked.begin(), target.tracked.end()), tracked);
        QList<uint> sentCommands;
        for (const auto& s : target.sent) {
            QCOMPARE(s.first, target.window());
            sentCommands << s.second;
        }
        QCOMPARE(sentCommands, sent);
        if (!tracked.isEmpty())
            QCOMPARE(target.trackedOwner, target.window());
        QCOMPARE(target.refs, ULONG(0));
        // Without a command target there is no menu to show either.
        QCOMPARE(wrapper->ShowContextMenu(CONTEXT_MENU_DEFAULT, &pt, nullptr, nullptr), S_OK);
        QCOMPARE(wrapper->Release(), ULONG(0));
    }
};

// Runs without an application object, so tests added here cannot use widgets or rely on an event
// loop.
QTEST_APPLESS_MAIN(TestViewerSite)
#include "tst_viewersite.moc"
