/*
 * Builds a fresh main window for each test and checks it from outside: the form, the codes its
 * buttons run, logout and login prompts, frame mouse handling, and the work put off at start-up.
 * init() installs a logout handler that only records who asked, and a shell, before the window is
 * made; cleanup() removes them after it is deleted. Several tests also change process-wide state,
 * such as the login road, the current user or the build settings, and set it back at their end
 * because the next test runs in the same process.
 */
#include <QElapsedTimer>
#include <QtTest>

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QWindow>
#include <QXmlStreamReader>

#include "app/KxDeferredStart.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/mainwindow/KxQuillonUi_LeftTabBtn.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_MainWindowHelpers.h"
#include "app/mainwindow/KxQuillonUi_NetstateIndicator.h"
#include "app/mainwindow/KxQuillonUi_Shell.h"
#include "app/mainwindow/KxQuillonUi_TSYTotalInfo.h"
#include "app/mainwindow/KxQuillonUi_TimeWidget.h"
#include "app/mainwindow/KxQuillonUi_TitleBtn.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_LoginInterface.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/DialogDriving.h"
#include "tests/support/QuitWatch.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYQuitDialog.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "ui_KxQuillonUi_MainWindow.h"
#include "ui_KxQuillonUi_TSYQuitDialog.h"

namespace {

// Lists a layout's items in order. An item that holds no widget is written as "(spacer)", so a
// lost or misplaced stretch changes the list as well.
QStringList namesInLayout(QLayout* layout)
{
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        names << (item->widget() ? item->widget()->objectName() : QStringLiteral("(spacer)"));
    }
    return names;
}

// Gives the captions of the left buttons that are not hidden, with "*" before a checked one. It
// reads each button's own hide flag, so it also works before the window is shown. With lbtn0
// checked and lbtn2 and lbtn3 hidden, the result has two entries and the first starts with "*".
QStringList visibleLeftTexts(Ui_KxQuillonUi_MainWindow* ui)
{
    QStringList texts;
    for (QPushButton* button : {ui->lbtn0, ui->lbtn1, ui->lbtn2, ui->lbtn3})
        if (!button->isHidden())
            texts << (button->isChecked() ? "*" : "") + button->text();
    return texts;
}

} // namespace

class TestMainWin : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formBeforeLogin();
    void formRowsInOrder();
    void styleSheetApplied_data();
    void styleSheetApplied();
    void tradingAreaBuiltBeforeUse_data();
    void tradingAreaBuiltBeforeUse();
    void paintedAheadUnseen_data();
    void paintedAheadUnseen();
    void tradingAnswersWaitForTheFirstPaint();

    void dispatcher_data();
    void dispatcher();
    void dispatcherMenu_data();
    void dispatcherMenu();
    void execFuncDropsNestedCodes();
    void closeAsksTheLogoutQuestion_data();
    void closeAsksTheLogoutQuestion();
    void maximiseButtonPicture();
    void createTitleButtons();
    void updateButton();
    void raiseOnWakeUp();

    void afterLogin_data();
    void afterLogin();

    void showTradePanel_data();
    void showTradePanel();
    void leftButtonsRunTheirCodes();
    void frameMouse();

    void hitTestOnTheForm_data();
    void hitTestOnTheForm();

    void clockFromServerTime();
    void screenshot();
    void leftColumnIsDarkBesideItsButtons_data();
    void leftColumnIsDarkBesideItsButtons();
    void resourcePathsAreDefinedOnce();

private:
    // The logout dialog hides the main window through it, as in the program.
    KxQuillonUi_Shell m_shell;
    // Owned by the test object. Null after cleanup(), and also when a test has deleted the window
    // itself.
    KxQuillonUi_MainWindow* m_window = nullptr;
    // One entry for each logout question asked, holding the widget passed as its parent.
    QVector<QWidget*> m_logoutParents;
};

void TestMainWin::init()
{
    m_logoutParents.clear();
    // Recording the question instead of opening the dialog keeps a click on a logout button from
    // blocking the test in a modal loop.
    KxQuillonUi_MainWindow::setLogoutHandler([this](QWidget* parent) { m_logoutParents << parent; });
    KxQuillonUi_MainWindow::setReloginHandler({});
    KxShell::install(&m_shell);
    m_window = new KxQuillonUi_MainWindow;
    QCOMPARE(KxQuillonUi_MainWindow::instance(), m_window);
}

void TestMainWin::cleanup()
{
    // Deleting null does nothing, which covers the test that has already deleted its window. The
    // handler and the shell are removed only afterwards, so they are still in place while the
    // window is destroyed.
    delete m_window;
    m_window = nullptr;
    QCOMPARE(KxQuillonUi_MainWindow::instance(), nullptr);
    KxQuillonUi_MainWindow::setLogoutHandler({});
    KxShell::install(nullptr);
}

void TestMainWin::formBeforeLogin()
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    QCOMPARE(m_window->objectName(), QStringLiteral("KxQuillonUi_MainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Tessary邮币交易专用客户端"));
    QVERIFY(m_window->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(m_window->minimumSize(), QSize(400, 300));
    QCOMPARE(ui->stack->currentWidget(), ui->trend);
    QCOMPARE(ui->stack->indexOf(ui->trend), 0);
    QCOMPARE(ui->stack->indexOf(ui->main), 1);
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"*行情报价", "多品种同列"}));
    // The "func" number is the code a click on the button runs; the same button gets another
    // number when the view changes.
    QCOMPARE(ui->lbtn0->property("func").toInt(), 2);
    QCOMPARE(ui->lbtn1->property("func").toInt(), 0);
    QVERIFY(ui->btn_update->isHidden());
    QCOMPARE(ui->twelcome->text(), QStringLiteral("您好"));
    QCOMPARE(ui->btn_selselect->property("para").toInt(), 1);
    QCOMPARE(ui->btn_update->property("func").toInt(), 6);
    // Equal minimum and maximum sizes keep the layout from stretching or squeezing the lamps.
    for (QWidget* lamp : {ui->indicator_price, ui->indicator_graph, ui->indicator_login}) {
        QCOMPARE(lamp->minimumSize(), QSize(17, 17));
        QCOMPARE(lamp->maximumSize(), QSize(17, 17));
    }
    QCOMPARE(ui->head->minimumHeight(), 26);
    QCOMPARE(ui->head->maximumHeight(), 26);
    QCOMPARE(ui->title->maximumHeight(), 46);
    // The instance must be the one placed in the form, not a second one made elsewhere.
    QCOMPARE(KxQuillonUi_TSYTotalInfo::instance(), ui->totalinfo);
    // The login link hands its page keys to the window's URL builder.
    QVERIFY(KxQuillon_TSYUrlHelper::instance());
    QCOMPARE(KxQuillon_TSYUrlHelper::instance()->parent(), static_cast<QObject*>(m_window));
    QVERIFY(qobject_cast<KxQuillonUi_LeftTabBtn*>(ui->lbtn3));
    // A pixmap loaded from a resource path that does not exist is null, so this also shows that
    // the picture paths resolve.
    QVERIFY(!ui->btn_return->property("ico").value<QPixmap>().isNull());
    QVERIFY(!ui->btn_trade->property("icoh").value<QPixmap>().isNull());
}

