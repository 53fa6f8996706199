/*
 * Drives one dialog with two pages: page0 logs in, page1 registers a phone number by SMS code.
 * Typed, visitor and automatic logins all end up in startLogin, which opens a link through the
 * current KxQuillonUi_LoginRoad; slot_LoginEnd takes the result and either gives the form back or
 * passes the login on. m_loginState ties these steps together: 0 idle, 1 login started, 2
 * cancelled and waiting for the button to come back. Registration runs through m_registerHelper,
 * whose pending requests and checksum decide which page1 buttons work, while a one-minute time
 * line paces the SMS button.
 */
#include "app/login/KxQuillonUi_Login.h"

#include <QFile>
#include <QMessageBox>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QUrl>

#include "app/KxDeferredStart.h"
#include "app/instances/KxQuillon_SingleProcessHandler.h"
#include "app/login/KxQuillonUi_LoginAdvHelper.h"
#include "app/login/KxQuillonUi_LoginRegisterHelper.h"
#include "net/KxLocalSettings.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxPaths.h"
#include "platform/KxVersion.h"
#include "platform/KxWebAddress.h"
#include "platform/KxWindowsServices.h"
#include "ui/KxQuillonUi_HelperCenerShow.h"
#include "ui/KxQuillonUi_HelperMover.h"
#include "ui/KxStyleSheet.h"
#include "ui_KxQuillonUi_Login.h"

namespace {

void openExchangePage(const QString& host, const QString& pathAndQuery)
{
    KxWindowsServices::current()->openWebPage(QUrl(webServerAddress(host) + pathAndQuery));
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

KxQuillonUi_Login::KxQuillonUi_Login(int mode, QWidget* parent)
    : QDialog(parent), m_timeLine(1000, this), m_registerHelper(new KxQuillonUi_LoginRegisterHelper(this)),
      m_mode(quint8(mode)), ui(new Ui_KxQuillonUi_Login)
{
    ui->setupUi(this);
    ui->pi->setColor(Qt::black);
    ui->stackedWidget->setCurrentWidget(ui->page0);
    initRegisterPage();

    // A saved automatic login can start inside this call, so the lines below may run with a login
    // already under way.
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
    // Frees only the structure of pointers; the widgets are children of the dialog and go later,
    // in the base class destructor.
    delete ui;
}

void KxQuillonUi_Login::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    // The dialog is on the screen: put-off start-up work may run now.
    KxDeferredStart::runSoon();
}

void KxQuillonUi_Login::setMessage(const QString& message)
{
    ui->lab_msg->setText(message);
}

void KxQuillonUi_Login::showAdvertisement()
{
    const QString path = KxQuillonUi_LoginAdvHelper::folder() + "adv.png";
    // A stored picture is shown at once, its sum unchecked; the refresh started below compares it
    // on its own thread and swaps in a newly stored one.
    if (QFile::exists(path))
        ui->lab_img->setStyleSheet(KxQuillonUi_LoginAdvHelper::pictureStyle(path));
    // The refresh outlives the dialog: it belongs to the main window (the
    // application while there is none yet) and deletes itself when done.
    QObject* owner = KxQuillonUi_LoginRoad::current()->mainWindow();
    auto* refresh = new KxQuillonUi_LoginAdvHelper(owner ? owner : QCoreApplication::instance());
    refresh->start();
}

void KxQuillonUi_Login::initRegisterPage()
{
    m_timeLine.setObjectName("checkSumCountdown");
    m_timeLine.setFrameRange(0, 600);
    // The countdown turns the value straight into seconds, so it has to fall evenly; the default
    // curve eases in and out and would stretch some seconds.
    m_timeLine.setEasingCurve(QEasingCurve::Linear);
    m_timeLine.setUpdateInterval(5);
    // One minute, in place of the 1000 ms given in the constructor.
    m_timeLine.setDuration(60000);
    connect(&m_timeLine, &QTimeLine::valueChanged, this, &KxQuillonUi_Login::slot_CheckSumCounterDown);
    // At its natural end the time line has already stopped, so the countdown slot restores the
    // caption, and the next connection lets the button be enabled again. A stop() from code emits
    // no finished().
    connect(&m_timeLine, &QTimeLine::finished, this, &KxQuillonUi_Login::slot_CheckSumCounterDown);
    connect(&m_timeLine, &QTimeLine::finished, this, &KxQuillonUi_Login::slot_SetRegisterBtnState);

    // The pattern accepts fewer digits too, so editingFinished also comes for a half-typed number;
    // slot_GetCheckSum turns down what is not 11 long.
    ui->RegisterPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression("^\\d{0,11}$"), ui->RegisterPhone));
    ui->RegisterCaptChar->setValidator(
        new QRegularExpressionValidator(QRegularExpression("^\\d{0,6}$"), ui->RegisterCaptChar));

    connect(ui->RegisterPhone, &QLineEdit::editingFinished, this, &KxQuillonUi_Login::slot_GetCheckSum);
    connect(ui->CheckSumBtn, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_GetCheckSum);
    connect(ui->SendRegisterBtn, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_RegisterReq);
    connect(ui->CancelRegisterBtn, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_RegisterPage);
    connect(ui->phoneRegister, &QPushButton::clicked, this, &KxQuillonUi_Login::slot_RegisterPage);
    connect(m_registerHelper, &KxQuillonUi_LoginRegisterHelper::signal_CheckSumEnd, this,
            &KxQuillonUi_Login::slot_GetCheckSumEnd);
    connect(m_registerHelper, &KxQuillonUi_LoginRegisterHelper::signal_RegisterEnd, this,
            &KxQuillonUi_Login::slot_RegisterReqEnd);
    // textEdited reports typing only, not setText() or clear(), so a slot that changes these
    // fields itself must also set the button states.
    for (QLineEdit* edit : ui->page1->findChildren<QLineEdit*>())
        connect(edit, &QLineEdit::textEdited, this, &KxQuillonUi_Login::slot_SetRegisterBtnState);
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

    // Saved entries have to be in the form before the test below reads the automatic login box and
    // slot_LoginReq reads the two fields.
    m_members.fillLoginPage(this);

    if (m_mode != 0 && ui->chk_autologin->isChecked())
        slot_LoginReq();
}

