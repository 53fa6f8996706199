/*
 * Drives the login dialog from the typed name and password to an accepted login or a failure
 * message. m_loginState steers it: 0 is idle, 1 a login under way, 2 a cancel winding down.
 * startLogin() hands the credentials to the current KxQuillonUi_LoginRoad, and the answer comes
 * back through slot_LoginEnd(), which resets the form or accepts the login and closes. m_members
 * fills the fields during construction and stores the user when a login starts and again after it
 * succeeds. isVisitor, set in startLogin(), keeps visitor logins out of that store.
 */
#include "app/KxQuillonUi_Login.h"

#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include "app/KxQuillonUi_HelperCenerShow.h"
#include "app/KxQuillonUi_HelperMover.h"
#include "app/KxQuillon_SingleProcessHandler.h"
#include "app/KxStyleSheet.h"
#include "net/KxLocalSettings.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxPaths.h"
#include "platform/KxVersion.h"
#include "platform/KxWindowsServices.h"
#include "ui_KxQuillonUi_Login.h"

namespace {

void openExchangePage(const QString& host, const QString& pathAndQuery)
{
    KxWindowsServices::current()->openWebPage(QUrl("http://" + host + pathAndQuery));
}
} // namespace

QString KxQuillonUi_Login::loginHost()
{
    return localLoginHost();
}

quint16 KxQuillonUi_Login::loginPort()
{
    return localLoginPort();
}

QString KxQuillonUi_Login::visitorUser()
{
    return KxBuildSettings::visitorUser();
}

// mode is narrowed to quint8, so its low eight bits decide: 256 would count as 0, the mode without
// automatic login.
KxQuillonUi_Login::KxQuillonUi_Login(int mode, QWidget* parent)
    : QDialog(parent), m_timeLine(1000), m_mode(quint8(mode)), ui(new Ui_KxQuillonUi_Login)
{
    ui->setupUi(this);
    ui->pi->setColor(Qt::black);
    ui->stackedWidget->setCurrentWidget(ui->page0);

    initLoginPage();

    // Another instance ended: come back from minimised.
    if (instanceHandler)
        connect(instanceHandler, &KxQuillon_SingleProcessHandler::signal_OtherProcessStarted, this,
                &QWidget::showNormal);

    KxStyleSheet::apply(this, ":/res/login.qss");
    new KxQuillonUi_HelperCenerShow(this);
    new KxQuillonUi_HelperMover(this, -1);

    showAdvertisement();

    ui->ForgetPwdBtn->hide();
    setWindowTitle("Tessary邮币交易专用客户端");
    ui->lab_title->setText("Tessary邮币交易专用客户端");
}

KxQuillonUi_Login::~KxQuillonUi_Login()
{
    // The form's widgets outlive this part of the object: a field losing its
    // focus while QDialog tears them down must not reach our slots.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
    // Frees the holder of the widget pointers; the widgets themselves are children of the dialog
    // and go with it.
    delete ui;
}

void KxQuillonUi_Login::setMessage(const QString& message)
{
    ui->lab_msg->setText(message);
}

void KxQuillonUi_Login::showAdvertisement()
{
    const QString path = KxPaths::dirBase() + "update_temp/adv.png";
    // The copy is there because replace() changes the string in place and path is const. Style
    // sheets read a backslash as an escape, hence the forward slashes.
    if (QFile::exists(path))
        ui->lab_img->setStyleSheet(QString("border-image:url(%1)").arg(QString(path).replace('\\', '/')));
}

