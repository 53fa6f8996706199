/*
 * Drives the main window through its numbered function codes and checks what each one leaves
 * behind. A code enters through execFunc(), a button click or a shortcut; the tests then compare
 * the stack page, the left buttons, the calls logged by the ViewRecorder and the back history. The
 * helpers turn buttons and history into short texts, so one table row can hold a whole expected
 * state. Each take() reads the log and starts it afresh, so a comparison covers only the calls
 * since the previous take(). Window and recorder are made anew for every test, while the visitor
 * flag, user name and handlers are shared state that has to be put back.
 */
#include <QtTest>

#include <QDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include "ViewRecorder.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_MainWindowHelpers.h"
#include "app/mainwindow/KxQuillonUi_MessagePage.h"
#include "app/mainwindow/KxQuillonUi_TitleBtn.h"
#include "market/KxQuillon_DataPool.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

// Checked button marked with "*"; hidden buttons left out.
QStringList visibleLeft(Ui_KxQuillonUi_MainWindow* ui)
{
    // The list order fixes the order of the texts. isHidden() is used because isVisible() would be
    // false for every button while the window itself is not shown, and several tests never show
    // it.
    QStringList texts;
    for (QPushButton* button : {ui->lbtn0, ui->lbtn1, ui->lbtn2, ui->lbtn3})
        if (!button->isHidden())
            texts << (button->isChecked() ? "*" : "") + button->text();
    return texts;
}

QString paraText(const QVariant& para)
{
    // Keeps "no para" apart from a para of 0: the history reads "7:-" in one case and "4:0" in the
    // other.
    if (!para.isValid())
        return QStringLiteral("-");
    // Lists go through the recorder's formatter, so history and logged calls spell a product
    // alike, for example "1,A01,11". QVariant::toString() has no text for such a list.
    if (para.type() == QVariant::List)
        return ViewRecorder::text(para.toList());
    return para.toString();
}

// "code:para" per entry, oldest first.
QString historyText(KxQuillonUi_MainWindow* window)
{
    // An empty history gives an empty string, which is what the rows with "" as history expect.
    QStringList parts;
    for (const auto& entry : window->returnHelper()->entries())
        parts << QString::number(entry.code) + ":" + paraText(entry.para);
    return parts.join(' ');
}

QString pageName(Ui_KxQuillonUi_MainWindow* ui)
{
    return ui->stack->currentWidget() ? ui->stack->currentWidget()->objectName() : QString();
}

// Packs one call as a two-entry list. A para that is itself a list stays nested as the second
// entry, so backHistory() can read code and para with at(0) and at(1).
QVariant step(int code, const QVariant& para = QVariant())
{
    return QVariantList{code, para};
}

// The message centre's page, as far as the main window sees it.
class FakeMessagePage : public KxQuillonUi_MessagePage
{
public:
    explicit FakeMessagePage(const QStringList& names, QWidget* parent = nullptr)
        : KxQuillonUi_MessagePage(parent), names(names)
    {
        setObjectName(QStringLiteral("message"));
    }
    // Needs a connected receiver: the signal passes the address of the local pointer, and the
    // receiver must have stored a button there by the time emit returns, because setText() uses it
    // at once. The page therefore has to be installed in the window before a login calls this.
    void init() override
    {
        ++inits;
        for (const QString& name : names) {
            QPushButton* button = nullptr;
            emit signal_CreateTitleBtn(&button);
            button->setText(name);
            buttons << button;
        }
    }
    // Only notes the class index, which starts at 0: code 7 arrives as 0, code 8 as 1.
    void setPage(int classNumber) override { pages << classNumber; }
    QStringList classNames() const override { return names; }

