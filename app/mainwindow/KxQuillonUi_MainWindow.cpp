#include "app/mainwindow/KxQuillonUi_MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QWindow>

#include "app/KxDeferredStart.h"
#include "app/instances/KxQuillonUi_TrayIco.h"
#include "app/instances/KxQuillon_SingleProcessHandler.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindowHelpers.h"
#include "app/mainwindow/KxQuillonUi_MessagePage.h"
#include "app/mainwindow/KxQuillonUi_TSYTotalInfo.h"
#include "app/mainwindow/KxQuillonUi_TitleBtn.h"
#include "app/mainwindow/KxQuillonUi_ViewCalls.h"
#include "app/mainwindow/KxQuillon_ShortcutHelper.h"
#include "market/KxQuillon_DataPool.h"
#include "net/KxQuillon_Globals.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYQuitDialog.h"
#include "trade/KxQuillon_TSYUrlHelper.h"
#include "ui/KxQuillonUi_HelperCenerShow.h"
#include "ui/KxQuillonUi_HelperRaise.h"
#include "ui/KxStyleSheet.h"
#include "ui_KxQuillonUi_MainWindow.h"

namespace {

KxQuillonUi_MainWindow::LogoutHandler& logoutHandler()
{
    static KxQuillonUi_MainWindow::LogoutHandler handler;
    return handler;
}

KxQuillonUi_MainWindow::ReloginHandler& reloginHandler()
{
    static KxQuillonUi_MainWindow::ReloginHandler handler;
    return handler;
}

} // namespace

KxQuillonUi_MainWindow::KxQuillonUi_MainWindow(QWidget* parent) : QMainWindow(parent)
{
    m_ui = new Ui_KxQuillonUi_MainWindow;
    m_ui->setupUi(this);

    m_leftBtns = new LeftBtnHelper(this);
    m_returnHelper = new ReturnHelpper(this);
    // Takes the user and the page keys of every login link.
    new KxQuillon_TSYUrlHelper(this);
    m_leftBtns->apply(2);
    new KxQuillonUi_TrayIco(this);

    // The window draws its own caption and border; moving and sizing go
    // through the hit test below.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);

    for (QWidget* area : {m_ui->title, m_ui->head, m_ui->left}) {
        const auto buttons = area->findChildren<QPushButton*>();
        for (QPushButton* button : buttons)
            connect(button, &QPushButton::clicked, this, &KxQuillonUi_MainWindow::slot_BtnClicked);
    }

    // The trading area is of use only after a login, and building its panels
    // costs about a third of the time to the login dialog: it is built once
    // the dialog has been painted (ahead of the styling below, which then
    // covers it as before), and at the latest when a login starts, when this
    // window shows or before the program ends (setVisible, main). Nothing
    // reaches it earlier: the login link and the view calls find it only
    // after a login has started.
    KxDeferredStart::defer(this, [this] { buildTradingArea(); });

    // The window stays hidden until a login succeeds, and styling its whole
    // tree (the script-built pages and the trading area included) is the
    // largest single cost before the login dialog appears: it runs once the
    // dialog has been painted, and at the latest when a login starts, when
    // this window shows or before the program ends (setVisible, main).
    KxDeferredStart::defer(this, [this] {
        KxStyleSheet::apply(this, QStringLiteral(":/res/main.qss"));
        measureAhead();
    });
    KxDeferredStart::defer(this, [this] { paintAhead(); });

    new KxQuillonUi_HelperCenerShow(this);
    m_ui->btn_max->installEventFilter(this);
    if (instanceHandler)
        connect(instanceHandler, &KxQuillon_SingleProcessHandler::signal_OtherProcessStarted, this,
                &KxQuillonUi_MainWindow::slot_SetRaise);
    m_ui->btn_update->hide();
    setWindowTitle(QStringLiteral("Tessary邮币交易专用客户端"));
    createMessagePage();
    new KxQuillon_ShortcutHelper(this);
}

KxQuillonUi_MainWindow::~KxQuillonUi_MainWindow()
{
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    setEdgeCursor(Qt::ArrowCursor, false);
    m_ui->btn_max->removeEventFilter(this);
    delete m_ui;
    m_ui = nullptr;
}

void KxQuillonUi_MainWindow::buildTradingArea()
{
    auto* trading = new KxQuillonTessaryUi(m_ui->tsycontainer);
    trading->setObjectName(QStringLiteral("tessaryUi"));
    m_ui->horizontalLayout_5->addWidget(trading);
    // Built inside the window's form, most of these widgets were polished
    // there; built into a window polished already, some are not, and the
    // styling and measuring that follow would leave them to the login. Each
    // widget on its own: a polished one does not polish its children.
    trading->ensurePolished();
    const auto widgets = trading->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        widget->ensurePolished();
}