void KxQuillonUi_Login::initLoginPage()
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);

    connect(ui->BtnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->UserLoginBtn, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_LoginReq);
    connect(ui->VisitorUserLoginBtn, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_VisitorLoginReq);
    connect(ui->chk_remember, &QCheckBox::clicked, this, &KxQuillonUi_Login::slot_CheckBoxChecked);
    connect(ui->chk_autologin, &QCheckBox::clicked, this, &KxQuillonUi_Login::slot_CheckBoxChecked);
    connect(ui->UserNameEdit, &QLineEdit::editingFinished, this, &KxQuillonUi_Login::slot_usernameEditEnd);

    ui->lab_version->setText(QString("V:") + kQuillonVersion);
    ui->UserNameEdit->setPlaceholderText(" 用户名");
    ui->UserPwdEdit->setPlaceholderText(" 请输入密码");

    // Filling after the connects does no harm: setText() does not emit editingFinished, nor
    // setChecked() clicked, so the slots above stay quiet.
    m_members.fillLoginPage(this);

    // This runs inside the constructor, so the road is handed a dialog whose style sheet and title
    // are not set yet. It relies on fillLoginPage() having set the box and both fields.
    if (m_mode != 0 && ui->chk_autologin->isChecked())
        slot_LoginReq();
}

void KxQuillonUi_Login::slot_LoginReq()
{
    // The same button starts and cancels. A click in state 1 ends the link and locks the button
    // for 1.5 seconds; slot_CancelTimeout() then brings the form back.
    if (m_loginState == 1) {
        endLoginLink();
        ui->UserLoginBtn->setText("正在取消登录...");
        ui->UserLoginBtn->setEnabled(false);
        m_loginState = 2;
        QTimer::singleShot(1500, this, &KxQuillonUi_Login::slot_CancelTimeout);
        return;
    }
    if (checkInput())
        startLogin(ui->UserNameEdit->text(), ui->UserPwdEdit->text());
}

void KxQuillonUi_Login::slot_CancelTimeout()
{
    // A failure that arrived during the wait has already reset the form and set state 0; nothing
    // is left to do then.
    if (m_loginState != 2)
        return;
    setInputsEnabled(true);
    // setInputsEnabled() skips this button, so it has to be unlocked separately.
    ui->UserLoginBtn->setEnabled(true);
    m_loginState = 0;
}

void KxQuillonUi_Login::slot_VisitorLoginReq()
{
    // Changes the boxes on the form and not the saved record, because startLogin() stores nothing
    // for a visitor.
    ui->chk_autologin->setChecked(false);
    ui->chk_remember->setChecked(false);
    startLogin(visitorUser(), KxBuildSettings::visitorPassword());
}

// Returns true when both fields are filled. The name is tested first, so two empty fields give
// just the message about the name.
bool KxQuillonUi_Login::checkInput()
{
    const char* problem = nullptr;
    if (ui->UserNameEdit->text().isEmpty())
        problem = "用户名不能为空!";
    else if (ui->UserPwdEdit->text().isEmpty())
        problem = "密码不能为空!";
    if (!problem)
        return true;
    QMessageBox::information(this, "登录", problem, QMessageBox::Ok);
    return false;
}

void KxQuillonUi_Login::startLogin(const QString& user, const QString& password)
{
    KxQuillonUi_LoginRoad* road = KxQuillonUi_LoginRoad::current();
    // The old link must end before the new one starts. In ProgramRoad both calls raise
    // m_generation: from 4, endLink() gives 5 and startLink() 6, and the answer tagged 6 is
    // delivered. In the reverse order the new login's own answer would be discarded.
    endLoginLink();
    road->startLink(this, user, password, loginHost(), loginPort());
    road->resetMarketData();
    // Decided by the name, so typing the visitor's name into the form counts as a visitor too. It
    // must be set before storeAtLoginStart(), which reads it.
    isVisitor = (user == visitorUser());
    if (!isVisitor)
        m_members.storeAtLoginStart(this);
    setInputsEnabled(false);
    m_loginState = 1;
    road->setLoggedIn(false);
}

void KxQuillonUi_Login::endLoginLink()
{
    KxQuillonUi_LoginRoad::current()->endLink(this);
}