    QStringList names;
    int inits = 0;
    QList<int> pages;
    QList<QPushButton*> buttons;
};

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data supplies the rows for the test of
// the same name, and init() and cleanup() surround every single row, so no row sees the window of
// another.
class TestViews : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void functionCodes_data();
    void functionCodes();
    void marketsDecideCodeZero();
    void leftButtonsRunTheirCodes();
    void marketWebPage();

    void backHistory_data();
    void backHistory();
    void historyKeepsNewestThirty();

    void nestedCodesDropped();
    void visitorLoginInsideTradeButton();

    void afterLogin_data();
    void afterLogin();

    void messagePage_data();
    void messagePage();

    void shortcuts_data();
    void shortcuts();
    void shortcutsOnlyInMainWindow();

private:
    // Created in init() and deleted in cleanup(). m_ui is the window's own form and must not be
    // used after the window is gone.
    KxQuillonUi_MainWindow* m_window = nullptr;
    Ui_KxQuillonUi_MainWindow* m_ui = nullptr;
    ViewRecorder* m_calls = nullptr;
};

void TestViews::init()
{
    // The recorder comes before the window and, in cleanup(), goes after it, so it is there for
    // view calls made during the window's construction and destruction.
    m_calls = new ViewRecorder;
    KxQuillonUi_MainWindow::setLogoutHandler([](QWidget*) {});
    KxQuillonUi_MainWindow::setReloginHandler({});
    // Visitor flag and user name are globals. Tests start as a logged-in member unless they change
    // them.
    isVisitor = false;
    currentUserName = QStringLiteral("张三");
    m_window = new KxQuillonUi_MainWindow;
    m_ui = m_window->form();
}

void TestViews::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_calls;
    m_calls = nullptr;
    // The handlers are static and outlive the window. visitorLoginInsideTradeButton() installs one
    // that captures a local variable by reference, so it must not stay set after that test.
    KxQuillonUi_MainWindow::setLogoutHandler({});
    KxQuillonUi_MainWindow::setReloginHandler({});
    isVisitor = false;
    currentUserName.clear();
}

// Columns: the code and its para, then the expected page, left buttons, exact call log and history
// text after that one call.
void TestViews::functionCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QVariant>("para");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("history");

    // Every row starts on the K-line chart with an empty history.
    const QStringList chartSet{"分时图", "*K线图", "多周期同列"};
    const QVariant list = QVariantList{1, "A01", 11};
    // Page and buttons still switch and the code is recorded; only the chart call is left out.
    QTest::newRow("0 several products, no pool")
        << 0 << QVariant() << "main" << QStringList{"行情报价", "*多品种同列"} << QStringList{} << "0:-";
    QTest::newRow("1 several periods")
        << 1 << QVariant(QVariantList{1, "A01", 3}) << "main" << QStringList{"分时图", "K线图", "*多周期同列"}
        << QStringList{"morePeriod 1,A01,3"} << "1:1,A01,3";
    QTest::newRow("2 quote list page 1")
        << 2 << QVariant(1) << "trend" << QStringList{"*行情报价", "多品种同列"} << QStringList{"setPage 1"}
        << "2:1";
    QTest::newRow("2 without page only switches")
        << 2 << QVariant() << "trend" << QStringList{"*行情报价", "多品种同列"} << QStringList{} << "2:-";
    QTest::newRow("3 K-line of the list's kind")
        << 3 << QVariant(QVariantList{1, "A01", 0}) << "main" << chartSet << QStringList{"oneGraph 0 1,A01,0"}
        << "3:1,A01,0";
    // The third list entry picks the chart kind, and without it kind 11 is used. The list itself
    // is passed on as given, so the log shows "1,A01" and not a filled-up version.
    QTest::newRow("3 two entries: kind 11") << 3 << QVariant(QVariantList{1, "A01"}) << "main" << chartSet
                                            << QStringList{"oneGraph 11 1,A01"} << "3:1,A01";
    // Code 4 uses kind 9 whatever the list says: the 11 in the third entry reaches the call but
    // does not choose the kind.
    QTest::newRow("4 time-sharing") << 4 << list << "main" << QStringList{"*分时图", "K线图", "多周期同列"}
                                    << QStringList{"oneGraph 9 1,A01,11"} << "4:1,A01,11";
    // An int is no list, so the chart gets an empty one and the logged call ends after "9 ". The
    // history still keeps the original 0.
    QTest::newRow("4 int 0: empty list")
        << 4 << QVariant(0) << "main" << QStringList{"*分时图", "K线图", "多周期同列"}
        << QStringList{"oneGraph 9 "} << "4:0";
    // Going back is itself never recorded, hence the empty history.
    QTest::newRow("5 back with nothing behind")
        << 5 << QVariant(0) << "main" << chartSet << QStringList{} << "";
    QTest::newRow("6 update dialog, never recorded")
        << 6 << QVariant() << "main" << chartSet << QStringList{"update"} << "";
    QTest::newRow("7 without message page")
        << 7 << QVariant() << "main" << chartSet << QStringList{} << "7:-";
    QTest::newRow("108 member shows trading")
        << 108 << QVariant(1) << "main" << chartSet << QStringList{} << "108:1";
    QTest::newRow("109 market web page")
        << 109 << QVariant(1) << "main" << chartSet << QStringList{"openPage 5 "} << "109:1";
    QTest::newRow("unknown code only recorded")
        << 200 << QVariant(3) << "main" << chartSet << QStringList{} << "200:3";
    QTest::newRow("negative code only recorded")
        << -1 << QVariant() << "main" << chartSet << QStringList{} << "-1:-";
}

