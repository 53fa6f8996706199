/*
 * Drives the real login dialog through its widgets while a fake road replaces the network side, so
 * each login step can be checked without a server. A click on the dialog makes it call the road,
 * which records the call and creates a link; a test then sends an answer through that link, and
 * the dialog handles it once the event loop runs. Tests judge the outcome by the recorded calls,
 * the widgets, the session globals and the saved user record read back from disk. The road, the
 * globals, the user record and the local settings file are shared state, reset around each test,
 * so whatever a dialog should find at construction must be prepared before it is created.
 */
#include <QCheckBox>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/KxDeferredStart.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/login/LoginMemberStruct.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "tests/support/DialogDriving.h"
#include "ui/QProgressIndicator.h"

using ResultPtr = QSharedPointer<KxQuillonUi_LoginResult>;

// Stands in for a login link: its answer reaches the dialog queued, as a
// link's answer from its own thread does.
class FakeLink : public QObject
{
    Q_OBJECT
signals:
    // A queued connection copies the argument into an event, so this type has to be known to Qt's
    // metatype system; otherwise the answer would not reach the slot.
    void signal_LoginEnd(QSharedPointer<KxQuillonUi_LoginResult> result);
};

// Replaces the login road with a recorder: the overrides note what the dialog asked for and do no
// network work. The test plays the server by calling answer() after the dialog has called
// startLink().
class FakeRoad : public KxQuillonUi_LoginRoad
{
public:
    // Holds names in call order, and some tests compare the whole list or its tail. Recording a
    // further method here changes what those tests expect; setLoggedIn() shows up in the loggedIn
    // flag instead.
    QStringList calls;
    QString user, password, host;
    quint16 port = 0;
    // Becomes null by itself when the link object is destroyed, so a test can tell a live link
    // from one already deleted.
    QPointer<FakeLink> link;
    bool loggedIn = false;

    // The new link has no parent and replaces the pointer without deleting an earlier link. That
    // relies on the dialog calling endLink() first, an order memberLoginOk checks.
    void startLink(KxQuillonUi_Login* dialog, const QString& u, const QString& p, const QString& h,
                   quint16 pt) override
    {
        calls << "startLink";
        user = u;
        password = p;
        host = h;
        port = pt;
        link = new FakeLink;
        // With a queued connection the slot runs from the event loop and not inside answer().
        // Tests therefore wait with the QTRY macros after answering, and can still arm a box
        // catcher before the answer is handled.
        QObject::connect(link.data(), &FakeLink::signal_LoginEnd, dialog, &KxQuillonUi_Login::slot_LoginEnd,
                         Qt::QueuedConnection);
    }
    // Recorded even when there is no link, which is why a first login already shows "endLink"
    // ahead of "startLink". With a link, the signals are cut before the deferred deletion, so an
    // ended link can report nothing more to the dialog in the meantime.
    void endLink(KxQuillonUi_Login*) override
    {
        calls << "endLink";
        if (link) {
            link->disconnect();
            link->deleteLater();
            link = nullptr;
        }
    }
    // Unlike endLink(), this leaves the connection in place until the object is deleted. The
    // pointer is cleared at once, so tests can check for a dropped link without running the event
    // loop.
    void dropLink() override
    {
        calls << "dropLink";
        if (link)
            link->deleteLater();
        link = nullptr;
    }
    void resetMarketData() override { calls << "resetMarketData"; }
    void setLoggedIn(bool on) override { loggedIn = on; }
    void acceptLogin(const ResultPtr&) override
    {
        calls << "acceptLogin";
        loggedIn = true;
    }
    void runMandatoryUpdate() override { calls << "runMandatoryUpdate"; }
    QWidget* mainWindow() const override { return nullptr; }

    // Sends one answer as the server would: an rst of 0 means success, and with needUpdate set it
    // leads to the update instead of an accepted login. Other values of rst are failures, with
    // reason as the text to show.
    void answer(int rst, const QString& reason = QString(), int uid = 0, bool needUpdate = false)
    {
        auto r = ResultPtr::create();
        r->rst = rst;
        r->reason = reason;
        r->UID = uid;
        r->needUpdate = needUpdate;
        // A failed QVERIFY returns from this helper alone: the calling test is marked as failed
        // but goes on to its next line.
        QVERIFY(link);
        emit link->signal_LoginEnd(r);
    }
};