void TestMainWin::formRowsInOrder()
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    // The order matters beyond looks: buttons added later are expected between btn_webnet and
    // btn_trade.
    QCOMPARE(namesInLayout(ui->horizontalLayout_2), (QStringList{"btn_return", "btn_trend", "btn_selselect",
                                                                 "btn_webnet", "btn_trade", "(spacer)"}));
    QCOMPARE(namesInLayout(ui->horizontalLayout),
             (QStringList{"logo", "(spacer)", "btn_update", "(spacer)", "twelcome", "(spacer)", "btn_min",
                          "btn_max", "btn_close"}));
    QCOMPARE(namesInLayout(ui->verticalLayout_2), (QStringList{"head", "title", "widget_4", "bottom"}));
    QCOMPARE(namesInLayout(ui->verticalLayout_3), (QStringList{"stack", "tsycontainer", "totalinfo"}));
    QCOMPARE(namesInLayout(ui->horizontalLayout_4),
             (QStringList{"(spacer)", "indicator_price", "indicator_graph", "indicator_login", "time"}));
    const QStringList texts{ui->btn_return->text(), ui->btn_trend->text(), ui->btn_selselect->text(),
                            ui->btn_webnet->text(), ui->btn_trade->text()};
    QCOMPARE(texts, (QStringList{"返回", "行情", "自选", "网站", "显示交易面板"}));
}

void TestMainWin::styleSheetApplied_data()
{
    QTest::addColumn<bool>("show");
    // Styling waits until the login dialog is on the screen; a login start
    // (or the end of start-up) runs it, and the window never shows without.
    QTest::newRow("after the put-off start-up work") << false;
    QTest::newRow("when the window shows first") << true;
}

void TestMainWin::styleSheetApplied()
{
    QFETCH(bool, show);
    // The two ways in are tried separately, because either one has to apply the sheet without help
    // from the other.
    if (show)
        m_window->show();
    else
        KxDeferredStart::finish();
    // The sheet is GBK in the resources; its Chinese font names must survive.
    const QString sheet = m_window->styleSheet();
    QVERIFY(sheet.contains(QStringLiteral("#centralwidget")));
    QVERIFY(sheet.contains(QStringLiteral("\"微软雅黑\"")));
    // Bytes decoded with the wrong codec usually turn into U+FFFD, so its absence, together with
    // the font name above, shows that the text was read as GBK.
    QVERIFY(!sheet.contains(QChar::ReplacementCharacter));
}

namespace {

// Notes whether the trading area existed when a login link started (the
// real road connects the link to it then).
// Calls a function when an object receives an event of one type.
class EventSpy : public QObject
{
public:
    // Filters only the given object. An event filter runs before the object handles the event, so
    // the function sees the state as it was just before, for instance, a paint.
    EventSpy(QObject* watched, QEvent::Type type, std::function<void()> seen)
        : m_watched(watched), m_type(type), m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }
    ~EventSpy() override
    {
        // The pointer turns null if the watched object was deleted first, and then there is
        // nothing to remove the filter from.
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_watched && event->type() == m_type)
            m_seen();
        // Returning false passes the event on; returning true would swallow it and, for a paint,
        // leave the window undrawn.
        return false;
    }

private:
    QPointer<QObject> m_watched;
    QEvent::Type m_type;
    std::function<void()> m_seen;
};

// Replaces the login road so that a click on the login button opens no connection. Only
// startLink() records anything; the other steps are empty.
class TradingWatchRoad : public KxQuillonUi_LoginRoad
{
public:
    int starts = 0;
    bool tradingAtStart = false;
    void startLink(KxQuillonUi_Login*, const QString&, const QString&, const QString&, quint16) override
    {
        ++starts;
        // Sampled at the moment of the call: by the end of the test the area exists in any case,
        // which would say nothing about the order.
        tradingAtStart = KxQuillonTessaryUi::instance() != nullptr;
    }
    void endLink(KxQuillonUi_Login*) override {}
    void dropLink() override {}
    void resetMarketData() override {}
    void setLoggedIn(bool) override {}
    void acceptLogin(const QSharedPointer<KxQuillonUi_LoginResult>&) override {}
    void runMandatoryUpdate() override {}
    QWidget* mainWindow() const override { return KxQuillonUi_MainWindow::instance(); }
};

} // namespace

void TestMainWin::tradingAreaBuiltBeforeUse_data()
{
    QTest::addColumn<QString>("when");
    // The trading area waits for the login dialog's first paint like the
    // styling; whichever comes first of that paint, a login start, the
    // window's show or the end of start-up builds it, once.
    QTest::newRow("the login dialog painted") << "dialog";
    QTest::newRow("a login starts") << "login";
    QTest::newRow("the window shows first") << "show";
    QTest::newRow("start-up ends") << "end";
}