void KxQuillonUi_MainWindow::measureAhead()
{
    // Polishing the styled tree and measuring the texts of its labels and
    // buttons is most of the window's first show, which a login waits for.
    // Done in the idle time while the login dialog waits for the member, the
    // show after the login measures only the texts the login changed (labels
    // and buttons keep their measures until their text, font or style
    // changes).
    ensurePolished();
    const auto widgets = findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
            widget->sizeHint();
            widget->minimumSizeHint();
        }
    }
}

void KxQuillonUi_MainWindow::paintAhead()
{
    // The first paint after a login was mostly first-time work: fonts looked
    // up and their glyphs rasterised, style pictures drawn, the script pages
    // and tables laid out. Painted once into a picture nobody sees while the
    // member is still at the login dialog, the paint after the login finds
    // that work done. Only then: a login already started, a window already
    // shown or a program about to end would only wait for it.
    const KxQuillonUi_Login* dialog = KxQuillonUi_Login::instance();
    if (isVisible() || !dialog || !dialog->isVisible() || !loginInterface.isNull())
        return;
    grab();
}

void KxQuillonUi_MainWindow::setVisible(bool visible)
{
    // Never shown unstyled: start-up work still queued runs first.
    if (visible)
        KxDeferredStart::finish();
    QMainWindow::setVisible(visible);
}

void KxQuillonUi_MainWindow::setLogoutHandler(LogoutHandler handler)
{
    logoutHandler() = std::move(handler);
}

void KxQuillonUi_MainWindow::setReloginHandler(ReloginHandler handler)
{
    reloginHandler() = std::move(handler);
}

QVector<KxQuillonUi_MainWindow::MenuEntry> KxQuillonUi_MainWindow::menuRow(int row)
{
    static const MenuEntry kRows[2][5] = {
        {{"登录", 1}, {"退出", 0}, {"", 0}, {"", 0}, {"", 0}},
        {{"aaaa", -1}, {"bbbb", -1}, {"cccc", -1}, {"", 0}, {"", 0}},
    };
    QVector<MenuEntry> entries;
    if (row < 0 || row > 1)
        return entries;
    for (const MenuEntry& entry : kRows[row]) {
        if (!*entry.text)
            break;
        entries.append(entry);
    }
    return entries;
}

void KxQuillonUi_MainWindow::showUpdateButton()
{
    m_ui->btn_update->setVisible(true);
}

void KxQuillonUi_MainWindow::deliverServerTime(const QDateTime& serverTime)
{
    if (KxQuillonUi_MainWindow* window = instance())
        window->m_ui->time->setServerTime(serverTime);
}

void KxQuillonUi_MainWindow::slot_BtnClicked()
{
    QPointer<QPushButton> button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;

    bool ok = false;
    const int row = button->property("menu").toInt(&ok);
    if (ok)
        runMenu(button, row);
    // A menu entry may have run a nested login that replaced the button.
    if (!button)
        return;

    const int command = button->property("right").toInt(&ok);
    if (ok) {
        switch (command) {
        case 0:
            showMinimized();
            break;
        case 1:
            if (isMaximized())
                showNormal();
            else
                showMaximized();
            break;
        case 2:
            runLogout();
            break;
        default:
            break;
        }
    }
    if (!button)
        return;

    const int code = button->property("func").toInt(&ok);
    if (ok)
        execFunc(code, button->property("para"));
}

void KxQuillonUi_MainWindow::runMenu(QPushButton* button, int row)
{
    const QVector<MenuEntry> entries = menuRow(row);
    if (entries.isEmpty())
        return;
    QMenu menu;
    for (const MenuEntry& entry : entries) {
        QAction* action = menu.addAction(QString::fromUtf8(entry.text));
        action->setProperty("menu", entry.id);
    }
    QAction* chosen = menu.exec(button->mapToGlobal(QPoint(0, button->height() - 1)));
    if (!chosen)
        return;
    switch (chosen->property("menu").toInt()) {
    case 0:
        runLogout();
        break;
    case 1:
        runRelogin();
        break;
    default:
        break;
    }
}

void KxQuillonUi_MainWindow::runLogout()
{
    if (logoutHandler()) {
        logoutHandler()(this);
        return;
    }
    KxQuillonUi_TSYQuitDialog::runLogout(this);
}