// Each private slot is a test run by Qt Test, and a slot ending in _data supplies the rows for the
// test of the same name. The helpers above the slots prepare the saved record and fill in the
// form.
class TestLoginDialog : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Created in init() and deleted in cleanup(), so it is valid for the whole of a test, longer
    // than any dialog a test holds as a local.
    FakeRoad* m_road = nullptr;

    // Must name the same file the dialog uses below DIRBASE. Tests depend on this both to plant a
    // record for the dialog and to read back what it stored.
    QString usersFile() const { return m_dir.filePath("tessary/userdata.data"); }
    QString keyFile() const { return m_dir.filePath("tessary/userdata.key"); }

    // Writes a user record as an earlier session would have left it. Call it before constructing
    // the dialog, which takes its initial name, password and ticks from the record. A user paired
    // with an empty password stands for a name saved without one.
    void saveRecord(const QString& autoUser, const QString& lastUser,
                    const QList<QPair<QString, QString>>& users)
    {
        LoginMemberStruct m(usersFile(), keyFile());
        m.autoLoginUser = autoUser;
        m.lastUser = lastUser;
        for (const auto& u : users)
            m.users.replace(u.first, u.second);
        m.save();
    }

    // Sets the widgets from code, which has two effects tests rely on: setChecked() does not
    // trigger the coupling that clicks have, so any pair of ticks can be set, and setText() does
    // not emit editingFinished, so the typed password is not replaced by a saved one.
    static void typeLogin(KxQuillonUi_Login& d, const QString& user, const QString& password, bool remember,
                          bool autoLogin)
    {
        child<QLineEdit>(&d, "UserNameEdit")->setText(user);
        child<QLineEdit>(&d, "UserPwdEdit")->setText(password);
        child<QCheckBox>(&d, "chk_remember")->setChecked(remember);
        child<QCheckBox>(&d, "chk_autologin")->setChecked(autoLogin);
    }

    // The largest grey-level difference between a button drawn with its text
    // and without it: how far the text stands out from what it is drawn on.
    static int textContrast(const QImage& withText, const QImage& without)
    {
        // White text on a grey of 100 gives 255 - 100 = 155, while text in the same grey as its
        // background gives 0. Images without pixels also give 0.
        int best = 0;
        // The two grabs could differ in size, and pixel() needs coordinates inside the image, so
        // only the common area is compared.
        const int w = qMin(withText.width(), without.width());
        const int h = qMin(withText.height(), without.height());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                best = qMax(best, qAbs(qGray(withText.pixel(x, y)) - qGray(without.pixel(x, y))));
        return best;
    }