void TestMainWin::tradingAreaBuiltBeforeUse()
{
    QFETCH(QString, when);
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    // Put off: the login dialog does not wait for it.
    QVERIFY(!ui->tsycontainer->findChild<KxQuillonTessaryUi*>());
    if (when == "dialog" || when == "login") {
        // The dialog's picture refresh goes nowhere.
        KxBuildSettings::setOverride(KxBuildSettings::kAdvertisementHost, QStringLiteral("127.0.0.1:1"));
        TradingWatchRoad road;
        KxQuillonUi_LoginRoad::install(&road);
        {
            // The inner block ends the dialog's life while the road is still installed; the road
            // is a local object and must outlast whatever may call it.
            KxQuillonUi_Login dialog(0);
            if (when == "dialog") {
                dialog.show();
                // The put-off work runs from the event loop once the dialog has painted, so the
                // test keeps the loop turning until nothing is pending.
                QTRY_VERIFY_WITH_TIMEOUT(!KxDeferredStart::pending(), 30000);
            } else {
                // The click starts the link before it returns, so no waiting is needed in this
                // branch, unlike the one that depends on a paint.
                child<QLineEdit>(&dialog, "UserNameEdit")->setText(QStringLiteral("trader"));
                child<QLineEdit>(&dialog, "UserPwdEdit")->setText(QStringLiteral("trader123"));
                child<QPushButton>(&dialog, "UserLoginBtn")->click();
            }
        }
        KxQuillonUi_LoginRoad::install(nullptr);
        KxBuildSettings::clearOverrides();
        QCOMPARE(road.starts, when == "login" ? 1 : 0);
        if (when == "login")
            QVERIFY(road.tradingAtStart);
    } else if (when == "show") {
        m_window->show();
    } else {
        KxDeferredStart::finish();
    }
    // All matches are fetched, not just the first, so that a second copy would be noticed.
    const QList<KxQuillonTessaryUi*> built = ui->tsycontainer->findChildren<KxQuillonTessaryUi*>();
    QCOMPARE(built.size(), 1);
    KxQuillonTessaryUi* trading = built.first();
    QCOMPARE(KxQuillonTessaryUi::instance(), trading);
    QCOMPARE(trading->objectName(), QStringLiteral("tessaryUi"));
    QCOMPARE(ui->horizontalLayout_5->count(), 1);
    QCOMPARE(ui->horizontalLayout_5->itemAt(0)->widget(), static_cast<QWidget*>(trading));
    // With its panels, under the window's style sheet like the rest.
    QVERIFY(trading->tradeWindow);
    QVERIFY(trading->tabWidget());
    QVERIFY(!m_window->styleSheet().isEmpty());
    // QStyleSheetStyle is the style Qt puts on a widget that a style sheet governs; another class
    // name here would mean that the window's sheet does not reach the trading area.
    QCOMPARE(QByteArray(trading->style()->metaObject()->className()), QByteArray("QStyleSheetStyle"));
    // Polished with the rest of the window: none of that is left for the
    // login.
    const auto widgets = trading->findChildren<QWidget*>();
    // Qt sets this attribute when it polishes a widget, which otherwise happens at its first show.
    // A child without it would still have that work ahead at login.
    for (QWidget* widget : widgets)
        QVERIFY2(widget->testAttribute(Qt::WA_WState_Polished), qPrintable(widget->objectName()));
    // Nothing is built twice.
    KxDeferredStart::finish();
    // Both remaining triggers are fired again in each row, whichever of them did the building.
    m_window->show();
    QCOMPARE(ui->tsycontainer->findChildren<KxQuillonTessaryUi*>().size(), 1);
}

// The program's login road hands the trading area what the login link
// receives; what arrives before the main window has painted (a near exchange
// answers the pages the trading area asks for when it shows) is handled right
// after that paint, not before it.
void TestMainWin::tradingAnswersWaitForTheFirstPaint()
{
    // Builds the trading area while the window stays hidden, the state in which an early answer
    // arrives.
    KxDeferredStart::finish();
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    QVERIFY(trading);
    // Removes any installed road, so current() gives the program's own one.
    KxQuillonUi_LoginRoad::install(nullptr);
    KxQuillonUi_Login dialog(0);
    // A link to a closed port: it only carries the answer given below, and
    // its failure goes nowhere.
    KxQuillonUi_LoginRoad::current()->startLink(&dialog, QStringLiteral("trader"), QStringLiteral("x"),
                                                QStringLiteral("127.0.0.1"), 1);
    QPointer<KxQuillon_LoginInterface> link = loginInterface.data();
    QVERIFY(link);
    // The first call cuts the link off from the dialog. The second has a null receiver and so cuts
    // every connection to finished(), which keeps the end of the thread from setting anything off;
    // the test deletes the link itself.
    QObject::disconnect(link, nullptr, &dialog, nullptr);
    QObject::disconnect(link, &QThread::finished, nullptr, nullptr);

    // Starts as true so that only a paint which really finds the answer unhandled can make the
    // test pass.
    bool handledAtFirstPaint = true;
    bool painted = false;
    EventSpy paints(m_window, QEvent::Paint, [&] {
        // Only the first paint counts; by a later one the answer may rightly have been handled.
        if (!painted)
            handledAtFirstPaint = link && link->kicked;
        painted = true;
    });
    // An answer that ends the session marks the link: handled or not is seen
    // at once.
    emit link->signal_StrReceived(
        QSharedPointer<QString>::create(QStringLiteral("{\"command\":\"RepeatLogin\"}")));
    // Gives queued calls their chance to run. The window is still hidden, so the answer has to be
    // waiting after this too.
    QCoreApplication::processEvents();
    QVERIFY(!link->kicked);
    m_window->show();
    // The wait runs the event loop, in which first the paint and then the held answer are handled.
    QTRY_VERIFY(link && link->kicked);
    QVERIFY(painted);
    QVERIFY(!handledAtFirstPaint);
    delete link.data();
}

// Each row states whether a login dialog is up, whether a link exists, and whether the window
// should then be painted ahead.
void TestMainWin::paintedAheadUnseen_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<bool>("loginRunning");
    QTest::addColumn<bool>("painted");
    // Only while the member is at the login dialog: a login under way or a
    // program ending without a login would only wait for the paint.
    QTest::newRow("login dialog on screen") << true << false << true;
    QTest::newRow("no login dialog") << false << false << false;
    QTest::newRow("a login under way") << true << true << false;
}