void KxQuillonUi_MainWindow::runRelogin()
{
    if (!reloginHandler())
        return;
    if (!reloginHandler()())
        QCoreApplication::quit();
}

void KxQuillonUi_MainWindow::slot_SetRaise()
{
    if (KxQuillonUi_Login* login = KxQuillonUi_Login::instance())
        raiseWindow(login);
    else
        raiseWindow(this);
}

void KxQuillonUi_MainWindow::slot_CreateTitleBtn(QPushButton** button)
{
    if (!button)
        return;
    auto* created = new KxQuillonUi_TitleBtn(m_ui->title);
    created->setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    policy.setHeightForWidth(created->sizePolicy().hasHeightForWidth());
    created->setSizePolicy(policy);
    // In front of the trading button and the closing spacer, so successive
    // buttons line up in the order they are made.
    QBoxLayout* row = m_ui->horizontalLayout_2;
    row->insertWidget(row->count() - 2, created);
    connect(created, &QPushButton::clicked, this, &KxQuillonUi_MainWindow::slot_BtnClicked);
    *button = created;
}

QWidget* KxQuillonUi_MainWindow::tradingContainer() const
{
    return m_ui->tsycontainer;
}

void KxQuillonUi_MainWindow::execFunc(int code, const QVariant& para)
{
    // A code requested while another runs (from a nested event loop, a
    // script or a signal it triggered) is dropped, history included.
    if (m_execRunning)
        return;
    QScopedValueRollback<bool> running(m_execRunning, true);

    QVariant argument = para;
    if (m_returnHelper->filter(code, argument))
        return;

    if (code >= KxFunc::MultiProduct && code <= KxFunc::TimeSharing) {
        m_ui->stack->setCurrentWidget(code == KxFunc::QuoteList ? static_cast<QWidget*>(m_ui->trend)
                                                                : m_ui->main);
        m_leftBtns->apply(code);
    } else if (code >= KxFunc::FirstMessageClass && code <= KxFunc::LastMessageClass) {
        if (m_messagePage) {
            m_messagePage->setPage(code - KxFunc::FirstMessageClass);
            m_ui->stack->setCurrentWidget(m_messagePage);
            m_leftBtns->apply(code);
        }
    }

    KxQuillonUi_ViewCalls& calls = KxQuillonUi_ViewCalls::current();
    switch (code) {
    case KxFunc::MultiProduct: {
        const KxQuillon_DataPool* pool = KxQuillon_DataPool::instance();
        if (pool && !pool->markets.isEmpty())
            calls.setMoreMerpInfo(0, 4);
        break;
    }
    case KxFunc::MultiPeriod:
        calls.setMorePeriodInfo(argument.toList());
        break;
    case KxFunc::QuoteList:
        if (argument.isValid()) {
            calls.setCurrentPage(argument.toInt());
            m_ui->totalinfo->update();
        }
        break;
    case KxFunc::KLine: {
        const QVariantList list = argument.toList();
        calls.setOneGraphInfo(list.size() > 2 ? list.at(2).toInt() : 11, list);
        break;
    }
    case KxFunc::TimeSharing:
        calls.setOneGraphInfo(9, argument.toList());
        break;
    case KxFunc::UpdateCheck:
        calls.execUpdateDialog();
        break;
    case KxFunc::ShowTrading:
        qDebug() << "F_SHOWTRADE";
        // A visitor has no trading: offer the login instead.
        if (currentUserName == QStringLiteral("游客"))
            runRelogin();
        else
            m_ui->tsycontainer->setVisible(true);
        break;
    case KxFunc::MarketPage:
        calls.openPage(5, QStringList());
        break;
    default:
        break;
    }
}

void KxQuillonUi_MainWindow::initAfterLogin()
{
    m_returnHelper->clear();
    m_ui->btn_selselect->setProperty("para", KxQuillonUi_TSYTotalInfo::watchListPage());
    m_ui->twelcome->setText(QStringLiteral("您好,") + currentUserName);
    execFunc(KxFunc::QuoteList, 0);
    if (m_messagePage)
        m_messagePage->init();
    // A visitor has no login link and no trading.
    m_ui->indicator_login->setVisible(!isVisitor);
    m_ui->tsycontainer->setVisible(!isVisitor);
    KxQuillonUi_ViewCalls& calls = KxQuillonUi_ViewCalls::current();
    calls.showTradePage();
    calls.clearProductInfo(true);
    calls.clearProductInfo(false);
}