private slots:
    // Runs once before all tests. Qt Test skips the test functions if a check fails here, so none
    // of them runs without a usable directory.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QDir().mkpath(m_dir.filePath("tessary"));
        // The dialog looks for its files below this application property. It has to be set before
        // the first dialog is built and has to match the folder used by usersFile() and keyFile().
        qApp->setProperty("DIRBASE", m_dir.filePath("tessary") + "/");
    }

    // Runs before every test and again before every data row, so rows cannot see each other's
    // record, settings or session. The key file is left alone; the user record is what decides
    // whether anything counts as saved.
    void init()
    {
        QFile::remove(usersFile());
        // The path is relative, so this is the settings file in the working directory of the test
        // run, not one in the temporary directory.
        QFile::remove("kxsettings.ini");
        // A successful login writes these globals and a new dialog reads them to choose its name,
        // so values left from one test would change the form in the next.
        isVisitor = false;
        currentUserName.clear();
        currentUserId = 0;
        m_road = new FakeRoad;
        KxQuillonUi_LoginRoad::install(m_road);
    }

    void cleanup()
    {
        // The road is uninstalled before it is deleted, so the installed pointer does not refer to
        // a destroyed object at any moment.
        KxQuillonUi_LoginRoad::install(nullptr);
        delete m_road;
        m_road = nullptr;
        QFile::remove("kxsettings.ini");
    }

    // Checks what construction alone gives, in mode 0 and with nothing saved. The last check
    // matters as much as the texts: building the dialog must not make a recorded call on the road.
    void formAfterConstruction()
    {
        KxQuillonUi_Login d(0);
        QCOMPARE(KxQuillonUi_Login::instance(), &d);
        QCOMPARE(d.objectName(), QString("KxQuillonUi_Login"));
        QCOMPARE(d.windowTitle(), QString("Tessary邮币交易专用客户端"));
        QCOMPARE(child<QLabel>(&d, "lab_title")->text(), QString("Tessary邮币交易专用客户端"));
        QCOMPARE(child<QLabel>(&d, "lab_version")->text(), QString("V:00.00.00.31"));
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->placeholderText(), QString(" 用户名"));
        QCOMPARE(child<QLineEdit>(&d, "UserPwdEdit")->placeholderText(), QString(" 请输入密码"));
        QCOMPARE(child<QLineEdit>(&d, "UserPwdEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QPushButton>(&d, "UserLoginBtn")->text(), QString("登录"));
        QCOMPARE(child<QPushButton>(&d, "VisitorUserLoginBtn")->text(), QString("游客登录"));
        QCOMPARE(child<QLineEdit>(&d, "RegisterPhone")->maxLength(), 11);
        QCOMPARE(child<QLineEdit>(&d, "RegisterPasswordRepeat")->placeholderText(),
                 QString("请重新输入您的登录密码"));
        QCOMPARE(child<QStackedWidget>(&d, "stackedWidget")->currentWidget(), child<QWidget>(&d, "page0"));
        // isHidden() tells whether the button itself was hidden. isVisible() would be false for
        // every child here, because the dialog has not been shown.
        QVERIFY(child<QPushButton>(&d, "ForgetPwdBtn")->isHidden());
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(d.styleSheet().contains("#UserLoginBtn"));
        QVERIFY(d.styleSheet().contains("黑体"));
        QVERIFY(child<QProgressIndicator>(&d, "pi"));
        d.setMessage("用户在别处登录");
        QCOMPARE(child<QLabel>(&d, "lab_msg")->text(), QString("用户在别处登录"));
        QCOMPARE(d.loginState(), 0);
        QVERIFY(m_road->calls.isEmpty());
    }

    // The picture is chosen at construction by the presence of the file, so one dialog is built
    // before the file exists and another after it does.
    void downloadedAdvertisementIsShown()
    {
        KxQuillonUi_Login plain(0);
        QVERIFY(child<QLabel>(&plain, "lab_img")->styleSheet().isEmpty());

        const QString folder = m_dir.filePath("tessary/update_temp");
        QDir().mkpath(folder);
        QFile f(folder + "/adv.png");
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file stays empty: the style sheet just names its path, so no real picture is needed.
        f.close();
        {
            KxQuillonUi_Login d(0);
            QCOMPARE(child<QLabel>(&d, "lab_img")->styleSheet(), "border-image:url(" + folder + "/adv.png)");
        }
        // init() does not remove this file, so without this line the dialogs of later tests would
        // find the picture as well.
        QFile::remove(folder + "/adv.png");
    }

    void loginServerFromLocalSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // A null byte array means that no settings file is written at all, unlike an empty array,
        // which would create an empty file.
        QTest::newRow("no file") << QByteArray() << "client.tessary.com" << 9991;
        QTest::newRow("only the port") << QByteArray("[login]\nport=9992\n") << "client.tessary.com" << 9992;
        QTest::newRow("address and port")
            << QByteArray("[login]\nip=127.0.0.1\nport=4000\n") << "127.0.0.1" << 4000;
        QTest::newRow("empty address, port 0")
            << QByteArray("[login]\nip=\nport=0\n") << "client.tessary.com" << 9991;
        // Cut to 16 bits, 65536 leaves 0, and a port of 0 falls back to the default 9991 as in the
        // row above.
        QTest::newRow("65536 counts as 0")
            << QByteArray("[login]\nport=65536\n") << "client.tessary.com" << 9991;
        // 70000 - 65536 = 4464. The remainder is not 0, so it is used as the port and no fallback
        // takes place.
        QTest::newRow("70000 cut to 16 bits")
            << QByteArray("[login]\nport=70000\n") << "client.tessary.com" << 4464;
        QTest::newRow("port not a number")
            << QByteArray("[login]\nport=abc\n") << "client.tessary.com" << 9991;
    }
    void loginServerFromLocalSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, host);
        QFETCH(int, port);
        if (!ini.isNull()) {
            // The file object lives only in this block; leaving it closes the file, so the text is
            // on disk before the dialog reads it.
            QFile f("kxsettings.ini");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(ini);
        }
        KxQuillonUi_Login d(0);
        typeLogin(d, "alice", "pw", false, false);
        child<QPushButton>(&d, "UserLoginBtn")->click();
        // The road receives the values the dialog has settled on, so this covers reading, cutting
        // and falling back together.
        QCOMPARE(m_road->host, host);
        QCOMPARE(int(m_road->port), port);
    }

    void builtInServerAndVisitorAreBuildSettings()
    {
        KxBuildSettings::setOverride(KxBuildSettings::kLoginHost, "127.0.0.1:4100");
        KxBuildSettings::setOverride(KxBuildSettings::kVisitorPassword, "13572468");
        QCOMPARE(KxQuillonUi_Login::loginHost(), QString("127.0.0.1"));
        QCOMPARE(int(KxQuillonUi_Login::loginPort()), 4100);
        {
            QFile f("kxsettings.ini");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[login]\nport=4200\n");
        }
        // The local file is consulted on this call, with no dialog involved, and its port wins
        // over the built-in 4100.
        QCOMPARE(int(KxQuillonUi_Login::loginPort()), 4200);
        KxQuillonUi_Login d(0);
        child<QPushButton>(&d, "VisitorUserLoginBtn")->click();
        QCOMPARE(m_road->user, QString("youke"));
        QCOMPARE(m_road->password, QString("13572468"));
        // Overrides are global and cleanup() does not reset them, so a test that sets them has to
        // clear them.
        KxBuildSettings::clearOverrides();
    }

    // Start-up work put off for the dialog runs once the dialog is on the
    // screen, and before a login starts when the click comes first.
    void putOffWork_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("after the dialog's first paint") << false;
        QTest::newRow("before a login that starts at once") << true;
    }
    // Covers both moments at which postponed work may run. With nothing saved, mode 1 starts no
    // automatic login, so a login can come only from the click.
    void putOffWork()
    {
        QFETCH(bool, click);
        KxQuillonUi_Login d(1);
        QObject owner;
        QStringList callsWhenRun;
        bool ran = false;
        KxDeferredStart::defer(&owner, [&] {
            ran = true;
            // Copies the recorded calls at the moment the work runs. Checking the copy for
            // "startLink" proves the order, which the full list at the end could not show.
            callsWhenRun = m_road->calls;
        });
        if (click) {
            typeLogin(d, "alice", "pw-alice", false, false);
            child<QPushButton>(&d, "UserLoginBtn")->click();
            // Checked straight after the click without running the event loop, so the work must
            // have been done inside the click itself.
            QVERIFY(ran);
            QVERIFY(!callsWhenRun.contains("startLink"));
            QVERIFY(m_road->calls.contains("startLink"));
        } else {
            d.show();
            // The work waits for a paint, which depends on the window system; the long limit
            // allows for a slow display and costs nothing when the paint comes early.
            QTRY_VERIFY_WITH_TIMEOUT(ran, 30000);
            QVERIFY(callsWhenRun.isEmpty());
        }
        QVERIFY(!KxDeferredStart::pending());
    }

    // Work whose owner is gone is dropped; work queued by work that runs
    // also runs, after what was queued before it.
    void putOffWorkQueue_data()
    {
        QTest::addColumn<bool>("ownerGone");
        QTest::addColumn<bool>("queueMore");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("owners alive") << false << false << QStringList{"first", "second"};
        QTest::newRow("first owner gone") << true << false << QStringList{"second"};
        // "first" queues its own work while "second" is already waiting, so the new entry goes to
        // the end and the order is first, second, queued.
        QTest::newRow("work queued while running")
            << false << true << QStringList{"first", "second", "queued"};
    }
    // Uses the queue without a dialog: defer() only stores the work, and finish() runs it on the
    // spot. The lambdas hold references to locals, which works because finish() empties the queue
    // before the function returns.
    void putOffWorkQueue()
    {
        QFETCH(bool, ownerGone);
        QFETCH(bool, queueMore);
        QFETCH(QStringList, ran);
        QObject owner;
        auto firstOwner = std::make_unique<QObject>();
        QStringList order;
        KxDeferredStart::defer(firstOwner.get(), [&] {
            order << "first";
            if (queueMore)
                KxDeferredStart::defer(&owner, [&] { order << "queued"; });
        });
        KxDeferredStart::defer(&owner, [&] { order << "second"; });
        // Destroys the owner after its work was queued but before the queue runs, which is the
        // case where the entry must be dropped.
        if (ownerGone)
            firstOwner.reset();
        KxDeferredStart::finish();
        QCOMPARE(order, ran);
        QVERIFY(!KxDeferredStart::pending());
    }

    // Follows a full member login. The state is checked twice, once after the click while the link
    // is open and once after the answer, because the record and the globals must change in two
    // stages.
    void memberLoginOk()
    {
        KxQuillonUi_Login d(1);
        d.show();
        typeLogin(d, "alice", "pw-alice", true, false);
        child<QPushButton>(&d, "UserLoginBtn")->click();

        // The exact order matters: an older link is ended before the new one starts, and market
        // data is reset after that. "endLink" appears although no link existed yet.
        QCOMPARE(m_road->calls, (QStringList{"endLink", "startLink", "resetMarketData"}));
        QCOMPARE(m_road->user, QString("alice"));
        QCOMPARE(m_road->password, QString("pw-alice"));
        QCOMPARE(d.loginState(), 1);
        QVERIFY(!m_road->loggedIn);
        QCOMPARE(child<QPushButton>(&d, "UserLoginBtn")->text(), QString("取消"));
        // The same button now cancels, so it has to stay enabled while the name field and the
        // visitor button are locked.
        QVERIFY(child<QPushButton>(&d, "UserLoginBtn")->isEnabled());
        QVERIFY(!child<QLineEdit>(&d, "UserNameEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(&d, "VisitorUserLoginBtn")->isEnabled());
        QVERIFY(child<QPushButton>(&d, "BtnClose")->isEnabled());
        QVERIFY(child<QProgressIndicator>(&d, "pi")->isRunning());
        // the start was written already; the password comes only with success
        {
            QVERIFY(QFile::exists(usersFile()));
            // Reads the record afresh from disk, so the checks see what was really stored and not
            // what the dialog holds in memory.
            LoginMemberStruct atStart(usersFile(), keyFile());
            QVERIFY(!atStart.hasSavedPassword("alice"));
            QVERIFY(atStart.lastUser.isEmpty());
        }
        QCOMPARE(d.findChild<QLineEdit*>("UserNameEdit")->completer()->model()->index(0, 0).data().toString(),
                 QString("alice"));

        // The answer is only queued here; the dialog closes once QTRY_VERIFY lets the event loop
        // run.
        m_road->answer(0, QString(), 77);
        QTRY_VERIFY(!d.isVisible());
        QVERIFY(m_road->calls.contains("acceptLogin"));
        // After a member login the link stays open for the session. A visitor login differs: there
        // dropLink() follows acceptLogin().
        QVERIFY(!m_road->calls.contains("dropLink"));
        QVERIFY(m_road->loggedIn);
        QCOMPARE(currentUserId, 77);
        QCOMPARE(currentUserName, QString("alice"));
        QVERIFY(!isVisitor);

        LoginMemberStruct after(usersFile(), keyFile());
        QCOMPARE(after.savedPassword("alice"), QString("pw-alice"));
        QCOMPARE(after.lastUser, QString("alice"));
        QVERIFY(after.autoLoginUser.isEmpty());
    }

    // A reason from the server is shown as it is; an empty one gives the general text, whether the
    // server refused or the link ended without an answer (-1).
    void loginFailureShowsReason_data()
    {
        QTest::addColumn<int>("rst");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refused with a reason") << 1 << "密码错误"
                                               << "密码错误";
        QTest::newRow("refused without a reason") << 3 << ""
                                                  << "登录失败";
        QTest::newRow("link ended without answer") << -1 << ""
                                                   << "登录失败";
    }
    void loginFailureShowsReason()
    {
        QFETCH(int, rst);
        QFETCH(QString, reason);
        QFETCH(QString, shown);
        // Stores an old password first, so the checks at the end can tell a forgotten password
        // from one that was never saved.
        saveRecord("alice", "alice", {{"alice", "old"}});
        KxQuillonUi_Login d(0);
        d.show();
        typeLogin(d, "alice", "wrong", false, false);
        child<QPushButton>(&d, "UserLoginBtn")->click();
        BoxCatcher box;
        // The catcher must be armed before the event loop runs, since the message box is modal and
        // the test cannot reach it once it is open.
        box.arm();
        m_road->answer(rst, reason);
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("登录"));
        QCOMPARE(box.text, shown);
        QTRY_COMPARE(d.loginState(), 0);
        QVERIFY(d.isVisible());
        QVERIFY(m_road->calls.contains("dropLink"));
        QVERIFY(!m_road->calls.contains("acceptLogin"));
        QVERIFY(!m_road->loggedIn);
        QCOMPARE(child<QPushButton>(&d, "UserLoginBtn")->text(), QString("登录"));
        QVERIFY(child<QLineEdit>(&d, "UserNameEdit")->isEnabled());
        QVERIFY(!child<QProgressIndicator>(&d, "pi")->isRunning());

        // the start forgot the password and the automatic login; nothing more was stored
        LoginMemberStruct after(usersFile(), keyFile());
        QVERIFY(!after.hasSavedPassword("alice"));
        QVERIFY(after.autoLoginUser.isNull());
        // The name was already in the record before this login, so it shows that the failure
        // leaves the last user unchanged.
        QCOMPARE(after.lastUser, QString("alice"));
    }

    void emptyInputsAreRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("text");
        QTest::newRow("no user name") << ""
                                      << "pw"
                                      << "用户名不能为空!";
        QTest::newRow("no password") << "alice"
                                     << ""
                                     << "密码不能为空!";
        // A single blank counts as a name, so the check moves on and it is the missing password
        // that is reported.
        QTest::newRow("blank user name is not trimmed") << " "
                                                        << ""
                                                        << "密码不能为空!";
    }
    void emptyInputsAreRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, text);
        KxQuillonUi_Login d(0);
        typeLogin(d, user, password, false, false);
        BoxCatcher box;
        box.arm();
        // The box opens and is closed inside this click, so the results can be compared directly
        // afterwards without waiting.
        child<QPushButton>(&d, "UserLoginBtn")->click();
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("登录"));
        QCOMPARE(box.text, text);
        QVERIFY(m_road->calls.isEmpty());
        // The refusal has to come before the start of a login is written, so no user record may
        // appear.
        QVERIFY(!QFile::exists(usersFile()));
    }

    // The dialog's rules reach the boxes it opens: their buttons' white text
    // must stand out from the button it is drawn on.
    void boxButtonTextIsReadable()
    {
        KxQuillonUi_Login d(0);
        d.show();
        typeLogin(d, "", "pw", false, false);
        // Stays at -1 if the box is never seen, a value that cannot pass the limit below.
        int contrast = -1;
        ModalCatcher<QMessageBox> box([&contrast](QMessageBox* b) {
            QAbstractButton* ok = b->button(QMessageBox::Ok);
            const QString text = ok->text();
            const QImage withText = ok->grab().toImage();
            // Grabbing the button again without its text leaves the background alone, so the
            // difference between the two images comes from the text.
            ok->setText(QString());
            const QImage without = ok->grab().toImage();
            ok->setText(text);
            contrast = textContrast(withText, without);
            // Closes the modal box; without it the click that opened the box would not return.
            ok->click();
        });
        box.arm();
        child<QPushButton>(&d, "UserLoginBtn")->click();
        QCOMPARE(box.seen, 1);
        // White text has a grey level of 255, so the button behind it may be at most 159: 255 -
        // 159 = 96.
        QVERIFY2(contrast >= 96,
                 qPrintable(QString("text differs from its button by %1 grey levels").arg(contrast)));
    }

    void visitorLogin_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("visitor button") << false;
        QTest::newRow("typed visitor name") << true;
    }
    // Reaches the visitor login in two ways, by its own button and by typing the visitor name.
    // Both must end the same way: visitor session set, link dropped and nothing saved.
    void visitorLogin()
    {
        QFETCH(bool, typed);
        KxQuillonUi_Login d(0);
        d.show();
        if (typed) {
            typeLogin(d, "youke", "anything", true, true);
            child<QPushButton>(&d, "UserLoginBtn")->click();
            // A typed visitor name keeps the typed password; the visitor button supplies its own.
            QCOMPARE(m_road->password, QString("anything"));
        } else {
            typeLogin(d, "alice", "pw", true, true);
            // Everything typed for alice must be ignored, and both ticks are removed even though
            // they were set.
            child<QPushButton>(&d, "VisitorUserLoginBtn")->click();
            QVERIFY(!child<QCheckBox>(&d, "chk_remember")->isChecked());
            QVERIFY(!child<QCheckBox>(&d, "chk_autologin")->isChecked());
            // No fixed value is expected here, only the form: eight characters, all digits.
            QCOMPARE(m_road->password.size(), 8);
            QVERIFY(std::all_of(m_road->password.begin(), m_road->password.end(),
                                [](QChar c) { return c >= '0' && c <= '9'; }));
        }
        QCOMPARE(m_road->user, QString("youke"));
        QVERIFY(isVisitor);
        m_road->answer(0, QString(), 5);
        QTRY_VERIFY(!d.isVisible());
        // Takes the last two calls, so the login must be accepted before the link is dropped and
        // no other recorded call may follow.
        QCOMPARE(m_road->calls.mid(m_road->calls.size() - 2), (QStringList{"acceptLogin", "dropLink"}));
        QVERIFY(!m_road->link);
        QCOMPARE(currentUserName, QString("游客"));
        QCOMPARE(currentUserId, 5);
        // Holds for the typed case too, where both boxes were ticked.
        QVERIFY(!QFile::exists(usersFile()));
    }

    // Sets the globals as a visitor session leaves them. The visitor's display name is not a login
    // name, so neither the field nor its completion list may offer it.
    void relogDialogAfterVisitorDoesNotOfferVisitorName()
    {
        isVisitor = true;
        currentUserName = "游客";
        KxQuillonUi_Login d(0);
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->completer()->model()->rowCount(), 0);
    }

    void autoLoginAtStartOnly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("starts");
        QTest::newRow("start-up") << 1 << true;
        QTest::newRow("relogin") << 0 << false;
    }
    // The last user is alice but the automatic user is bob, so the form must show bob. Both modes
    // fill the form alike; only mode 1 goes on to log in.
    void autoLoginAtStartOnly()
    {
        QFETCH(int, mode);
        QFETCH(bool, starts);
        saveRecord("bob", "alice", {{"alice", "pa"}, {"bob", "pb"}});
        KxQuillonUi_Login d(mode);
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->text(), QString("bob"));
        QCOMPARE(child<QLineEdit>(&d, "UserPwdEdit")->text(), QString("pb"));
        QVERIFY(child<QCheckBox>(&d, "chk_autologin")->isChecked());
        QVERIFY(child<QCheckBox>(&d, "chk_remember")->isChecked());
        // Checked right after construction, before the dialog is shown, so the automatic login
        // must start within the constructor.
        QCOMPARE(m_road->calls.contains("startLink"), starts);
        QCOMPARE(d.loginState(), starts ? 1 : 0);
        if (starts) {
            QCOMPARE(m_road->user, QString("bob"));
            QCOMPARE(m_road->password, QString("pb"));
            d.show();
            m_road->answer(0);
            QTRY_VERIFY(!d.isVisible());
            LoginMemberStruct after(usersFile(), keyFile());
            QCOMPARE(after.autoLoginUser, QString("bob"));
            QCOMPARE(after.lastUser, QString("bob"));
        }
    }

    void autoLoginWithoutSavedPasswordAsksForIt()
    {
        saveRecord("bob", "", {{"bob", ""}});
        BoxCatcher box;
        box.arm();
        // The automatic login runs in the constructor and opens the box there, so the catcher is
        // armed before the dialog is created.
        KxQuillonUi_Login d(1);
        QCOMPARE(box.seen, 1);
        QCOMPARE(box.text, QString("密码不能为空!"));
        QCOMPARE(d.loginState(), 0);
        QVERIFY(!m_road->calls.contains("startLink"));
    }

    // Follows the login state through 1 while connecting, 2 while cancelling and back to 0, then
    // logs in again with the same dialog.
    void cancelDuringConnect()
    {
        KxQuillonUi_Login d(0);
        d.show();
        typeLogin(d, "alice", "pw", false, false);
        auto* btn = child<QPushButton>(&d, "UserLoginBtn");
        btn->click();
        // Keeps watch on the first link on its own, because the road clears its pointer when the
        // link is ended.
        QPointer<FakeLink> first = m_road->link;
        btn->click(); // cancel
        QCOMPARE(d.loginState(), 2);
        QCOMPARE(btn->text(), QString("正在取消登录..."));
        QVERIFY(!btn->isEnabled());
        QVERIFY(!m_road->link);
        // One call came from the start of the login and the second from the cancel.
        QCOMPARE(m_road->calls.count("endLink"), 2);
        btn->click(); // disabled: nothing
        QCOMPARE(m_road->calls.count("startLink"), 1);
        // endLink() defers the deletion, so the event loop has to run before the pointer turns
        // null.
        QTRY_VERIFY(first.isNull()); // the ended link is gone and answers nothing

        // The dialog returns to idle by itself after the cancel, with no answer from the road, so
        // the test has to wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(d.loginState(), 0, 3000);
        QVERIFY(btn->isEnabled());
        QCOMPARE(btn->text(), QString("登录"));
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->text(), QString("alice"));
        QVERIFY(child<QLineEdit>(&d, "UserNameEdit")->isEnabled());
        QVERIFY(d.isVisible());

        // a new login from there works
        btn->click();
        QCOMPARE(d.loginState(), 1);
        m_road->answer(0);
        QTRY_VERIFY(!d.isVisible());
    }

    // An rst of 0 with needUpdate set is still a successful login: the name, password and
    // automatic login are stored, but the update runs in place of acceptLogin() and the dialog
    // stays open.
    void newerServerVersionRunsTheUpdate()
    {
        KxQuillonUi_Login d(0);
        d.show();
        typeLogin(d, "alice", "pw", true, true);
        child<QPushButton>(&d, "UserLoginBtn")->click();
        m_road->answer(0, QString(), 9, true);
        QTRY_VERIFY(m_road->calls.contains("runMandatoryUpdate"));
        QVERIFY(!m_road->calls.contains("acceptLogin"));
        QVERIFY(d.isVisible());
        LoginMemberStruct after(usersFile(), keyFile());
        QCOMPARE(after.autoLoginUser, QString("alice"));
        QCOMPARE(after.savedPassword("alice"), QString("pw"));
    }

    // Ticking automatic login also ticks remember, since it needs a stored password, and unticking
    // remember removes automatic login. The other two clicks leave the partner box as it is. The
    // second half repeats changes through setChecked(), which emits no clicked signal.
    void checkBoxesCoupleOnClicksOnly()
    {
        KxQuillonUi_Login d(0);
        d.show();
        auto* remember = child<QCheckBox>(&d, "chk_remember");
        auto* autoLogin = child<QCheckBox>(&d, "chk_autologin");
        autoLogin->click();
        QVERIFY(autoLogin->isChecked() && remember->isChecked());
        remember->click();
        QVERIFY(!autoLogin->isChecked() && !remember->isChecked());
        remember->click();
        QVERIFY(remember->isChecked() && !autoLogin->isChecked());
        autoLogin->click();
        autoLogin->click(); // unticking automatic login keeps the password
        QVERIFY(remember->isChecked() && !autoLogin->isChecked());
        // from code: no coupling
        remember->setChecked(false);
        autoLogin->setChecked(true);
        QVERIFY(!remember->isChecked() && autoLogin->isChecked());
        autoLogin->setChecked(false);
        remember->setChecked(true);
        QVERIFY(remember->isChecked() && !autoLogin->isChecked());
    }

    // The rows go down the order of choice, each removing the source that won before it. The
    // remember tick follows the shown user: it is set when that user has a saved password.
    void nameShownFromSavedUsers_data()
    {
        QTest::addColumn<QString>("autoUser");
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("withPassword");
        QTest::addColumn<QStringList>("withoutPassword");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("remember");
        QTest::newRow("automatic user first")
            << "bob"
            << "amy"
            << "" << QStringList{"amy", "bob"} << QStringList{} << "bob" << true;
        // amy is chosen although she has no password and bob has one; having a password matters
        // only further down the list.
        QTest::newRow("then the last user")
            << ""
            << "amy"
            << "" << QStringList{"bob"} << QStringList{"amy"} << "amy" << false;
        QTest::newRow("then the session's user")
            << ""
            << ""
            << "carl" << QStringList{"bob"} << QStringList{} << "carl" << false;
        // dan is taken although amy comes first by name, because he is the one with a saved
        // password.
        QTest::newRow("then the first with a password")
            << ""
            << ""
            << "" << QStringList{"dan"} << QStringList{"amy", "bob"} << "dan" << true;
        // bob is saved before amy, yet amy is shown: the first of all means first by name, not by
        // order of saving.
        QTest::newRow("then the first of all")
            << ""
            << ""
            << "" << QStringList{} << QStringList{"bob", "amy"} << "amy" << false;
        QTest::newRow("nothing saved") << ""
                                       << ""
                                       << "" << QStringList{} << QStringList{} << "" << false;
    }
    void nameShownFromSavedUsers()
    {
        QFETCH(QString, autoUser);
        QFETCH(QString, lastUser);
        QFETCH(QString, current);
        QFETCH(QStringList, withPassword);
        QFETCH(QStringList, withoutPassword);
        QFETCH(QString, shown);
        QFETCH(bool, remember);
        QList<QPair<QString, QString>> users;
        for (const QString& u : withPassword)
            users << qMakePair(u, "pw-" + u);
        for (const QString& u : withoutPassword)
            users << qMakePair(u, QString());
        // Both the record and the session's name have to be in place before the dialog is built,
        // because it picks the shown user in its constructor.
        saveRecord(autoUser, lastUser, users);
        currentUserName = current;
        KxQuillonUi_Login d(0);
        QCOMPARE(child<QLineEdit>(&d, "UserNameEdit")->text(), shown);
        QCOMPARE(child<QLineEdit>(&d, "UserPwdEdit")->text(),
                 withPassword.contains(shown) ? "pw-" + shown : "");
        QCOMPARE(child<QCheckBox>(&d, "chk_remember")->isChecked(), remember);
        QCOMPARE(child<QCheckBox>(&d, "chk_autologin")->isChecked(), !autoUser.isEmpty());
        // completion: saved names ascending, the session's user first when missing
        QStringList names;
        QAbstractItemModel* model = child<QLineEdit>(&d, "UserNameEdit")->completer()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            names << model->index(i, 0).data().toString();
        QStringList expected = withPassword + withoutPassword;
        std::sort(expected.begin(), expected.end());
        // An empty session name counts as missing too. In the first row the expected list is
        // therefore an empty entry, amy, bob, and with nothing saved it is a single empty entry.
        if (!expected.contains(current))
            expected.prepend(current);
        QCOMPARE(names, expected);
    }

    // One dialog goes through all rows in turn, so each name must also clear what the previous one
    // left: after bob has set both ticks, cid has to empty the password and remove them.
    void leavingTheNameFieldFillsThePassword()
    {
        saveRecord("bob", "", {{"amy", "pa"}, {"bob", "pb"}, {"cid", ""}});
        KxQuillonUi_Login d(0);
        auto* name = child<QLineEdit>(&d, "UserNameEdit");
        auto* remember = child<QCheckBox>(&d, "chk_remember");
        auto* autoLogin = child<QCheckBox>(&d, "chk_autologin");
        const struct
        {
            const char* user;
            const char* password;
            bool remember;
            bool autoLogin;
        } rows[] = {{"amy", "pa", true, false},
                    {"bob", "pb", true, true},
                    {"cid", "", false, false},
                    {"nobody", "", false, false}};
        for (const auto& row : rows) {
            name->setText(row.user);
            // setText() does not emit this signal, so it is sent by hand to act as the user
            // leaving the field.
            emit name->editingFinished();
            QCOMPARE(child<QLineEdit>(&d, "UserPwdEdit")->text(), QString(row.password));
            QCOMPARE(remember->isChecked(), row.remember);
            QCOMPARE(autoLogin->isChecked(), row.autoLogin);
        }
        QVERIFY(!QFileInfo(usersFile()).lastModified().isNull());
        // Filling in the form must not write the record: bob is still the automatic user although
        // the box was unticked for other names.
        LoginMemberStruct unchanged(usersFile(), keyFile());
        QCOMPARE(unchanged.autoLoginUser, QString("bob"));
    }

    void webLinks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("ownHosts"); // the member and registration pages set apart
        QTest::addColumn<QString>("url");
        QTest::newRow("register") << "register_2" << false << "http://www.tessary.com/user/regist/step1";
        QTest::newRow("forgotten password")
            << "forgetpassword" << false << "http://www.tessary.com/memberlogin_home.shtml?paw";
        QTest::newRow("forgotten name")
            << "forgetcounter" << false << "http://www.tessary.com/memberlogin_home.shtml?name";
        QTest::newRow("register on its own host")
            << "register_2" << true << "http://join.example:8081/user/regist/step1";
        QTest::newRow("forgotten password on the member host")
            << "forgetpassword" << true << "http://members.example/memberlogin_home.shtml?paw";
        QTest::newRow("forgotten name on the member host")
            << "forgetcounter" << true << "http://members.example/memberlogin_home.shtml?name";
    }
    // The overrides replace the host, with its port if one is given, while scheme, path and query
    // stay the same. They are set before the dialog is built and the button is clicked.
    void webLinks()
    {
        QFETCH(QString, button);
        QFETCH(bool, ownHosts);
        QFETCH(QString, url);
        if (ownHosts) {
            KxBuildSettings::setOverride(KxBuildSettings::kClientWebHost, "members.example");
            KxBuildSettings::setOverride(KxBuildSettings::kWebRegistrationHost, "join.example:8081");
        }
        // Collects the addresses that would be opened, so no browser is started.
        KxRecordingWindowsServices services;
        KxQuillonUi_Login d(0);
        d.findChild<QPushButton*>(button)->click();
        // Cleared before the comparison, because a failing QCOMPARE returns at once and would
        // leave the overrides set for later tests.
        KxBuildSettings::clearOverrides();
        QCOMPARE(services.openedUrls, QList<QUrl>{QUrl(url)});
    }

    // Closing the dialog in the middle of a login must not end the link. If it did, the road would
    // have cleared its pointer and the check inside answer() would fail.
    void closeDuringLoginLeavesTheLinkRunning()
    {
        QPointer<FakeLink> link;
        {
            KxQuillonUi_Login d(0);
            d.show();
            typeLogin(d, "alice", "pw", false, false);
            child<QPushButton>(&d, "UserLoginBtn")->click();
            link = m_road->link;
            child<QPushButton>(&d, "BtnClose")->click();
            QVERIFY(!d.isVisible());
        }
        QVERIFY(!KxQuillonUi_Login::instance());
        QVERIFY(link);
        // Destroying the dialog removed the connection, since Qt drops the connections of a
        // destroyed receiver, so this signal has nowhere to go.
        m_road->answer(0); // nobody listens any more
        // Runs the event loop for a moment, so that an answer wrongly delivered would have time to
        // show up in the calls.
        QTest::qWait(20);
        QVERIFY(!m_road->calls.contains("acceptLogin"));
        // The link has no parent and was neither ended nor dropped, so the test has to delete it.
        delete link;
    }
};

// Creates the application object that initTestCase() uses through qApp. The moc output is included
// after it because classes with Q_OBJECT are defined in this source and the generated code needs
// their definitions.
QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