// The hidden main window is painted once ahead of a login, into a picture of
// its own: it stays hidden where it was, and nothing of it reaches the screen.
void TestMainWin::paintedAheadUnseen()
{
    QFETCH(bool, dialog);
    QFETCH(bool, loginRunning);
    QFETCH(bool, painted);
    // Sits on the application object and therefore sees the events of all widgets; comparing
    // window() narrows them to the main window and its children. Paints are counted for any of
    // these, shows only for the window itself. The comparisons add 0 or 1.
    struct Watch : QObject
    {
        QWidget* window = nullptr;
        int paints = 0;
        int shows = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->window() == window) {
                paints += event->type() == QEvent::Paint;
                shows += widget == window && event->type() == QEvent::Show;
            }
            return false;
        }
    } watch;
    watch.window = m_window;
    const QRect geometry = m_window->geometry();
    std::unique_ptr<KxQuillonUi_Login> login;
    if (dialog) {
        // Its picture refresh asks a closed port of this machine.
        KxBuildSettings::setOverride(KxBuildSettings::kAdvertisementHost, "127.0.0.1:1");
        login = std::make_unique<KxQuillonUi_Login>(1);
        login->show();
    }
    // Never started: pointing loginInterface at it is enough to look like a login under way.
    KxQuillon_LoginInterface link;
    if (loginRunning)
        loginInterface = &link;
    // Installed only around finish(), so events from setting up the dialog are not counted.
    qApp->installEventFilter(&watch);
    KxDeferredStart::finish();
    qApp->removeEventFilter(&watch);
    // Cleared before the local link goes out of scope, so that later code does not find a login
    // that is over.
    loginInterface = nullptr;
    login.reset();
    KxBuildSettings::clearOverrides();
    // Only whether there were paints is compared, since each child widget gets a paint event of
    // its own and the number depends on the form.
    QCOMPARE(watch.paints > 0, painted);
    QCOMPARE(watch.shows, 0);
    QVERIFY(!m_window->isVisible());
    // Painting ahead may create the native window, so a handle is allowed as long as it was never
    // exposed on the screen.
    QVERIFY(!m_window->windowHandle() || !m_window->windowHandle()->isExposed());
    QCOMPARE(m_window->geometry(), geometry);
}

// Each row gives the properties put on a button, then what one click must lead to: the page, the
// left buttons in the form visibleLeftTexts() returns, the number of logout questions, and whether
// the window is maximised.
void TestMainWin::dispatcher_data()
{
    QTest::addColumn<QVariantMap>("properties");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("logouts");
    QTest::addColumn<bool>("maximised");

    const QStringList quoteSet{"*行情报价", "多品种同列"};
    QTest::newRow("func 0: several products")
        << QVariantMap{{"func", 0}} << "main" << QStringList{"行情报价", "*多品种同列"} << 0 << false;
    QTest::newRow("func 1: several periods") << QVariantMap{{"func", 1}, {"para", QVariantList{}}} << "main"
                                             << QStringList{"分时图", "K线图", "*多周期同列"} << 0 << false;
    QTest::newRow("func 3: K-line") << QVariantMap{{"func", 3}, {"para", QVariantList{1, "A01", 11}}}
                                    << "main" << QStringList{"分时图", "*K线图", "多周期同列"} << 0 << false;
    QTest::newRow("func 4: time-sharing") << QVariantMap{{"func", 4}, {"para", QVariantList{}}} << "main"
                                          << QStringList{"*分时图", "K线图", "多周期同列"} << 0 << false;
    QTest::newRow("func 2 with a page")
        << QVariantMap{{"func", 2}, {"para", 0}} << "trend" << quoteSet << 0 << false;
    // Must end exactly like the row with the number 4, as the text "4" converts to it.
    QTest::newRow("func given as text converts")
        << QVariantMap{{"func", "4"}} << "main" << QStringList{"*分时图", "K线图", "多周期同列"} << 0
        << false;
    // A failed conversion gives 0, which is itself a valid code; this row would land on "main" if
    // the dispatcher used that 0 unchecked.
    QTest::newRow("func that is no number does nothing")
        << QVariantMap{{"func", "x"}} << "trend" << quoteSet << 0 << false;
    QTest::newRow("unknown func changes nothing")
        << QVariantMap{{"func", 999}} << "trend" << quoteSet << 0 << false;
    QTest::newRow("no property: nothing") << QVariantMap{} << "trend" << quoteSet << 0 << false;
    QTest::newRow("right 1: maximise") << QVariantMap{{"right", 1}} << "trend" << quoteSet << 0 << true;
    QTest::newRow("right 2: logout confirmation")
        << QVariantMap{{"right", 2}} << "trend" << quoteSet << 1 << false;
    QTest::newRow("right 7: nothing") << QVariantMap{{"right", 7}} << "trend" << quoteSet << 0 << false;
    // The two properties are independent: the click asks the logout question once and also
    // switches the page.
    QTest::newRow("right and func both act") << QVariantMap{{"right", 2}, {"func", 0}} << "main"
                                             << QStringList{"行情报价", "*多品种同列"} << 1 << false;
    QTest::newRow("menu row 5 opens nothing, func still runs")
        << QVariantMap{{"menu", 5}, {"func", 3}} << "main" << QStringList{"分时图", "*K线图", "多周期同列"}
        << 0 << false;
}

void TestMainWin::dispatcher()
{
    QFETCH(QVariantMap, properties);
    QFETCH(QString, page);
    QFETCH(QStringList, left);
    QFETCH(int, logouts);
    QFETCH(bool, maximised);

    m_window->resize(729, 515);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* button = new QPushButton(m_window->form()->title);
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        button->setProperty(it.key().toUtf8().constData(), it.value());
    // The slot is connected as for the form's own buttons and finds its orders in the properties
    // of the button that was clicked.
    connect(button, &QPushButton::clicked, m_window, &KxQuillonUi_MainWindow::slot_BtnClicked);
    button->click();

    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    QCOMPARE(ui->stack->currentWidget()->objectName(), page);
    QCOMPARE(visibleLeftTexts(ui), left);
    QCOMPARE(m_logoutParents.size(), logouts);
    // Guards first(), which must not be called on an empty vector.
    if (logouts)
        QCOMPARE(m_logoutParents.first(), m_window);
    // The window system may carry out the change of state later, so the comparison is retried for
    // a while.
    QTRY_COMPARE(m_window->isMaximized(), maximised);
    if (maximised) {
        // The same button restores.
        button->click();
        QTRY_VERIFY(!m_window->isMaximized());
    }
}