void KxQuillonUi_Login::slot_LoginReq()
{
    // One button serves both ways: in state 1 a click cancels the running login. The button then
    // stays disabled until slot_CancelTimeout or a failed result gives the form back.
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
    // During the 1500 ms a failed result may have set the state to 0, and a new login may since
    // have set it to 1; the form then no longer belongs to this cancel.
    if (m_loginState != 2)
        return;
    setInputsEnabled(true);
    ui->UserLoginBtn->setEnabled(true);
    m_loginState = 0;
}

void KxQuillonUi_Login::slot_VisitorLoginReq()
{
    // setChecked() emits no clicked(), so slot_CheckBoxChecked does not clear the second box; both
    // are unset here.
    ui->chk_autologin->setChecked(false);
    ui->chk_remember->setChecked(false);
    startLogin(visitorUser(), KxBuildSettings::visitorPassword());
}

bool KxQuillonUi_Login::checkInput()
{
    // Only the first problem is reported: with both fields empty the message names the user name.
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
    // Start-up work put off until this dialog was on the screen is done
    // before any login starts (a click may come before it ran).
    KxDeferredStart::finish();
    KxQuillonUi_LoginRoad* road = KxQuillonUi_LoginRoad::current();
    endLoginLink();
    road->startLink(this, user, password, loginHost(), loginPort());
    road->resetMarketData();
    // Decided by name, not by button: the visitor's name typed into the member form counts as a
    // visitor too and skips storeAtLoginStart. slot_LoginEnd relies on this flag later.
    isVisitor = (user == visitorUser());
    if (!isVisitor)
        m_members.storeAtLoginStart(this);
    setInputsEnabled(false);
    // State 1 makes the next click on the login button, now captioned as cancel, take the cancel
    // branch of slot_LoginReq.
    m_loginState = 1;
    road->setLoggedIn(false);
}

void KxQuillonUi_Login::endLoginLink()
{
    KxQuillonUi_LoginRoad::current()->endLink(this);
}

