// The viewer program in this process, on the web engine, against the local
// exchange's web server: start-up, what gets loaded, context menus, the key
// table, new windows, and the failure box.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QtTest>

#include "net/KxQuillon_LoginInterface.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tools/kxsim/KxSim_ExchangePages.h"
#include "tools/kxsim/KxSim_HttpServer.h"
#include "tools/kxsim/KxSim_LoginServer.h"
#include "viewer/CMainFrame.h"
#include "viewer/CPageletApp.h"
#include "viewer/CPageletView.h"
#include "viewer/CWebCtrlInterFace.h"
#include "viewer/HtmlViewControl.h"
#include "viewer/HtmlViewPage.h"

namespace {

// The engine's renderer is a process of its own, slow to start under the
// sanitizers on a busy machine: waits give it ample time and never decide
// a result.
constexpr int kWait = 60000;

// Makes acceptNavigationRequest callable from outside, so that a test can ask for the decision on
// an address directly, with no window and no load.
class RecordingPage : public HtmlViewPage
{
public:
    using HtmlViewPage::acceptNavigationRequest;
};

} // namespace

// All tests share one web server, whose request counts and request list grow over the whole run. A
// test that counts requests therefore takes the number before its action and compares the
// difference. Each test that needs the program creates its own CPageletApp on top of the single
// QApplication made in main, and startOn brings it to a loaded, visible window before the test
// acts on it.
class TestPagelet : public QObject
{
    Q_OBJECT

    KxSim_HttpServer m_server;

    // The query is appended exactly as given, with its leading question mark and without any
    // encoding, so a test controls each character that reaches the program.
    QString pageUrl(const QString& query = QString()) const { return m_server.url("/page") + query; }

    // Runs a script in the page and waits for its value. The engine answers later through the
    // callback, so qWaitFor keeps the event loop turning meanwhile. An invalid QVariant comes back
    // on a timeout, and also when the script yields no value.
    static QVariant runJs(QWebEnginePage* page, const QString& script)
    {
        QVariant result;
        bool done = false;
        page->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kWait))
            return QVariant();
        return result;
    }

    // The centre of an element of the page, in the view's coordinates.
    static QPoint centreOf(QWebEnginePage* page, const QString& id)
    {
        // The script returns an array of two numbers, which arrives as a QVariantList. A missing
        // element or a timeout gives a list of another size and so a null point. A real centre at
        // (0, 0) would look the same, which is why callers can treat isNull as failure only for
        // elements away from the corner.
        const QVariantList r =
            runJs(page,
                  QStringLiteral("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                 "return [r.left+r.width/2, r.top+r.height/2];})()")
                      .arg(id))
                .toList();
        return r.size() == 2 ? QPoint(r[0].toInt(), r[1].toInt()) : QPoint();
    }

    // Starts the program's window on the page and waits until it is shown.
    static bool startOn(CPageletApp& app, const QStringList& arguments)
    {
        if (!app.InitInstance(arguments))
            return false;
        HtmlViewControl* control = app.mainFrame()->view()->control();
        // The spy is attached after InitInstance has begun the load. That works as long as
        // loadFinished is delivered from the event loop, which wait runs. Any loadFinished ends
        // the wait, whether the load succeeded or not, so callers check the address or title
        // themselves where it matters.
        QSignalSpy loaded(control, &QWebEngineView::loadFinished);
        return loaded.wait(kWait) && QTest::qWaitForWindowExposed(app.mainFrame());
    }