void TestMainWin::dispatcherMenu_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("choose");
    QTest::addColumn<int>("logouts");

    QTest::newRow("row 0, 退出 confirms the logout") << 0 << QStringList{"登录", "退出"} << "退出" << 1;
    // An empty choice matches no entry, which makes the test close the menu with Escape.
    QTest::newRow("row 0, dismissed") << 0 << QStringList{"登录", "退出"} << "" << 0;
    QTest::newRow("row 1 entries do nothing") << 1 << QStringList{"aaaa", "bbbb", "cccc"} << "bbbb" << 0;
}

void TestMainWin::dispatcherMenu()
{
    QFETCH(int, row);
    QFETCH(QStringList, entries);
    QFETCH(QString, choose);
    QFETCH(int, logouts);

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto* button = new QPushButton(m_window->form()->title);
    button->setProperty("menu", row);
    connect(button, &QPushButton::clicked, m_window, &KxQuillonUi_MainWindow::slot_BtnClicked);

    QStringList seen;
    // Queued before the click because the open menu keeps click() from returning; the timer then
    // fires inside the menu's own event loop. Capturing locals by reference works since they
    // outlive that loop.
    QTimer::singleShot(0, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no menu is up, "seen" stays empty and the comparison of the entries fails.
        if (!menu)
            return;
        QAction* pick = nullptr;
        // The loop goes on after a match so that "seen" holds every entry.
        for (QAction* action : menu->actions()) {
            seen << action->text();
            if (action->text() == choose)
                pick = action;
        }
        if (pick) {
            // Return triggers the active entry, so the wanted one is made active first.
            menu->setActiveAction(pick);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    button->click();
    QCOMPARE(seen, entries);
    QCOMPARE(m_logoutParents.size(), logouts);
}

void TestMainWin::closeAsksTheLogoutQuestion_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("declined: stays") << false;
    QTest::newRow("confirmed: hides, then ends") << true;
}

void TestMainWin::closeAsksTheLogoutQuestion()
{
    QFETCH(bool, confirm);
    // Removes the recording handler set by init(); without one, the window opens its real logout
    // dialog.
    KxQuillonUi_MainWindow::setLogoutHandler({});
    QuitWatch quit;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    QString question;
    // Answers the dialog from inside its modal loop. It has to be armed before the click, which
    // does not return until the dialog is closed.
    ModalCatcher<KxQuillonUi_TSYQuitDialog> answer([&](KxQuillonUi_TSYQuitDialog* dialog) {
        question = dialog->form()->label->text();
        // Marks the moment from which the delay until the quit is measured; called before the
        // click so that none of the delay is missed.
        quit.answered();
        (confirm ? dialog->form()->btn_ok : dialog->form()->btn_cancel)->click();
    });
    answer.arm();
    m_window->form()->btn_close->click();
    QCOMPARE(answer.seen, 1);
    QCOMPARE(question, QStringLiteral("是否退出 Tessary邮币交易专用客户端?"));
    // Right after a yes the window is already hidden while the program still runs: no quit has
    // been counted yet.
    QCOMPARE(m_window->isVisible(), !confirm);
    QCOMPARE(quit.quits, 0);
    if (confirm) {
        // The upper limit is wide for slow machines. The lower one, 1200 ms, stays 300 ms under
        // the nominal delay to allow for timer inaccuracy.
        QTRY_COMPARE_WITH_TIMEOUT(quit.quits, 1, 20000);
        // The program ends 1.5 s after the answer, not at once.
        QVERIFY2(quit.quitAfterMs >= 1200, QByteArray::number(quit.quitAfterMs).constData());
    }
}

void TestMainWin::execFuncDropsNestedCodes()
{
    // A code started while another runs is dropped: here the logout dialog
    // of "right" 2 tries to switch to the chart page from inside the click.
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    bool nestedRan = false;
    KxQuillonUi_MainWindow::setLogoutHandler([&](QWidget*) {
        m_window->execFunc(0, QVariant());
        nestedRan = true;
    });
    // Code 3 on its own opens the chart page without asking the logout question, so the handler
    // has not run yet.
    m_window->execFunc(3, QVariantList{1, "A01"});
    QCOMPARE(ui->stack->currentWidget(), ui->main);
    QVERIFY(!nestedRan);

    // Not nested: runs.
    auto* button = new QPushButton(ui->title);
    button->setProperty("right", 2);
    connect(button, &QPushButton::clicked, m_window, &KxQuillonUi_MainWindow::slot_BtnClicked);
    button->click();
    // No other code is running when the handler is called this time, so its code 0 takes effect:
    // the left buttons change from the K-line set to the product set.
    QVERIFY(nestedRan);
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"行情报价", "*多品种同列"}));
}

void TestMainWin::maximiseButtonPicture()
{
    m_window->resize(729, 515);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Moved far away, as a cursor that happened to rest on the button would bring up its hover
    // picture.
    QCursor::setPos(QPoint(-1000, -1000));
    QWidget* button = m_window->form()->btn_max;

    // Compares the drawn button with a picture scaled to its size. Only fully opaque pixels count,
    // since the others are blended with the background. A missing picture has no pixels, so
    // "opaque" stays 0 and the answer is false rather than an empty match.
    auto matches = [button](const QString& resource) {
        const QImage shown = button->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage picture = QImage(resource).scaled(button->size()).convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255) {
                    ++opaque;
                    if (shown.pixel(x, y) != picture.pixel(x, y))
                        return false;
                }
        return opaque > 0;
    };
    QVERIFY(matches(":/res/t_max_n.png"));
    // Shows that the comparison can tell the two pictures apart.
    QVERIFY(!matches(":/res/t_normalize_n.png"));
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QVERIFY(matches(":/res/t_normalize_n.png"));

    QCursor::setPos(button->mapToGlobal(QPoint(13, 13)));
    // Some platforms ignore setPos(); the hover checks would then fail for reasons outside the
    // button.
    if (QCursor::pos() != button->mapToGlobal(QPoint(13, 13)))
        QSKIP("the platform cannot place the cursor");
    QVERIFY(matches(":/res/t_normalize_h.png"));
    m_window->showNormal();
    QTRY_VERIFY(!m_window->isMaximized());
    // The button moved with the window's right edge.
    QCursor::setPos(button->mapToGlobal(QPoint(13, 13)));
    QVERIFY(matches(":/res/t_max_h.png"));
    // Leaves the cursor off the window so that no button of a later test is hovered.
    QCursor::setPos(QPoint(-1000, -1000));
}