void TestViews::functionCodes()
{
    QFETCH(int, code);
    QFETCH(QVariant, para);
    QFETCH(QString, page);
    QFETCH(QStringList, left);
    QFETCH(QStringList, calls);
    QFETCH(QString, history);

    // The window has to be on screen because the last check uses isVisible(), which also depends
    // on the parents.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The starting state is set directly and not through execFunc(), which would record an entry
    // and log a call. The trading container is hidden so that code 108 has something to show.
    m_ui->stack->setCurrentWidget(m_ui->main);
    m_window->leftBtnHelper()->apply(3);
    m_ui->tsycontainer->hide();

    m_window->execFunc(code, para);
    QCOMPARE(pageName(m_ui), page);
    QCOMPARE(visibleLeft(m_ui), left);
    QCOMPARE(m_calls->take(), calls);
    QCOMPARE(historyText(m_window), history);
    // Also checks that every code other than 108 leaves the trading container hidden.
    QCOMPARE(m_ui->tsycontainer->isVisible(), code == 108);
}

void TestViews::marketsDecideCodeZero()
{
    // The several-products chart needs a market to show.
    KxQuillon_DataPool pool;
    // A pool without markets gives the same result as no pool at all: no chart call.
    m_window->execFunc(0, QVariant());
    QCOMPARE(m_calls->take(), QStringList{});
    pool.addMarket("market", "1", 1, QDateTime());
    // Moves to the quote list first, so that ending on "main" proves the second code 0 switched
    // the page.
    m_window->execFunc(2, 0);
    m_window->execFunc(0, QVariant());
    QCOMPARE(m_calls->take(), (QStringList{"setPage 0", "moreMerp 0 4"}));
    QCOMPARE(pageName(m_ui), QStringLiteral("main"));
}

void TestViews::leftButtonsRunTheirCodes()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Starts from a chart with a product, so the history has an entry with a para below those the
    // buttons add.
    m_window->execFunc(4, QVariantList{1, "A01"});
    m_calls->take();
    m_ui->lbtn1->click(); // "K线图"
    QCOMPARE(m_calls->take(), QStringList{"oneGraph 11 "});
    m_ui->lbtn2->click(); // "多周期同列"
    QCOMPARE(m_calls->take(), QStringList{"morePeriod "});
    // The left buttons pass no para, so their entries read "3:-" and "1:-" and their calls carry
    // an empty list.
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,A01 3:- 1:-"));
    // Each click drops the newest entry and re-runs the one below it with its stored para. The
    // first drops 1 and re-runs 3, logging "oneGraph 11 "; the second drops 3 and re-runs 4 with
    // "1,A01". Re-running adds no entry, so one remains.
    m_ui->btn_return->click();
    QCOMPARE(visibleLeft(m_ui), (QStringList{"分时图", "*K线图", "多周期同列"}));
    m_ui->btn_return->click();
    QCOMPARE(visibleLeft(m_ui), (QStringList{"*分时图", "K线图", "多周期同列"}));
    QCOMPARE(m_calls->take(), (QStringList{"oneGraph 11 ", "oneGraph 9 1,A01"}));
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,A01"));
}

