#pragma once

#include <QDialog>
#include <QSharedPointer>
#include <QTimeLine>

#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/login/LoginMemberStruct.h"
#include "net/KxQuillon_Globals.h"
#include "platform/Singleton.h"

class Ui_KxQuillonUi_Login;
class KxQuillonUi_LoginRegisterHelper;

// The modal, frameless login dialog: member, visitor and automatic login, the
// saved users, and the exchange's web pages. It is the only place where a
// login starts.
class KxQuillonUi_Login : public QDialog, public Singleton<KxQuillonUi_Login>
{
    Q_OBJECT
public:
    // mode 1: start-up (a saved automatic login starts at once); 0: any other opening.
    explicit KxQuillonUi_Login(int mode, QWidget* parent = nullptr);
    ~KxQuillonUi_Login() override;

    void setMessage(const QString& message);

    int loginState() const { return m_loginState; }
    Ui_KxQuillonUi_Login* form() const { return ui; }
    const LoginMemberStruct& members() const { return m_members; }

    // The login server: "login/ip" and "login/port" of "kxsettings.ini",
    // else the built-in server (port 9991); the port is the low 16 bits.
    static QString loginHost();
    static quint16 loginPort();
    // The visitor account's user name ("youke", a setting of the build).
    static QString visitorUser();

protected:
    void paintEvent(QPaintEvent* event) override;

public slots:
    void slot_LoginReq();
    void slot_VisitorLoginReq();
    void slot_CancelTimeout();
    void slot_LoginEnd(QSharedPointer<KxQuillonUi_LoginResult> result);
    void slot_CheckBoxChecked(bool checked);
    void slot_usernameEditEnd();
    void slot_RegisterReq();
    void slot_RegisterReqEnd(bool ok);
    void slot_GetCheckSum();
    void slot_GetCheckSumEnd(int rst);
    void slot_RegisterPage();
    void slot_SetRegisterBtnState();
    void slot_CheckSumCounterDown();
    void on_register_2_clicked();
    void on_forgetpassword_clicked();
    void on_forgetcounter_clicked();

private:
    void initLoginPage();
    void startLogin(const QString& user, const QString& password);
    void endLoginLink();
    bool checkInput();
    void setInputsEnabled(bool enabled);
    void showAdvertisement();
    void initRegisterPage();

    // The countdown before another SMS code may be asked for (a child named
    // "checkSumCountdown", so tests can drive its clock).
    QTimeLine m_timeLine;
    KxQuillonUi_LoginRegisterHelper* m_registerHelper;
    quint8 m_mode;
    int m_loginState = 0;
    LoginMemberStruct m_members;
    Ui_KxQuillonUi_Login* ui;
};