void TestMainWin::createTitleButtons()
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    // Called by name through the meta-object system. Window and test share a thread, so the call
    // is direct and the pointer is filled in when it returns.
    QMetaObject::invokeMethod(m_window, "slot_CreateTitleBtn", Q_ARG(QPushButton**, &first));
    QMetaObject::invokeMethod(m_window, "slot_CreateTitleBtn", Q_ARG(QPushButton**, &second));
    QVERIFY(qobject_cast<KxQuillonUi_TitleBtn*>(first));
    QVERIFY(qobject_cast<KxQuillonUi_TitleBtn*>(second));
    QCOMPARE(first->parent(), ui->title);
    QCOMPARE(first->focusPolicy(), Qt::NoFocus);
    QCOMPARE(first->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(first->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // The new buttons are named here only so that they can be told apart in the layout list.
    first->setObjectName("m0");
    second->setObjectName("m1");
    // Each new button goes directly before btn_trade, so buttons appear in the order they were
    // made: the six items of the form plus two give eight.
    QCOMPARE(namesInLayout(ui->horizontalLayout_2),
             (QStringList{"btn_return", "btn_trend", "btn_selselect", "btn_webnet", "m0", "m1", "btn_trade",
                          "(spacer)"}));

    // Its clicks reach the dispatcher like the form's own buttons.
    second->setProperty("func", 0);
    second->click();
    QCOMPARE(ui->stack->currentWidget(), ui->main);

    // A null answer slot is ignored.
    QMetaObject::invokeMethod(m_window, "slot_CreateTitleBtn", Q_ARG(QPushButton**, nullptr));
    // Still eight: the null call must not leave a button in the row that nobody holds a pointer
    // to.
    QCOMPARE(ui->horizontalLayout_2->count(), 8);
}

void TestMainWin::updateButton()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // isVisible() is false for everything in a hidden window, so the window is shown first to make
    // this check mean something.
    QVERIFY(!m_window->form()->btn_update->isVisible());
    m_window->showUpdateButton();
    QVERIFY(m_window->form()->btn_update->isVisible());
}

void TestMainWin::afterLogin_data()
{
    QTest::addColumn<bool>("visitor");
    QTest::addColumn<QString>("user");
    // The tag in the name checks that the greeting shows it literally; a label left to detect the
    // format could read it as markup.
    QTest::newRow("member") << false << QStringLiteral("张三<b>");
    QTest::newRow("visitor") << true << QStringLiteral("游客");
}

void TestMainWin::afterLogin()
{
    QFETCH(bool, visitor);
    QFETCH(QString, user);
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Moves away from the quote page first; otherwise the return to it after the login could not
    // be seen.
    m_window->execFunc(3, QVariantList{1, "A01"});

    // Both globals must be set before initAfterLogin(), which builds the greeting and decides what
    // a visitor gets to see.
    isVisitor = visitor;
    currentUserName = user;
    m_window->initAfterLogin();
    QCOMPARE(ui->twelcome->text(), QStringLiteral("您好,") + user);
    QCOMPARE(ui->twelcome->textFormat(), Qt::PlainText);
    QCOMPARE(ui->stack->currentWidget(), ui->trend);
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"*行情报价", "多品种同列"}));
    QCOMPARE(ui->indicator_login->isVisible(), !visitor);
    QCOMPARE(ui->tsycontainer->isVisible(), !visitor);
    // Globals outlive the window, and the next test expects nobody to be logged in.
    isVisitor = false;
    currentUserName.clear();
}

void TestMainWin::showTradePanel_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("logins");
    QTest::newRow("member: the trading area shows") << QStringLiteral("张三") << true << 0;
    // isVisitor is not touched in this test: the name "游客" alone makes the click ask for a login.
    QTest::newRow("visitor: the login dialog instead") << QStringLiteral("游客") << false << 1;
}

void TestMainWin::showTradePanel()
{
    QFETCH(QString, user);
    QFETCH(bool, shown);
    QFETCH(int, logins);
    int reloginCalls = 0;
    // Counts the login prompts and reports success without logging anyone in. The current user
    // stays a visitor, so the trading area must remain hidden even after that answer.
    KxQuillonUi_MainWindow::setReloginHandler([&] {
        ++reloginCalls;
        return true;
    });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Hidden first, so that if it is visible afterwards the click did it.
    m_window->form()->tsycontainer->hide();
    currentUserName = user;
    m_window->form()->btn_trade->click();
    QCOMPARE(m_window->form()->tsycontainer->isVisible(), shown);
    QCOMPARE(reloginCalls, logins);
    currentUserName.clear();
    KxQuillonUi_MainWindow::setReloginHandler({});
}

void TestMainWin::leftButtonsRunTheirCodes()
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    ui->lbtn1->click();
    QCOMPARE(ui->stack->currentWidget(), ui->main);
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"行情报价", "*多品种同列"}));
    // Code 4 switches to the chart set, in which the same lbtn1 has another caption and runs
    // another code.
    m_window->execFunc(4, QVariantList{});
    ui->lbtn1->click(); // now "K线图"
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"分时图", "*K线图", "多周期同列"}));
    // A checked tab stays checked when clicked again.
    ui->lbtn1->click();
    QVERIFY(ui->lbtn1->isChecked());
    // Checking one tab unchecks the one before, so the list has a single "*".
    ui->lbtn2->click();
    QCOMPARE(visibleLeftTexts(ui), (QStringList{"分时图", "K线图", "*多周期同列"}));
}