void TestViews::marketWebPage()
{
    // With the recorder in place the web page ends as a logged "openPage 5 ". After this reset the
    // click goes on to the Windows services, whose recording version collects the URL.
    KxQuillonUi_ViewCalls::reset();
    KxRecordingWindowsServices services;
    KxBuildSettings::setOverride(KxBuildSettings::kMarketWebHost, QStringLiteral("127.0.0.1:8080"));
    m_ui->btn_webnet->click();
    // Cleared before the comparison, because a failing QCOMPARE returns at once and would leave
    // the override set for later tests.
    KxBuildSettings::clearOverrides();
    QCOMPARE(services.openedUrls, QList<QUrl>{QUrl("http://127.0.0.1:8080/market/s/48/")});
}

// History and page are those after the last step; lastCall is only the final entry of the log, so
// a step that logs nothing leaves the call of an earlier step there.
void TestViews::backHistory_data()
{
    QTest::addColumn<QVariantList>("steps"); // -1: the chart page shown without a code
    QTest::addColumn<bool>("trendExists");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("lastCall");

    const QVariant kline = QVariantList{1, "A01", 11};
    const QVariant fenshi = QVariantList{1, "A01"};
    QTest::newRow("back with one entry does nothing") << QVariantList{step(2, 0), step(5, 0)} << true << "2:0"
                                                      << "trend"
                                                      << "setPage 0";
    // Back drops 4 and re-runs 3 with the para stored in its own entry, so the call has the
    // three-entry list and not the two-entry one of code 4.
    QTest::newRow("back from time-sharing to the same K-line")
        << QVariantList{step(2, 0), step(3, kline), step(4, fenshi), step(5, 0)} << true << "2:0 3:1,A01,11"
        << "main"
        << "oneGraph 11 1,A01,11";
    QTest::newRow("back twice to the quote list page")
        << QVariantList{step(2, 1), step(3, kline), step(4, fenshi), step(5, 0), step(5, 0)} << true << "2:1"
        << "trend"
        << "setPage 1";
    QTest::newRow("quote list twice: one entry") << QVariantList{step(2, 0), step(2, 0)} << true << "2:0"
                                                 << "trend"
                                                 << "setPage 0";
    // Four steps give three entries: the second "2:1" repeats the page already shown, while each
    // new page number counts as a view of its own.
    QTest::newRow("quote list page change: one entry per page")
        << QVariantList{step(2, 0), step(2, 1), step(2, 1), step(2, 2)} << true << "2:0 2:1 2:2"
        << "trend"
        << "setPage 2";
    // The -1 step leaves the quote list without a code. The newest entry is still "2:0", yet the
    // same code is recorded again because its page is no longer on screen.
    QTest::newRow("quote list page off screen: recorded again")
        << QVariantList{step(2, 0), step(-1), step(2, 0)} << true << "2:0 2:0"
        << "trend"
        << "setPage 0";
    // The page change is still carried out, as "setPage 1" shows, but without the list's window it
    // does not become an entry.
    QTest::newRow("quote list without its window: never again")
        << QVariantList{step(2, 0), step(2, 1)} << false << "2:0"
        << "trend"
        << "setPage 1";
    QTest::newRow("quote list without page: not again") << QVariantList{step(2, 0), step(2)} << true << "2:0"
                                                        << "trend"
                                                        << "setPage 0";
    // The chart is drawn for the new product, but the entry keeps the para it was first recorded
    // with.
    QTest::newRow("same chart again: not recorded")
        << QVariantList{step(3, kline), step(3, QVariantList{2, "B02", 11})} << true << "3:1,A01,11"
        << "main"
        << "oneGraph 11 2,B02,11";
    // Code 6 leaves no entry, so back drops 4, not the dialog, and lands on 3.
    QTest::newRow("update dialog leaves the history alone")
        << QVariantList{step(3, kline), step(4, fenshi), step(6), step(5, 0)} << true << "3:1,A01,11"
        << "main"
        << "oneGraph 11 1,A01,11";
    QTest::newRow("web page is a view: back re-runs the one before")
        << QVariantList{step(2, 0), step(4, fenshi), step(109, 1), step(5, 0)} << true << "2:0 4:1,A01"
        << "main"
        << "oneGraph 9 1,A01";
    QTest::newRow("back onto the web page opens it again")
        << QVariantList{step(2, 0), step(109, 1), step(4, fenshi), step(5, 0)} << true << "2:0 109:1"
        << "main"
        << "openPage 5 ";
}