void KxQuillonUi_Login::slot_LoginEnd(QSharedPointer<KxQuillonUi_LoginResult> result)
{
    // A missing result becomes a default-made one, so the code below can read its fields without
    // further tests.
    if (!result)
        result = QSharedPointer<KxQuillonUi_LoginResult>::create();
    KxQuillonUi_LoginRoad* road = KxQuillonUi_LoginRoad::current();
    currentUserId = result->UID;
    currentUserName = isVisitor ? QString("游客") : ui->UserNameEdit->text();

    if (result->rst != 0) {
        // A failure that arrives after a cancel (state 2) is not announced. The message box runs
        // its own event loop, so the inputs come back only once the user has closed it.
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

    // A needed update takes the place of acceptLogin, and the dialog is not closed here in that
    // case.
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

void KxQuillonUi_Login::slot_CheckBoxChecked(bool checked)
{
    // Wired to clicked(), which setChecked() never emits: the coupling cannot
    // re-enter itself, and boxes set from code stay as set.
    if (sender() == ui->chk_autologin && checked)
        ui->chk_remember->setChecked(true);
    else if (sender() == ui->chk_remember && !checked)
        ui->chk_autologin->setChecked(false);
}

void KxQuillonUi_Login::slot_usernameEditEnd()
{
    const QString name = ui->UserNameEdit->text();
    // Whatever the password field held is replaced as soon as the name field is left, so a
    // password typed before the name does not survive.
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
    // Disabling a widget disables everything inside it, so the containers around the close and
    // cancel buttons must stay enabled as well. Names are compared as text: a renamed or added
    // container needs its entry here, or the buttons inside it go dead during a login.
    static const QStringList kept{"BtnClose",      "UserLoginBtn", "content", "widget",
                                  "stackedWidget", "page0",        "page1",   "CancelRegisterBtn"};
    // Enabling ignores the page1 button rules and switches on its two request buttons as well, so
    // callers that stay on or enter that page must set those buttons afterwards.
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

// No connect() is needed here: setupUi() ties such slots to form objects by name, this one to an
// object named register_2. Renaming either side loses the click without a build error.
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

void KxQuillonUi_Login::slot_RegisterPage()
{
    // Only the cancel button leads back to page0; another sender, or a direct call without one,
    // opens page1. Both directions reset the page.
    const bool leave = sender() == ui->CancelRegisterBtn;
    ui->stackedWidget->setCurrentWidget(leave ? ui->page0 : ui->page1);
    // An SMS code asked for on the page that is being reset would start its
    // countdown there when it comes.
    m_registerHelper->cancelCheckSum();
    // A registration in flight would, when it ends, copy the fields cleared
    // below into the login fields; it held the inputs, which it no longer does.
    if (m_registerHelper->registerRequest) {
        m_registerHelper->cancelRegister();
        setInputsEnabled(true);
    }
    m_registerHelper->checksum = QString();
    // Must follow setInputsEnabled(true) above, which would switch these two buttons on again.
    ui->SendRegisterBtn->setEnabled(false);
    ui->CheckSumBtn->setEnabled(false);
    // Set by hand, because stopping the time line below emits no finished() that would restore the
    // caption.
    ui->CheckSumBtn->setText("发送验证码");
    m_timeLine.stop();
    for (QLineEdit* edit : ui->page1->findChildren<QLineEdit*>())
        edit->clear();
}

void KxQuillonUi_Login::slot_SetRegisterBtnState()
{
    // Sending needs a received code, both passwords, 11 phone digits and 6 code digits; whether
    // the passwords agree is left to slot_RegisterReq. Asking for a code needs the full number, no
    // running countdown and no pending request.
    const int phoneLength = ui->RegisterPhone->text().length();
    ui->SendRegisterBtn->setEnabled(!m_registerHelper->checksum.isEmpty() &&
                                    !ui->RegisterPassword->text().isEmpty() &&
                                    !ui->RegisterPasswordRepeat->text().isEmpty() && phoneLength == 11 &&
                                    ui->RegisterCaptChar->text().length() == 6);
    ui->CheckSumBtn->setEnabled(phoneLength == 11 && m_timeLine.state() != QTimeLine::Running &&
                                !m_registerHelper->checkSumRequest && !m_registerHelper->registerRequest);
}

void KxQuillonUi_Login::slot_GetCheckSum()
{
    const QString phone = ui->RegisterPhone->text();
    // Reached by the button and by leaving the phone field, so one action may call it twice; the
    // pending request stops the second call.
    if (phone.length() != 11 || m_registerHelper->checkSumRequest || m_registerHelper->registerRequest)
        return;
    m_registerHelper->requestCheckSum(phone);
    ui->CheckSumBtn->setText("正在获取验证码");
    slot_SetRegisterBtnState();
}

void KxQuillonUi_Login::slot_GetCheckSumEnd(int rst)
{
    // A success without a code counts as a failure, since there would be nothing to compare the
    // user's input with.
    if (rst != 0 || m_registerHelper->checksum.isEmpty()) {
        ui->CheckSumBtn->setText("获取验证码失败(重试)");
        if (rst == KxQuillonUi_LoginRegisterHelper::kAlreadyRegistered) {
            QMessageBox::information(this, "注册", "手机号已注册!", QMessageBox::Ok);
            ui->RegisterCaptChar->clear();
            ui->RegisterPhone->clear();
            ui->RegisterPassword->clear();
            ui->RegisterPasswordRepeat->clear();
            ui->CheckSumBtn->setText("发送验证码");
        }
    } else {
        // Backward from the end: the value runs from 1 down to 0.
        m_timeLine.setStartFrame(m_timeLine.endFrame());
        m_timeLine.setDirection(QTimeLine::Backward);
        m_timeLine.start();
    }
    // Needed on each path: clear() emits no textEdited, and a started countdown has to turn the
    // SMS button off.
    slot_SetRegisterBtnState();
}

void KxQuillonUi_Login::slot_CheckSumCounterDown()
{
    if (m_timeLine.state() == QTimeLine::Running) {
        // The value falls from 1 to 0 over 60000 ms: 0.5 gives 0.5 * 60000 / 1000 = 30, and 0.999
        // gives 59.94, cut to 59.
        const int seconds = int(m_timeLine.currentValue() * m_timeLine.duration() / 1000.0);
        ui->CheckSumBtn->setText(QString("已发送,%1").arg(seconds));
    } else {
        ui->CheckSumBtn->setText("发送验证码");
    }
}

void KxQuillonUi_Login::slot_RegisterReq()
{
    const QString password = ui->RegisterPassword->text();
    if (password != ui->RegisterPasswordRepeat->text()) {
        QMessageBox::information(this, "注册", "两次输入的密码不一致!", QMessageBox::Ok);
        return;
    }
    const QString captcha = ui->RegisterCaptChar->text();
    // The code is compared here first, so a wrong one costs no request and leaves the inputs
    // enabled for another try.
    if (!KxQuillonUi_LoginRegisterHelper::codeMatches(captcha, m_registerHelper->checksum)) {
        QMessageBox::information(this, "注册", "输入验证码错误!", QMessageBox::Ok);
        return;
    }
    setInputsEnabled(false);
    m_registerHelper->requestRegister(ui->RegisterPhone->text(), password, m_registerHelper->checksum,
                                      captcha);
}

void KxQuillonUi_Login::slot_RegisterReqEnd(bool ok)
{
    setInputsEnabled(true);
    // Comes after setInputsEnabled(true), which enables both request buttons whatever the fields
    // hold.
    slot_SetRegisterBtnState();
    QMessageBox::information(this, "注册", ok ? "注册成功" : "注册失败", QMessageBox::Ok);
    if (!ok)
        return;
    // setText() emits no editingFinished, so slot_usernameEditEnd does not overwrite the new
    // password with a saved one. The login itself still waits for a click.
    ui->UserNameEdit->setText(ui->RegisterPhone->text());
    ui->UserPwdEdit->setText(ui->RegisterPassword->text());
    ui->stackedWidget->setCurrentWidget(ui->page0);
}