void TestMainWin::frameMouse()
{
    m_window->resize(729, 515);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QWindow* handle = m_window->windowHandle();
    QVERIFY(handle);

    // Sends the move to the native window handle, not to a widget, and supplies both the local and
    // the global position, as a real event would.
    auto move = [handle](QPoint pos) {
        QMouseEvent event(QEvent::MouseMove, pos, handle->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    // The border announces sizing; leaving it gives the widget's cursor back.
    move(QPoint(0, 200));
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
    // At 729x515 this is (728, 514), the last pixel in both directions, where two borders meet and
    // the cursor turns diagonal.
    move(QPoint(m_window->width() - 1, m_window->height() - 1));
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::SizeFDiagCursor);
    move(QPoint(300, 300));
    // Override cursors form a stack in Qt. Null here means that going from the edge to the corner
    // replaced the first cursor instead of adding a second that would remain.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // Leaving the window from its border gives the cursor back too.
    move(QPoint(0, 200));
    // No further move arrives once the mouse is outside, so the leave event is the last chance to
    // drop the cursor, which applies to the whole application.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(handle, &leave);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // A double click on the caption maximises and restores.
    const QPoint logo = m_window->form()->logo->mapTo(m_window, QPoint(20, 10));
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier, logo);
    QTRY_VERIFY(m_window->isMaximized());
    // The position is worked out again because the layout has changed with the window's size.
    QTest::mouseDClick(handle, Qt::LeftButton, Qt::NoModifier,
                       m_window->form()->logo->mapTo(m_window, QPoint(20, 10)));
    QTRY_VERIFY(!m_window->isMaximized());

    // Presses on the window buttons still reach them.
    QSignalSpy clicked(m_window->form()->btn_max, &QPushButton::clicked);
    QTest::mouseClick(m_window->form()->btn_max, Qt::LeftButton);
    // Exactly one click: the frame handling must neither swallow the press nor deliver it twice.
    QCOMPARE(clicked.count(), 1);
    QTRY_VERIFY(m_window->isMaximized());
}

void TestMainWin::raiseOnWakeUp()
{
    // Records the request instead of bringing a real window forward. It is not passed to anyone;
    // it has to exist before slot_SetRaise() is called.
    KxRecordingWindowsServices services;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->slot_SetRaise();
    QCOMPARE(services.broughtToFront.size(), 1);
    QCOMPARE(services.broughtToFront.first().data(), m_window);
}

// The caption area drags the window, so a button inside it must answer Client or it could not be
// clicked. The last row shows that a maximised window keeps its caption.
void TestMainWin::hitTestOnTheForm_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("expected");

    QTest::newRow("logo moves the window") << "logo" << false << int(KxWindowHitTest::Caption);
    QTest::newRow("greeting moves the window") << "twelcome" << false << int(KxWindowHitTest::Caption);
    QTest::newRow("close button does not") << "btn_close" << false << int(KxWindowHitTest::Client);
    QTest::newRow("minimise button does not") << "btn_min" << false << int(KxWindowHitTest::Client);
    QTest::newRow("maximise button does not") << "btn_max" << false << int(KxWindowHitTest::Client);
    QTest::newRow("shown update button does not") << "btn_update" << false << int(KxWindowHitTest::Client);
    QTest::newRow("title row is client") << "btn_trend" << false << int(KxWindowHitTest::Client);
    QTest::newRow("logo when maximised") << "logo" << true << int(KxWindowHitTest::Caption);
}

void TestMainWin::hitTestOnTheForm()
{
    QFETCH(QString, target);
    QFETCH(bool, maximised);
    QFETCH(int, expected);

    m_window->resize(729, 515);
    // The update button starts hidden, and the row that aims at it needs it on the screen.
    m_window->showUpdateButton();
    if (maximised)
        m_window->showMaximized();
    else
        m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QTRY_COMPARE(m_window->isMaximized(), maximised);

    auto* widget = m_window->findChild<QWidget*>(target);
    QVERIFY(widget);
    const QPoint centre = widget->mapTo(m_window, widget->rect().center());
    QPushButton* under = nullptr;
    // The enum values are compared as int so that a failure prints numbers. The second argument
    // receives the button found at the point.
    QCOMPARE(int(m_window->hitTestAt(centre, &under)), expected);
    // The button is checked only for those in the head strip; btn_trend lies in the title row
    // below it.
    if (qobject_cast<QPushButton*>(widget) && widget->parentWidget() == m_window->form()->head)
        QCOMPARE(under, widget);

    const int w = m_window->width();
    const int h = m_window->height();
    if (maximised) {
        // A maximised window cannot be sized, so its outermost pixels belong to the content.
        QCOMPARE(int(m_window->hitTestAt(QPoint(0, h / 2))), int(KxWindowHitTest::Client));
        QCOMPARE(int(m_window->hitTestAt(QPoint(w - 1, h - 1))), int(KxWindowHitTest::Client));
    } else {
        // At 729x515 the points are (0, 257) on the left border and (728, 514) in the corner,
        // where the corner has to win over the two edges.
        QCOMPARE(int(m_window->hitTestAt(QPoint(0, h / 2))), int(KxWindowHitTest::Left));
        QCOMPARE(int(m_window->hitTestAt(QPoint(w - 1, h - 1))), int(KxWindowHitTest::BottomRight));
    }
}

void TestMainWin::clockFromServerTime()
{
    // The login link parses command 101 on its own thread and hands the time
    // over by a queued call; it must land in the form's clock.
    const qint64 serverMs = QDateTime::currentMSecsSinceEpoch() + 90 * 1000;
    // The receiver qApp decides where the inner function runs: on the main thread, when its event
    // loop next turns. The link's thread only posts it.
    QThread* link = QThread::create([serverMs] {
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(serverMs, Qt::UTC);
        QMetaObject::invokeMethod(
            qApp, [time] { KxQuillonUi_MainWindow::deliverServerTime(time); }, Qt::QueuedConnection);
    });
    link->start();
    // Waiting here cannot block the delivery: the posted call sits in the main thread's queue and
    // stays there after the link's thread is gone.
    QVERIFY(link->wait(5000));
    delete link;
    KxQuillonUi_TimeWidget* clock = m_window->form()->time;
    // The server time was set 90 s ahead, so the clock minus the local time should remain near
    // 90000 ms however long delivery takes. A difference of 90400 passes, one of 91200 does not.
    QTRY_VERIFY(qAbs(clock->currentServerTime().toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch() -
                     90000) < 1000);

    // Without a main window the time is dropped.
    delete m_window;
    // Set to null so that cleanup() does not delete the window a second time.
    m_window = nullptr;
    KxQuillonUi_MainWindow::deliverServerTime(QDateTime::currentDateTime());
}