void TestViews::backHistory()
{
    QFETCH(QVariantList, steps);
    QFETCH(bool, trendExists);
    QFETCH(QString, history);
    QFETCH(QString, page);
    QFETCH(QString, lastCall);

    // Must be set before the steps run, since it decides whether a page change is recorded.
    m_calls->trendExists = trendExists;
    for (const QVariant& s : steps) {
        const QVariantList pair = s.toList();
        // Here -1 is a marker and never reaches execFunc(), unlike the -1 row of functionCodes().
        if (pair.at(0).toInt() == -1)
            m_ui->stack->setCurrentWidget(m_ui->main);
        else
            m_window->execFunc(pair.at(0).toInt(), pair.at(1));
    }
    QCOMPARE(historyText(m_window), history);
    QCOMPARE(pageName(m_ui), page);
    // value() gives an empty string for an index out of range, so an empty log fails the
    // comparison instead of tripping an assertion in at().
    QCOMPARE(m_calls->log.value(m_calls->log.size() - 1), lastCall);
}

void TestViews::historyKeepsNewestThirty()
{
    // Codes 3 and 4 alternate because repeating the same chart code adds no entry. The 31 calls
    // exceed the limit by one: the entry of i = 0 falls out, leaving i = 1 to i = 30.
    for (int i = 0; i < 31; ++i)
        m_window->execFunc(i % 2 ? 4 : 3, QVariantList{1, QString::number(i)});
    const auto& entries = m_window->returnHelper()->entries();
    QCOMPARE(entries.size(), 30);
    QCOMPARE(paraText(entries.first().para), QStringLiteral("1,1"));
    QCOMPARE(paraText(entries.last().para), QStringLiteral("1,30"));

    // Back walks down to the oldest kept entry and stops there.
    for (int i = 0; i < 40; ++i)
        m_window->execFunc(5, 0);
    // After 29 steps back one entry is left and the other 11 change nothing. It is the one of i =
    // 1, an odd number, hence code 4.
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,1"));

    // Unlike going back, clear() removes the last entry too.
    m_window->returnHelper()->clear();
    QCOMPARE(historyText(m_window), QString());
}