private slots:
    void initTestCase()
    {
        // A failed check in initTestCase makes Qt Test skip all the test functions, so none of
        // them runs without its server or page.
        QVERIFY(m_server.listen());
        // Text, a link, an inline picture (no second request), a text field,
        // words to select and a link that opens a new window.
        QFile fixture(QStringLiteral(QUILLON_TEST_SRC_DIR "/page.html"));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        KxSim_HttpReply page;
        page.body = fixture.readAll();
        page.contentType = "text/html; charset=utf-8";
        // The three paths serve the same body. They differ only in the counts the server keeps,
        // which is how a test tells which address was fetched.
        m_server.setReply("/page", page);
        m_server.setReply("/other", page);
        m_server.setReply("/popup", page);
    }

    void startShowsThePageMaximisedUnderTheCallersCaption()
    {
        const int before = m_server.requestCount("/page");
        CPageletApp app;
        bool pageShown = false, maximised = false;
        QString caption, pageTitle;
        // Looks once the page is in, then closes the window as a user would.
        QTimer closer;
        // run does not return until the program ends, so everything about the live window has to
        // be looked at from this timer. The results are copied into locals, because they are
        // compared only after run has returned.
        connect(&closer, &QTimer::timeout, [&] {
            CMainFrame* frame = app.mainFrame();
            // The window may not exist yet on the first ticks, and the title arrives some time
            // after the load starts. Until both are there, the tick does nothing and the next one
            // looks again.
            if (!frame || frame->view()->control()->title() != QStringLiteral("网页标题"))
                return;
            // Stopped before the close, so that no later tick looks at a window that is going
            // away.
            closer.stop();
            pageShown = true;
            maximised = frame->windowState() & Qt::WindowMaximized;
            caption = frame->windowTitle();
            pageTitle = frame->view()->control()->title();
            frame->close();
        });
        closer.start(20);
        // The program ends with its last window, as a started viewer does.
        QApplication::setQuitOnLastWindowClosed(true);
        const int code = app.run({"/" + pageUrl(), "/提货申请"});
        // Put back before the first check: a failing QCOMPARE returns from the function at once
        // and would otherwise leave the setting on for the tests that follow.
        QApplication::setQuitOnLastWindowClosed(false);
        QCOMPARE(code, 0);
        QVERIFY(pageShown);
        QCOMPARE(m_server.requestCount("/page"), before + 1);
        QVERIFY(maximised);
        // The caption is the caller's, not the page's.
        QCOMPARE(caption, QStringLiteral("提货申请"));
        QCOMPARE(pageTitle, QStringLiteral("网页标题"));
    }

    void addressIsLoadedAsGiven_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("target");
        // Decoding %26 on the way would split the value a&b into two parameters, and encoding a
        // second time would turn it into %2526. The server must see the text unchanged.
        QTest::newRow("encoded separators stay encoded") << "?u=a%26b&n=%23x&k=%2B%3D"
                                                         << "/page?u=a%26b&n=%23x&k=%2B%3D";
        QTest::newRow("a plus stays a plus") << "?l=a+b&m=c"
                                             << "/page?l=a+b&m=c";
        QTest::newRow("encoded Chinese stays as it is") << "?u=%E4%B8%AD"
                                                        << "/page?u=%E4%B8%AD";
        // The character is U+4E2D, whose UTF-8 bytes are E4 B8 AD.
        QTest::newRow("raw Chinese goes out as UTF-8") << "?u=中"
                                                       << "/page?u=%E4%B8%AD";
    }
    void addressIsLoadedAsGiven()
    {
        QFETCH(QString, query);
        QFETCH(QString, target);
        CPageletApp app;
        // The address follows a dash here and a slash in the other tests; the program has to take
        // either as the mark in front of an argument.
        QVERIFY(startOn(app, {"-" + pageUrl(query), "-t"}));
        QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().contains(target), kWait);
    }

    void otherAddressesShowTheBlankPage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList{};
        QTest::newRow("a local file") << QStringList{"/file:///etc/hostname", "/t"};
        QTest::newRow("script") << QStringList{"/javascript:alert(1)", "/t"};
        QTest::newRow("ftp") << QStringList{"/ftp://127.0.0.1/x", "/t"};
        QTest::newRow("data") << QStringList{"/data:text/html,<b>x</b>", "/t"};
    }
    void otherAddressesShowTheBlankPage()
    {
        QFETCH(QStringList, arguments);
        CPageletApp app;
        // The blank page also reports loadFinished, so startOn works for refused addresses and for
        // an empty argument list as well.
        QVERIFY(startOn(app, arguments));
        QCOMPARE(app.mainFrame()->view()->control()->url(), QUrl("about:blank"));
    }

    void navigationStaysOnTheWeb_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("followed");
        QTest::newRow("http") << QUrl("http://127.0.0.1/x") << true;
        QTest::newRow("https") << QUrl("https://127.0.0.1/x") << true;
        QTest::newRow("blank page") << QUrl("about:blank") << true;
        QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
        QTest::newRow("data") << QUrl("data:text/html,x") << false;
        QTest::newRow("ftp") << QUrl("ftp://127.0.0.1/") << false;
        QTest::newRow("view-source") << QUrl("view-source:http://127.0.0.1/") << false;
        QTest::newRow("custom handler") << QUrl("tencent://message/?uin=1") << false;
    }
    void navigationStaysOnTheWeb()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, followed);
        RecordingPage page;
        // Asked twice for each address: as a clicked link in the main frame, then as a typed
        // address in a sub-frame. The answer has to depend on the address alone, not on the kind
        // of navigation or the frame.
        QCOMPARE(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeLinkClicked, true),
                 followed);
        QCOMPARE(page.acceptNavigationRequest(url, QWebEnginePage::NavigationTypeTyped, false), followed);
    }

    // The page's own script links are script, not navigation: they run.
    void scriptLinksOfThePageRun()
    {
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        runJs(control->page(), "document.getElementById('js').click();");
        // Waiting for the new title first gives the next check its meaning: by then the page has
        // changed its title, and the window's caption must still be the caller's.
        QTRY_COMPARE_WITH_TIMEOUT(control->title(), QStringLiteral("clicked"), kWait);
        QCOMPARE(app.mainFrame()->windowTitle(), QStringLiteral("t"));
    }

    // Right clicks on each kind of thing: the installed site is asked with the
    // kind, answers S_OK, and no menu appears.
    void rightClickShowsNoMenu_data()
    {
        // The select column marks the row whose text has to be selected before the click, since a
        // selection under the pointer is what makes the kind CONTEXT_MENU_TEXTSELECT.
        QTest::addColumn<QString>("element");
        QTest::addColumn<bool>("select");
        QTest::addColumn<int>("kind");
        QTest::newRow("text") << "p" << false << int(CONTEXT_MENU_DEFAULT);
        QTest::newRow("link") << "a" << false << int(CONTEXT_MENU_ANCHOR);
        QTest::newRow("image") << "img" << false << int(CONTEXT_MENU_IMAGE);
        QTest::newRow("text field") << "field" << false << int(CONTEXT_MENU_CONTROL);
        QTest::newRow("selection") << "sel" << true << int(CONTEXT_MENU_TEXTSELECT);
    }
    void rightClickShowsNoMenu()
    {
        QFETCH(QString, element);
        QFETCH(bool, select);
        QFETCH(int, kind);
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        if (select)
            runJs(control->page(), QStringLiteral("window.getSelection().selectAllChildren("
                                                  "document.getElementById('%1'));")
                                       .arg(element));
        const QPoint at = centreOf(control->page(), element);
        // Guards against a wrong element name or a failed script, which would otherwise send the
        // click to the corner of the page and report the kind of whatever lies there.
        QVERIFY(!at.isNull());

        // Set up before the click, so that the answer cannot arrive unnoticed.
        QSignalSpy asked(control, &HtmlViewControl::contextMenuAnswered);
        // The engine's own child widget takes the mouse and keyboard input; the view only names it
        // as its focus proxy. It may appear late, and events sent to the view itself would not
        // reach the page.
        QTRY_VERIFY_WITH_TIMEOUT(control->focusProxy(), kWait);
        QTest::mouseClick(control->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
        QVERIFY(asked.wait(kWait));
        // The signal carries the kind that was asked about first and the site's answer second.
        QCOMPARE(asked.first().at(0).toInt(), kind);
        QCOMPARE(asked.first().at(1).toInt(), int(S_OK));
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
    }

    // The same click with the wrapper passing through: the site's default
    // answer lets the engine show its menu.
    void passThroughShowsTheEnginesMenu()
    {
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        app.mainFrame()->view()->webCtrl()->m_menuMode = PassThrough;
        QStringList shown;
        // The presenter receives the menu in place of a popup on the screen, which would block or
        // linger in a test. It also takes over the menu, so it copies the texts first and then
        // deletes it.
        control->setMenuPresenter([&](QMenu* menu, const QPoint&) {
            for (QAction* action : menu->actions())
                shown << action->text();
            delete menu;
        });
        const QPoint at = centreOf(control->page(), "p");
        QSignalSpy asked(control, &HtmlViewControl::contextMenuAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(control->focusProxy(), kWait);
        QTest::mouseClick(control->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
        QVERIFY(asked.wait(kWait));
        // S_FALSE tells the engine that the host showed no menu, so it goes on to its own; S_OK
        // would have ended the matter.
        QCOMPARE(asked.first().at(1).toInt(), int(S_FALSE));
        // The engine's own page menu, view source included (the entry the
        // view-source mode takes away).
        QVERIFY(shown.contains(control->page()->action(QWebEnginePage::ViewSource)->text()));
    }

    // The view-source mode shows the engine's page menu without its
    // view-source entry, and carries out the chosen command.
    void pageMenuWithoutViewSource()
    {
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        app.mainFrame()->view()->webCtrl()->m_menuMode = NoViewSource;
        QList<UINT> offered;
        // The tracker plays the user: it notes the commands on offer and returns the one to carry
        // out, here Reload. No menu is drawn.
        control->setMenuTracker([&](const BrowserMenu& menu, const QPoint&) -> UINT {
            for (const BrowserMenuItem& item : menu)
                offered << item.command;
            return HtmlViewControl::commandOfAction(QWebEnginePage::Reload);
        });
        const int before = m_server.requestCount("/page");
        const QPoint at = centreOf(control->page(), "p");
        QSignalSpy asked(control, &HtmlViewControl::contextMenuAnswered);
        QTRY_VERIFY_WITH_TIMEOUT(control->focusProxy(), kWait);
        QTest::mouseClick(control->focusProxy(), Qt::RightButton, Qt::NoModifier, at);
        QVERIFY(asked.wait(kWait));
        QCOMPARE(asked.first().at(1).toInt(), int(S_OK));
        QVERIFY(offered.contains(HtmlViewControl::commandOfAction(QWebEnginePage::Reload)));
        QVERIFY(!offered.contains(CWebCtrlInterFace::kViewSourceCommand));
        // The menu itself leaves no trace, so the extra request is the proof that the returned
        // command was carried out.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/page"), before + 1, kWait);
    }

    void newDocumentLoadsThePageAgainThroughTheSameSite()
    {
        CPageletApp app;
        // Counted before the window opens, so the start accounts for the first request and Ctrl+N
        // for the second.
        const int before = m_server.requestCount("/page");
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        CMainFrame* frame = app.mainFrame();
        CPageletView* view = frame->view();
        QCOMPARE(m_server.requestCount("/page"), before + 1);
        IOleClientSite* controlSite = view->control()->defaultSite();
        // The wrapper site keeps the control's own site as its default, to pass on what it does
        // not answer itself. The pointer is remembered here to be compared again after the reload.
        QCOMPARE(view->webCtrl()->defaultSite(), controlSite);

        // Shortcuts fire only in the active window, so the key press has to wait until the window
        // system has made this one active.
        QApplication::setActiveWindow(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(frame, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/page"), before + 2, kWait);
        // Still the control's own site behind the wrapper, not the wrapper.
        QCOMPARE(view->webCtrl()->defaultSite(), controlSite);
        IOleClientSite* installed = nullptr;
        QCOMPARE(view->control()->GetClientSite(&installed), S_OK);
        QCOMPARE(installed, static_cast<IOleClientSite*>(view->webCtrl()));
        // GetClientSite hands out a counted reference, as COM getters do, and the caller has to
        // give it back.
        installed->Release();
        QCOMPARE(view->webCtrl()->m_menuMode, int(Suppressed));
    }

    // The local exchange's delivery application in the viewer: the member's
    // submission goes through the engine's form post and the exchange's
    // redirect to the request's page, and the trading desk holds the request.
    void deliveryApplicationOfTheLocalExchange()
    {
        KxSim_LoginServer login;
        QVERIFY(login.listen());
        KxQuillon_LoginInterface link;
        QSignalSpy answered(&link, &KxQuillon_LoginInterface::signal_LoginEnd);
        link.setConnectTimeout(2000);
        link.setLoginRequest(QStringLiteral("trader"), QStringLiteral("trader123"));
        link.start(QStringLiteral("127.0.0.1"), short(login.port()));
        // Both the login answer and a live connection are needed before the pages are used, since
        // the application below is made in the name of the logged-in member.
        QTRY_VERIFY_WITH_TIMEOUT(!answered.isEmpty() && link.isConnected(), kWait);
        KxSim_HttpServer http;
        KxSim_ExchangePages pages(&http, &login);
        QVERIFY(http.listen());
        // Taken before the submission, because the desk may already hold requests; the test then
        // expects exactly one more.
        const int before = login.tradingDesk().deliveries.size();

        CPageletApp app;
        QVERIFY(startOn(app, {"/" + http.url(KxSim_ExchangePages::jumpPath()) +
                                  "?fun=PickUpGoodsAdd&u=trader&l=L1001&m=M1001&packId=11&totalAmount=2",
                              "/提货申请"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        QCOMPARE(control->title(), QStringLiteral("提货申请"));
        QSignalSpy loaded(control, &QWebEngineView::loadFinished);
        // The script ends in true, so that runJs has a value to return and a script that failed
        // halfway is told apart from one that ran through. The submission itself only starts here
        // and completes later.
        QCOMPARE(runJs(control->page(), "document.getElementById('contactName').value = '周八';"
                                        "document.forms[0].submit(); true")
                     .toBool(),
                 true);
        QTRY_VERIFY_WITH_TIMEOUT(control->title() == QStringLiteral("查看提货"), kWait);
        // The form and the request's page share one path and differ in the fun parameter, so the
        // path alone would not show that the redirect happened.
        QCOMPARE(control->url().path(), KxSim_ExchangePages::jumpPath());
        QVERIFY(control->url().query().contains("fun=PickUpGoodsView"));
        const QList<QVariantMap>& deliveries = login.tradingDesk().deliveries;
        QCOMPARE(deliveries.size(), before + 1);
        QCOMPARE(deliveries.first().value("contactName").toString(), QStringLiteral("周八"));
        // The address gave totalAmount=2, and the desk holds it as packNumber 2.
        QCOMPARE(deliveries.first().value("packNumber").toInt(), 2);
        // The link is stopped and waited for while the servers it talks to still exist, as they
        // are destroyed when the function ends.
        link.stop();
        link.wait(5000);
    }

    void undoKeyInATextFieldDoesNothing()
    {
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        CMainFrame* frame = app.mainFrame();
        HtmlViewControl* control = frame->view()->control();
        QApplication::setActiveWindow(frame);
        QVERIFY(QTest::qWaitForWindowActive(frame));
        runJs(control->page(), "document.getElementById('field').focus();");
        QTRY_VERIFY_WITH_TIMEOUT(control->focusProxy(), kWait);
        // Two kinds of focus are needed: the script puts the caret into the field inside the page,
        // and this gives the widget the keyboard. With either one missing, the typed letters would
        // not reach the field.
        control->focusProxy()->setFocus();
        QTest::keyClicks(control->focusProxy(), "abc");
        // Key presses travel to the renderer process and take effect later, so the text is polled
        // for. Sending Ctrl+Z before abc has arrived would make the final comparison meaningless.
        QTRY_COMPARE_WITH_TIMEOUT(runJs(control->page(), "document.getElementById('field').value").toString(),
                                  QStringLiteral("abc"), kWait);
        // Counts the menu action, which shows that the key reached the program's own command and
        // was not simply lost. The unchanged field then shows that the command leaves the text
        // alone.
        QSignalSpy undo(frame->findChild<QAction*>("editUndo"), &QAction::triggered);
        QTest::keyClick(control->focusProxy(), Qt::Key_Z, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(undo.count(), 1, kWait);
        // A round trip through the page shows the field as it was.
        QCOMPARE(runJs(control->page(), "document.getElementById('field').value").toString(),
                 QStringLiteral("abc"));
    }

    void newWindowGoesToTheDesktopBrowser()
    {
        // It is handed to nobody, so creating it is what puts it in place of the real desktop
        // services. It has to exist before the link is clicked, and it records calls as text, such
        // as openUrl followed by the address.
        KxRecordingWindowsServices services;
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        HtmlViewControl* control = app.mainFrame()->view()->control();
        const int before = m_server.requestCount("/popup");
        runJs(control->page(), "document.getElementById('nw').click();");
        QTRY_VERIFY_WITH_TIMEOUT(services.calls.contains("openUrl " + m_server.url("/popup")), kWait);
        // The new address must go to the desktop browser only: the viewer itself neither fetches
        // it nor leaves its page.
        QCOMPARE(m_server.requestCount("/popup"), before);
        QCOMPARE(control->url(), QUrl(pageUrl()));
    }

    void saveAsWritesAnEmptyFileAndOpenLoadsAgain()
    {
        QTemporaryDir dir;
        const QString saved = dir.filePath("saved.htm");
        const QString opened = dir.filePath("opened.htm");
        // Both files start with the same 16 bytes, so their sizes afterwards tell what each
        // command did: saving cuts its file to 0, while opening leaves 16.
        for (const QString& path : {saved, opened}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier contents");
        }
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        CMainFrame* frame = app.mainFrame();
        // These functions stand in for the file dialogs, which would wait for a user. Each returns
        // the path that would have been chosen.
        frame->setSaveFileDialog([&](QWidget*) { return saved; });
        frame->setOpenFileDialog([&](QWidget*) { return opened; });

        frame->OnFileSaveAs();
        QCOMPARE(QFileInfo(saved).size(), qint64(0));

        const int before = m_server.requestCount("/page");
        frame->OnFileOpen();
        // Opening fetches the program's page from the server again and does not show the chosen
        // file, whose path goes to the head of the recent list.
        QTRY_COMPARE_WITH_TIMEOUT(m_server.requestCount("/page"), before + 1, kWait);
        QCOMPARE(QFileInfo(opened).size(), qint64(16));
        QCOMPARE(CMainFrame::recentFiles().value(0), opened);
    }

    void printsThePage()
    {
        QTemporaryDir dir;
        CPageletApp app;
        QVERIFY(startOn(app, {"/" + pageUrl(), "/t"}));
        // Printing goes on after printPage returns, so the printer must live until the callback
        // has run. The wait below keeps this local object alive for that time. Output to a PDF
        // file needs no installed printer.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("page.pdf"));
        bool done = false, ok = false;
        app.mainFrame()->view()->printPage(&printer, [&](bool result) {
            ok = result;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, kWait);
        // The callback's result and the file are checked separately, since being called back does
        // not by itself mean that anything was written.
        QVERIFY(ok);
        QVERIFY(QFileInfo(dir.filePath("page.pdf")).size() > 0);
    }

    void failureBoxWhenTheEngineCannotStart()
    {
        const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
        // Qt WebEngine takes the path of its helper process from this variable. It has to be set
        // before run, which then finds no such program.
        qputenv("QTWEBENGINEPROCESS_PATH", "/nonexistent/QtWebEngineProcess");
        CPageletApp app;
        QStringList boxes;
        // Collects the message in place of a modal box, which would hold up the test until someone
        // closed it.
        app.setFailureBox([&](const QString& text) { boxes << text; });
        const int code = app.run({"/" + pageUrl(), "/t"});
        // The variable is restored before any check, because a failing one leaves the function at
        // once and later engine starts would fail too. A variable that was set but empty ends up
        // unset.
        if (saved.isEmpty())
            qunsetenv("QTWEBENGINEPROCESS_PATH");
        else
            qputenv("QTWEBENGINEPROCESS_PATH", saved);
        QCOMPARE(code, 1);
        QCOMPARE(boxes, QStringList{"OLE 初始化失败。请确保 OLE 库是正确的版本。"});
        QCOMPARE(app.mainFrame(), nullptr);
        // Asked again with the old environment back, so the answer must come from a fresh look and
        // not from the failed start.
        QVERIFY(CPageletApp::webEngineHostAvailable());
    }
};

int main(int argc, char** argv)
{
    // The engine offscreen: no sandbox (tests may run as root), software
    // rendering, and the shared GL contexts it asks for before the
    // application object exists.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QT_QUICK_BACKEND", "software");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // Windows of one test closing must not end the waits of the next.
    QApplication::setQuitOnLastWindowClosed(false);
    TestPagelet test;
    // qExec returns the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pagelet.moc"