void KxQuillonUi_Login::slot_LoginEnd(QSharedPointer<KxQuillonUi_LoginResult> result)
{
    // A null result is treated like the default-made one that ProgramRoad sends for a link closed
    // without an answer.
    if (!result)
        result = QSharedPointer<KxQuillonUi_LoginResult>::create();
    KxQuillonUi_LoginRoad* road = KxQuillonUi_LoginRoad::current();
    currentUserId = result->UID;
    currentUserName = isVisitor ? QString("游客") : ui->UserNameEdit->text();

    if (result->rst != 0) {
        // In state 2 the user has cancelled, so the failure resets the form without a message.
        if (m_loginState == 1) {
            const QString text = result->reason.isEmpty() ? QString("登录失败") : result->reason;
            QMessageBox::information(road->mainWindow(), "登录", text, QMessageBox::Ok);
        }
        setInputsEnabled(true);
        ui->UserLoginBtn->setEnabled(true);
        m_loginState = 0;
        road->dropLink();
        return;
    }

    if (result->needUpdate) {
        road->runMandatoryUpdate();
        m_members.storeAfterLogin(this, true);
    } else {
        road->acceptLogin(result);
        close();
        m_members.storeAfterLogin(this, true);
    }
    if (isVisitor)
        road->dropLink();
}

// Keeps the rule that automatic login needs a remembered password: ticking chk_autologin ticks
// chk_remember, and unticking chk_remember unticks chk_autologin.
void KxQuillonUi_Login::slot_CheckBoxChecked(bool checked)
{
    // Wired to clicked(), which setChecked() never emits: the coupling cannot
    // re-enter itself, and boxes set from code stay as set.
    if (sender() == ui->chk_autologin && checked)
        ui->chk_remember->setChecked(true);
    else if (sender() == ui->chk_remember && !checked)
        ui->chk_autologin->setChecked(false);
}

// Runs when the name field is left or Return is pressed, not on each keystroke, and replaces
// whatever the password field holds. A user with a saved password who is not autoLoginUser gets
// chk_remember ticked and chk_autologin cleared.
void KxQuillonUi_Login::slot_usernameEditEnd()
{
    const QString name = ui->UserNameEdit->text();
    ui->UserPwdEdit->setText(m_members.savedPassword(name));
    if (name == m_members.autoLoginUser) {
        ui->chk_autologin->setChecked(true);
        ui->chk_remember->setChecked(true);
    } else {
        ui->chk_autologin->setChecked(false);
        ui->chk_remember->setChecked(m_members.hasSavedPassword(name));
    }
}

void KxQuillonUi_Login::setInputsEnabled(bool enabled)
{
    // The close and cancel buttons must work during a login. The containers are listed because
    // disabling a parent widget also disables its children, these buttons among them.
    static const QStringList kept{"BtnClose",      "UserLoginBtn", "content", "widget",
                                  "stackedWidget", "page0",        "page1",   "CancelRegisterBtn"};
    for (QWidget* w : findChildren<QWidget*>()) {
        if (!kept.contains(w->objectName()))
            w->setEnabled(enabled);
    }
    ui->UserLoginBtn->setText(enabled ? "登录" : "取消");
    if (enabled)
        ui->pi->stop();
    else
        ui->pi->start();
}

// setupUi() connects slots named on_object_signal by that name, so renaming this slot or its
// widget would break the link without a compile error.
void KxQuillonUi_Login::on_register_2_clicked()
{
    openExchangePage(KxBuildSettings::webRegistrationHost(), "/user/regist/step1");
}

void KxQuillonUi_Login::on_forgetpassword_clicked()
{
    openExchangePage(KxBuildSettings::clientWebHost(), "/memberlogin_home.shtml?paw");
}

void KxQuillonUi_Login::on_forgetcounter_clicked()
{
    openExchangePage(KxBuildSettings::clientWebHost(), "/memberlogin_home.shtml?name");
}