void TestViews::nestedCodesDropped()
{
    // The chart script asks for the quote list while the chart code runs:
    // dropped entirely, history included.
    m_calls->onOneGraph = [this] { m_window->execFunc(2, 3); };
    m_window->execFunc(4, QVariantList{1, "A01"});
    QCOMPARE(pageName(m_ui), QStringLiteral("main"));
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,A01"));
    // Had the inner code run, "setPage 3" would be in the log as well.
    QCOMPARE(m_calls->take(), QStringList{"oneGraph 9 1,A01"});

    // A back requested from inside the update dialog is dropped too.
    m_calls->onOneGraph = {};
    // Adds a second entry, so that a back carried out by mistake would show: it would remove
    // "3:1,A01" and check the time-sharing button.
    m_window->execFunc(3, QVariantList{1, "A01"});
    m_calls->onUpdate = [this] { m_window->execFunc(5, 0); };
    m_window->execFunc(6, QVariant());
    QCOMPARE(historyText(m_window), QStringLiteral("4:1,A01 3:1,A01"));
    QCOMPARE(visibleLeft(m_ui), (QStringList{"分时图", "*K线图", "多周期同列"}));

    // Once the outer code has ended the next one runs.
    m_window->execFunc(5, 0);
    // The same request that was dropped inside the dialog now goes through and re-runs code 4.
    QCOMPARE(visibleLeft(m_ui), (QStringList{"*分时图", "K线图", "多周期同列"}));
}

void TestViews::visitorLoginInsideTradeButton()
{
    // The visitor's "显示交易面板" runs a login; its after-login step runs
    // while code 108 still runs, so only its switch to the quote list is lost.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    isVisitor = true;
    currentUserName = QStringLiteral("游客");
    // Leaves an entry in the history and the chart on screen, so the checks below can tell that
    // the login emptied the one and did not switch the other.
    m_window->execFunc(3, QVariantList{1, "A01"});
    int logins = 0;
    // Runs synchronously within the button click, while code 108 is still being handled. The user
    // globals change before initAfterLogin(), which takes the greeting from them.
    KxQuillonUi_MainWindow::setReloginHandler([&] {
        ++logins;
        isVisitor = false;
        currentUserName = QStringLiteral("李四");
        m_window->initAfterLogin();
        return true;
    });
    m_ui->tsycontainer->hide();
    m_calls->take();
    m_ui->btn_trade->click();
    QCOMPARE(logins, 1);
    // The old chart entry is gone, and neither code 108 nor the dropped quote list code is left in
    // its place.
    QCOMPARE(historyText(m_window), QString());
    QCOMPARE(pageName(m_ui), QStringLiteral("main"));
    QCOMPARE(m_ui->twelcome->text(), QStringLiteral("您好,李四"));
    QVERIFY(m_ui->tsycontainer->isVisible());
    // In afterLogin() the same step logs "setPage 0" first; here that call is missing because the
    // nested code 2 was dropped.
    QCOMPARE(m_calls->take(), (QStringList{"tradePage", "clear buy", "clear sell"}));

    // The next code starts the history again.
    m_ui->btn_trend->click();
    QCOMPARE(historyText(m_window), QStringLiteral("2:0"));
}

void TestViews::afterLogin_data()
{
    QTest::addColumn<bool>("visitor");
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("markets");
    QTest::newRow("member, two markets") << false << QStringLiteral("张三") << 2;
    QTest::newRow("visitor, no market") << true << QStringLiteral("游客") << 0;
}