void KxQuillonUi_MainWindow::createMessagePage()
{
    if (!QFile::exists(QStringLiteral(":/selfconf/messageserver.xml")))
        return;
    installMessagePage(KxQuillonUi_ViewCalls::current().createMessagePage(this));
}

void KxQuillonUi_MainWindow::installMessagePage(KxQuillonUi_MessagePage* page)
{
    if (!page || m_messagePage)
        return;
    m_messagePage = page;
    // Direct: the page reads the button as soon as the signal returns.
    connect(page, &KxQuillonUi_MessagePage::signal_CreateTitleBtn, this,
            &KxQuillonUi_MainWindow::slot_CreateTitleBtn);
    m_ui->stack->addWidget(page);
}

KxWindowHitTest::Code KxQuillonUi_MainWindow::hitTestAt(const QPoint& pos, QPushButton** under) const
{
    KxWindowHitTest::Frame frame;
    frame.size = size();
    frame.maximised = isMaximized();
    frame.caption = QRect(m_ui->head->mapTo(this, QPoint(0, 0)), m_ui->head->size());
    const auto buttons = m_ui->head->findChildren<QPushButton*>();
    QVector<QPushButton*> shown;
    for (QPushButton* button : buttons) {
        if (!button->isVisible())
            continue;
        shown.append(button);
        frame.buttons.append(QRect(button->mapTo(this, QPoint(0, 0)), button->size()));
    }
    int index = -1;
    const KxWindowHitTest::Code code = KxWindowHitTest::hitTest(frame, pos, &index);
    if (under)
        *under = index >= 0 ? shown.at(index) : nullptr;
    return code;
}

bool KxQuillonUi_MainWindow::event(QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
        watchWindowHandle();
    return QMainWindow::event(event);
}

void KxQuillonUi_MainWindow::watchWindowHandle()
{
    QWindow* handle = windowHandle();
    if (handle == m_watchedHandle)
        return;
    if (m_watchedHandle)
        m_watchedHandle->removeEventFilter(this);
    m_watchedHandle = handle;
    if (handle)
        handle->installEventFilter(this);
}

bool KxQuillonUi_MainWindow::handleFrameMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    QPushButton* headButton = nullptr;
    const KxWindowHitTest::Code code = hitTestAt(mouse->pos(), &headButton);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (headButton)
            qDebug() << "btn name" << headButton->objectName();
        return KxWindowHitTest::startSystemAction(m_watchedHandle, code);
    case QEvent::MouseButtonDblClick:
        // A double click on the caption maximises or restores, as a native
        // caption does.
        if (mouse->button() != Qt::LeftButton || code != KxWindowHitTest::Caption)
            return false;
        if (isMaximized())
            showNormal();
        else
            showMaximized();
        return true;
    case QEvent::MouseMove:
        if (mouse->buttons() == Qt::NoButton)
            setEdgeCursor(KxWindowHitTest::cursorOf(code), bool(KxWindowHitTest::edgesOf(code)));
        return false;
    default:
        return false;
    }
}

void KxQuillonUi_MainWindow::setEdgeCursor(Qt::CursorShape shape, bool onEdge)
{
    // An override cursor, because the widgets under the border would put
    // their own back at every enter.
    if (onEdge) {
        if (m_edgeCursor)
            QGuiApplication::changeOverrideCursor(shape);
        else
            QGuiApplication::setOverrideCursor(shape);
        m_edgeCursor = true;
    } else if (m_edgeCursor) {
        QGuiApplication::restoreOverrideCursor();
        m_edgeCursor = false;
    }
}

void KxQuillonUi_MainWindow::paintMaxButton(QWidget* button)
{
    const bool hover = button->rect().contains(button->mapFromGlobal(QCursor::pos()));
    const bool maximised = isMaximized();
    QString name;
    if (hover)
        name = maximised ? QStringLiteral(":/res/t_normalize_h.png") : QStringLiteral(":/res/t_max_h.png");
    else
        name = maximised ? QStringLiteral(":/res/t_normalize_n.png") : QStringLiteral(":/res/t_max_n.png");
    const QPixmap picture(name);
    QPainter painter(button);
    painter.drawPixmap(button->rect(), picture, picture.rect());
}

bool KxQuillonUi_MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_ui && watched == m_ui->btn_max && event->type() == QEvent::Paint) {
        paintMaxButton(m_ui->btn_max);
        return true;
    }
    if (watched == m_watchedHandle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return handleFrameMouse(event);
        case QEvent::Leave:
            setEdgeCursor(Qt::ArrowCursor, false);
            break;
        default:
            break;
        }
    }
    return false;
}