void TestMainWin::screenshot()
{
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    m_window->resize(1024, 640);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->showUpdateButton();
    ui->twelcome->setText(QStringLiteral("您好,测试用户"));
    // The three lamps are put into three different states so that the picture shows each of them.
    static_cast<KxQuillonUi_NetstateIndicator*>(ui->indicator_price)->slot_NetStateChange(1);
    static_cast<KxQuillonUi_NetstateIndicator*>(ui->indicator_graph)->slot_ReconnectTimer(3);
    static_cast<KxQuillonUi_NetstateIndicator*>(ui->indicator_login)->slot_Reconnect();
    QTest::qWait(50);

    const QImage image = m_window->grab().toImage();
    const QString path = QDir::current().absoluteFilePath("mainwindow.png");
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(path));

    // Not compared pixel by pixel; only that the sheet took effect: dark head
    // and status strips and a vertical caption in the left column.
    const QColor head(image.pixel(600, 14));
    QVERIFY2(head.lightness() < 90, qPrintable(head.name()));
    const QColor status(image.pixel(400, image.height() - 5));
    QVERIFY2(status.lightness() < 40, qPrintable(status.name()));
    const QRect tab(ui->lbtn1->mapTo(m_window, QPoint(0, 0)), ui->lbtn1->size());
    const QImage tabImage = image.copy(tab);
    int bright = 0;
    // Start values turned round on purpose: if no bright pixel is found, bottom - top is negative
    // and the check below fails.
    int top = tab.height();
    int bottom = 0;
    // Looks for bright caption pixels and keeps the first and last row that has one. Two columns
    // at either side are skipped so that a border does not count as text.
    for (int y = 0; y < tabImage.height(); ++y)
        for (int x = 2; x < tabImage.width() - 2; ++x)
            if (QColor(tabImage.pixel(x, y)).lightness() > 150) {
                ++bright;
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
    // Tells a vertical caption from a horizontal one. With a line height of 17 the bright rows
    // must span more than 51, which characters set one below another reach and a single line does
    // not.
    QVERIFY2(bright > 0 && bottom - top > 3 * QFontMetrics(ui->lbtn1->font()).height(),
             qPrintable(QStringLiteral("caption rows %1..%2").arg(top).arg(bottom)));
}

// Both button sets are covered because the ground left free below them differs, and one row adds a
// taller window.
void TestMainWin::leftColumnIsDarkBesideItsButtons_data()
{
    QTest::addColumn<int>("code"); // the view whose left buttons show
    QTest::addColumn<int>("height");
    QTest::newRow("quote list, two buttons") << 2 << 640;
    QTest::newRow("charts, three buttons") << 3 << 640;
    QTest::newRow("charts in a tall window") << 3 << 900;
}

// The column's picture covers the whole column, however wide its buttons make
// it: no light ground shows beside or below them.
void TestMainWin::leftColumnIsDarkBesideItsButtons()
{
    QFETCH(int, code);
    QFETCH(int, height);
    Ui_KxQuillonUi_MainWindow* ui = m_window->form();
    m_window->resize(1024, height);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->leftBtnHelper()->apply(code);
    // Lets the layout settle, as the buttons' positions and the column's width are read next.
    QCoreApplication::processEvents();

    QWidget* left = ui->left;
    QVERIFY(left->width() > 18);
    const QImage image = left->grab().toImage();
    // The bottom edge of the lowest visible button; everything under it should be plain
    // background.
    int lowest = 0;
    for (QPushButton* button : {ui->lbtn0, ui->lbtn1, ui->lbtn2, ui->lbtn3})
        if (button->isVisible())
            lowest = qMax(lowest, button->geometry().bottom());
    // Makes sure that there are rows to look at; with none, the loops below would pass without
    // checking a pixel.
    QVERIFY(lowest + 10 < image.height());
    // Starts just under the last button and takes every seventh row, but each pixel across,
    // because a light strip beside the picture would be narrow and vertical. With the lowest
    // button ending at 300 the rows are 302, 309 and so on.
    for (int y = lowest + 2; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY2(QColor(image.pixel(x, y)).lightness() < 60,
                     qPrintable(QString("(%1, %2) of %3 wide: %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(image.width())
                                    .arg(QColor(image.pixel(x, y)).name())));
}

// Two resource files naming one path leave it to chance which picture shows.
void TestMainWin::resourcePathsAreDefinedOnce()
{
    const QDir res(QStringLiteral(QUILLON_SOURCE_DIR "/res"));
    const QStringList files = res.entryList({"*.qrc"}, QDir::Files);
    // A wrong folder would give an empty list, and the test would pass without reading anything.
    QVERIFY(files.size() > 1);
    QHash<QString, QString> seen; // resource path -> file that defines it
    for (const QString& name : files) {
        QFile file(res.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString prefix;
        // Reads the file as a stream: the prefix of a qresource element is kept and applied to the
        // file elements that follow, until the next qresource replaces it.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("qresource")) {
                prefix = xml.attributes().value("prefix").toString();
            } else if (xml.name() == QLatin1String("file")) {
                // Read before the element's text, because readElementText() moves on to the end
                // tag, which carries no attributes.
                const QString alias = xml.attributes().value("alias").toString();
                const QString path = xml.readElementText();
                // An alias takes the place of the file's path: under the prefix "/p", the file
                // "img/a.png" with the alias "a.png" gives "/p/a.png", and without the alias
                // "/p/img/a.png".
                const QString key = prefix + '/' + (alias.isEmpty() ? path : alias);
                QVERIFY2(!seen.contains(key), qPrintable(key + " in " + seen.value(key) + " and " + name));
                seen.insert(key, name);
            }
        }
        // atEnd() also becomes true on a parse error, so without this check a broken file would
        // count as read to its end.
        QVERIFY2(!xml.hasError(), qPrintable(name));
    }
}

QTEST_MAIN(TestMainWin)
#include "tst_mainwin.moc"