void TestViews::afterLogin()
{
    QFETCH(bool, visitor);
    QFETCH(QString, user);
    QFETCH(int, markets);
    KxQuillon_DataPool pool;
    for (int i = 0; i < markets; ++i)
        pool.addMarket("market", QString::number(i + 1), 1, QDateTime());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Two entries are made so that the history check shows the login emptied it before it recorded
    // the quote list.
    m_window->execFunc(3, QVariantList{1, "A01"});
    m_window->execFunc(4, QVariantList{1, "A01"});
    m_calls->take();

    // The globals have to be set before initAfterLogin(), because greeting, login indicator and
    // trading container follow from them.
    isVisitor = visitor;
    currentUserName = user;
    m_window->initAfterLogin();
    QCOMPARE(historyText(m_window), QStringLiteral("2:0"));
    // Quote list pages count from 0, and this button gets the number of markets plus one: 3 for
    // two markets, 1 for none.
    QCOMPARE(m_ui->btn_selselect->property("para").toInt(), markets + 1);
    QCOMPARE(m_ui->twelcome->text(), QStringLiteral("您好,") + user);
    QCOMPARE(pageName(m_ui), QStringLiteral("trend"));
    QCOMPARE(visibleLeft(m_ui), (QStringList{"*行情报价", "多品种同列"}));
    QCOMPARE(m_ui->indicator_login->isVisible(), !visitor);
    QCOMPARE(m_ui->tsycontainer->isVisible(), !visitor);
    // The calls are the same for member and visitor; only the visibility checked above differs.
    QCOMPARE(m_calls->take(), (QStringList{"setPage 0", "tradePage", "clear buy", "clear sell"}));

    // "返回" does nothing until a second view was visited.
    m_ui->btn_return->click();
    QCOMPARE(historyText(m_window), QStringLiteral("2:0"));
    QCOMPARE(m_calls->take(), QStringList{});

    // "自选" is the page after the markets'.
    m_ui->btn_selselect->click();
    QCOMPARE(m_calls->take(), QStringList{QStringLiteral("setPage %1").arg(markets + 1)});
}

// A class is addressed by code 7 plus its index, so 8 means the second class and 11 the fifth.
void TestViews::messagePage_data()
{
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("three classes, second shown")
        << QStringList{"公告", "通知", "资讯"} << 8 << QStringList{"公告", "*通知", "资讯"};
    // There are only four left buttons, so the fifth class has none and "e" is missing from the
    // expected texts.
    QTest::newRow("five classes fill four buttons")
        << QStringList{"a", "b", "c", "d", "e"} << 7 << QStringList{"*a", "b", "c", "d"};
    QTest::newRow("a class beyond the buttons leaves the check where it was")
        << QStringList{"a", "b", "c", "d", "e"} << 11 << QStringList{"*a", "b", "c", "d"};
}

void TestViews::messagePage()
{
    QFETCH(QStringList, classes);
    QFETCH(int, code);
    QFETCH(QStringList, left);

    // The recorder makes no message page: the window has none.
    QCOMPARE(m_window->messagePage(), nullptr);
    // The two pages are the quote list and the chart page, so an installed page gets index 2.
    QCOMPARE(m_ui->stack->count(), 2);

    // Created without a parent. Once it is in the QStackedWidget, the stack owns it and deletes it
    // along with the window.
    auto* page = new FakeMessagePage(classes);
    m_window->installMessagePage(page);
    QCOMPARE(m_window->messagePage(), page);
    QCOMPARE(m_ui->stack->indexOf(page), 2);

    // Every login asks for the title buttons, in front of the trading button.
    m_window->initAfterLogin();
    QCOMPARE(page->inits, 1);
    QCOMPARE(page->buttons.size(), classes.size());
    QBoxLayout* row = m_ui->horizontalLayout_2;
    // Together the two row checks place the class buttons, in order, between the web page button
    // and the trading button.
    QCOMPARE(row->indexOf(page->buttons.first()), row->indexOf(m_ui->btn_webnet) + 1);
    QCOMPARE(row->indexOf(m_ui->btn_trade), row->indexOf(page->buttons.last()) + 1);

    // The message page's title buttons run their class.
    page->buttons.at(0)->setProperty("func", code);
    page->buttons.at(0)->click();
    QCOMPARE(page->pages, QList<int>{code - 7});
    QCOMPARE(m_ui->stack->currentWidget(), page);
    const QStringList shown = visibleLeft(m_ui);
    QCOMPARE(shown.mid(0, left.size()), left);
    QCOMPARE(m_ui->lbtn0->property("func").toInt(), 7);

    // Back to the quote list and the quote set comes back.
    m_window->execFunc(5, 0);
    QCOMPARE(pageName(m_ui), QStringLiteral("trend"));
    QCOMPARE(visibleLeft(m_ui), (QStringList{"*行情报价", "多品种同列"}));
    // And forward again shows the page with the classes.
    m_ui->lbtn0->click(); // "行情报价": same code, same page, not recorded
    m_window->execFunc(code, QVariant());
    QCOMPARE(page->pages, (QList<int>{code - 7, code - 7}));
}

// onChart opens a K-line chart after the quote list, giving two entries; product sets the
// recorder's flag of that name, which the F5 rows depend on.
void TestViews::shortcuts_data()
{
    QTest::addColumn<bool>("onChart");
    QTest::addColumn<bool>("product");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("history");

    QTest::newRow("F5 on the quote list without a product")
        << false << false << int(Qt::Key_F5) << "trend" << QStringList{} << "2:0";
    // F5 acts like code 4 with para 0: no list reaches the chart, and the 0 is what the history
    // keeps.
    QTest::newRow("F5 on the quote list opens the time-sharing chart")
        << false << true << int(Qt::Key_F5) << "main" << QStringList{"oneGraph 9 "} << "2:0 4:0";
    // The toggle does not go through a recorded code, so the history stays as it was.
    QTest::newRow("F5 on the chart toggles the chart")
        << true << true << int(Qt::Key_F5) << "main" << QStringList{"toggle"} << "2:0 3:1,A01";
    QTest::newRow("ESC goes back") << true << false << int(Qt::Key_Escape) << "trend"
                                   << QStringList{"setPage 0"} << "2:0";
    QTest::newRow("ESC with one entry does nothing")
        << false << false << int(Qt::Key_Escape) << "trend" << QStringList{} << "2:0";
}

void TestViews::shortcuts()
{
    QFETCH(bool, onChart);
    QFETCH(bool, product);
    QFETCH(int, key);
    QFETCH(QString, page);
    QFETCH(QStringList, calls);
    QFETCH(QString, history);

    // The two shortcuts, carrying their numbers.
    const auto shortcuts = m_window->findChildren<QShortcut*>();
    QCOMPARE(shortcuts.size(), 2);
    QCOMPARE(shortcuts.at(0)->key(), QKeySequence(Qt::Key_F5));
    QCOMPARE(shortcuts.at(0)->property("func").toInt(), 0);
    QCOMPARE(shortcuts.at(1)->key(), QKeySequence(Qt::Key_Escape));
    QCOMPARE(shortcuts.at(1)->property("func").toInt(), 1);

    m_window->show();
    m_window->activateWindow();
    // Being exposed is not enough here: a QShortcut with the default context fires only while its
    // window is the active one.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_window->execFunc(2, 0);
    if (onChart)
        m_window->execFunc(3, QVariantList{1, "A01"});
    m_calls->take();
    m_calls->product = product;

    QTest::keyClick(m_window, Qt::Key(key));
    QCOMPARE(pageName(m_ui), page);
    QCOMPARE(m_calls->take(), calls);
    QCOMPARE(historyText(m_window), history);
}

void TestViews::shortcutsOnlyInMainWindow()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->execFunc(2, 0);
    // With two entries, an Escape reaching the main window would go back, log "setPage 0" and
    // shorten the history.
    m_window->execFunc(3, QVariantList{1, "A01"});
    m_calls->take();

    QDialog dialog(m_window);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    // Activation depends on the window system and may arrive later, so the check is retried until
    // it holds.
    QTRY_COMPARE(QApplication::activeWindow(), &dialog);
    // F5 goes first because Escape rejects a QDialog and thereby closes it.
    QTest::keyClick(&dialog, Qt::Key_F5);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(m_calls->take(), QStringList{});
    QCOMPARE(historyText(m_window), QStringLiteral("2:0 3:1,A01"));

    // Back in the main window they work again.
    dialog.hide();
    QApplication::setActiveWindow(m_window);
    QTRY_COMPARE(QApplication::activeWindow(), m_window);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QCOMPARE(historyText(m_window), QStringLiteral("2:0"));
}

// Supplies main() with the application object that widgets need. The moc output is included
// afterwards because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestViews)
#include "tst_views.moc"
