// Registering a new member on the login dialog's second page, against the
// local exchange's registration server: the request texts byte for byte, the
// answers of both commands, the countdown on a clock the test drives, and the
// client-side checks that keep a request from going out.
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QtTest>

#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRegisterHelper.h"
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "platform/KxBuildSettings.h"
#include "tests/support/DialogDriving.h"
#include "tools/kxsim/KxSim_RegisterServer.h"

using Helper = KxQuillonUi_LoginRegisterHelper;

namespace {

// Eleven digits, just what the phone field holds, so typing it leaves nothing cut off and the
// bytes compared later contain it unchanged.
const char kPhone[] = "13912345678";

// Builds the expected code request by hand, not through the helper, so a change in key order,
// spacing or line ends shows up as a difference. The first literal is wrapped in a QByteArray
// because two plain char pointers cannot be added.
QByteArray checkSumRequestBytes(const char* phone)
{
    return QByteArray("{\"cmd\":202,\"UID\":-1,\"SID\":888,\"para\":{\"phoneNumber\":\"") + phone +
           "\"}}\r\n\r\n";
}

} // namespace

// Each test talks to a fresh registration server that init() starts and cleanup() deletes. Most
// tests open a Page, let receiveCode() run the code request (command 202) until the countdown
// starts, fill in the rest and send the registration (command 201). They then compare the widgets
// with what the server recorded. The helper's text functions are also tested directly, without
// dialog or network. Message boxes are met by a BoxCatcher that is armed before the step expected
// to raise one.
class TestRegistration : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    // Owned by this class: created in init(), deleted and set back to null in cleanup().
    KxSim_RegisterServer* m_server = nullptr;

    // The dialog on its registration page, its countdown driven by the test
    // alone (the time line's own ticks never come within a test).
    struct Page
    {
        // Must stay ahead of countdown, which points into this dialog and is looked up in it by
        // object name.
        KxQuillonUi_Login dialog{0};
        QTimeLine* countdown = nullptr;

        Page()
        {
            countdown = dialog.findChild<QTimeLine*>("checkSumCountdown");
            // QVERIFY would only return from the constructor and leave the test running with a
            // null countdown, so the whole program stops here instead.
            if (!countdown)
                qFatal("no countdown");
            // A day in milliseconds, 86400000, still fits an int. It has to be set before the
            // countdown starts, because QTimeLine starts its timer with the interval it has at
            // that moment.
            countdown->setUpdateInterval(24 * 3600 * 1000);
            child<QPushButton>(&dialog, "phoneRegister")->click();
        }
        QLineEdit* edit(const char* name) { return child<QLineEdit>(&dialog, name); }
        QPushButton* button(const char* name) { return child<QPushButton>(&dialog, name); }
        QString checkSumText() { return button("CheckSumBtn")->text(); }
        QWidget* currentPage() { return child<QStackedWidget>(&dialog, "stackedWidget")->currentWidget(); }

        // Types the number as a member does and leaves the field.
        void enterPhone(const QString& phone)
        {
            QLineEdit* e = edit("RegisterPhone");
            e->setFocus();
            QTest::keyClicks(e, phone);
            // Return makes the line edit report that editing is finished. That alone sends the
            // code request, with no click on CheckSumBtn, so a scripted answer or another host has
            // to be in place before this call.
            QTest::keyClick(e, Qt::Key_Return);
        }
        // Key clicks pass the fields' input limits, which setText would get round. They add to
        // what a field already holds, so call this on empty fields.
        void fill(const QString& password, const QString& repeat, const QString& code)
        {
            QTest::keyClicks(edit("RegisterPassword"), password);
            QTest::keyClicks(edit("RegisterPasswordRepeat"), repeat);
            QTest::keyClicks(edit("RegisterCaptChar"), code);
        }
    };

    // Runs the SMS-code exchange with the server's own answer.
    static bool receiveCode(Page& page)
    {
        // The running countdown is the sign that the answer was accepted with its checksum. The
        // result is returned rather than verified here, so that callers wrap the call in QVERIFY
        // and stop their own test when the wait runs out.
        page.enterPhone(kPhone);
        return QTest::qWaitFor([&] { return page.countdown->state() == QTimeLine::Running; });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // QTemporaryDir creates only its top directory, so the subdirectory is made before DIRBASE
        // names it. Both are done once, before any test builds a dialog.
        QDir().mkpath(m_dir.filePath("tessary"));
        qApp->setProperty("DIRBASE", m_dir.filePath("tessary") + "/");
        // Nothing of these tests may reach out for the login picture.
        KxBuildSettings::setOverride(KxBuildSettings::kAdvertisementHost, "127.0.0.1:1");
    }

    void init()
    {
        // Runs before every test and every data row, so the request list starts empty and no
        // scripted answer is carried over from the row before.
        m_server = new KxSim_RegisterServer;
        QVERIFY(m_server->listen());
        // The port is known only after listen(). Setting the host each time also undoes the
        // override left by the tests that point it at a slow server.
        KxBuildSettings::setOverride(KxBuildSettings::kRegistrationHost,
                                     QString("127.0.0.1:%1").arg(m_server->port()));
    }

    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
    }

    // The expected texts are written out in full because the server's key order counts, as does
    // the blank line that ends a request.
    void requestTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("SMS code") << Helper::checkSumRequestText(kPhone) << checkSumRequestBytes(kPhone);
        QTest::newRow("registration, keys in the server's order")
            << Helper::registerRequestText(kPhone, "123456", "secret", "76")
            << QByteArray("{\"cmd\":201,\"UID\":-1,\"SID\":888,\"para\":{\"phoneNumber\":\"13912345678\","
                          "\"captcha\":\"123456\",\"password\":\"secret\",\"checksum\":\"76\"}}\r\n\r\n");
        // The password typed is x","phoneNumber":"1. Unescaped, its first quote would close the
        // string and the rest would become a second phoneNumber member; escaped, it stays one
        // value.
        QTest::newRow("a password with quotes cannot add keys")
            << Helper::registerRequestText(kPhone, "123456", "x\",\"phoneNumber\":\"1", "76")
            << QByteArray("{\"cmd\":201,\"UID\":-1,\"SID\":888,\"para\":{\"phoneNumber\":\"13912345678\","
                          "\"captcha\":\"123456\",\"password\":\"x\\\",\\\"phoneNumber\\\":\\\"1\","
                          "\"checksum\":\"76\"}}\r\n\r\n");
        // A lone backslash at the end would escape the closing quote and swallow the checksum
        // member, so it has to be doubled on the wire.
        QTest::newRow("backslash in the password")
            << Helper::registerRequestText(kPhone, "123456", "a\\", "76")
            << QByteArray("{\"cmd\":201,\"UID\":-1,\"SID\":888,\"para\":{\"phoneNumber\":\"13912345678\","
                          "\"captcha\":\"123456\",\"password\":\"a\\\\\",\"checksum\":\"76\"}}\r\n\r\n");
    }

    void requestTexts()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        // Compared as UTF-8 bytes, so the closing line ends count too; the reader below gets the
        // text trimmed of them.
        QCOMPARE(text.toUtf8(), expected);
        // Whatever the password, the server reads one object with the phone given.
        const QVariant read = KxJsonReader::read(text.trimmed());
        QVERIFY(KxJsonValue::isObject(read));
        QCOMPARE(KxJsonValue::textOf(KxJsonValue::member(read, "para"), "phoneNumber"), QString(kPhone));
    }

    void answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rst");
        QTest::addColumn<QString>("checksum");
        QTest::newRow("success with checksum") << "{\"rst\":0,\"para\":{\"checksum\":\"76\"}}" << 0 << "76";
        // The checksum may come as a string or as a number; both must give the text 76.
        QTest::newRow("checksum as a number") << "{\"rst\":0,\"para\":{\"checksum\":76}}" << 0 << "76";
        QTest::newRow("no checksum") << "{\"rst\":0,\"para\":{}}" << 0 << "";
        QTest::newRow("no para") << "{\"rst\":0}" << 0 << "";
        QTest::newRow("unquoted member name") << "{rst:12}" << 12 << "";
        QTest::newRow("fraction cut toward zero") << "{\"rst\":3.9}" << 3 << "";
        // Tells cutting from rounding down: -2.5 gives -2, where rounding down would give -3.
        QTest::newRow("negative fraction cut toward zero") << "{\"rst\":-2.5}" << -2 << "";
        // A missing rst must not read as 0, since 0 means success. The checksum is still returned,
        // so a checksum alone proves nothing and the result has to be looked at as well.
        QTest::newRow("no rst is no success") << "{\"para\":{\"checksum\":\"76\"}}" << -1 << "76";
        QTest::newRow("not JSON") << "registered" << -1 << "";
        QTest::newRow("not an object") << "[0]" << -1 << "";
        QTest::newRow("empty") << "" << -1 << "";
    }

    void answers()
    {
        QFETCH(QString, answer);
        QFETCH(int, rst);
        QFETCH(QString, checksum);
        QCOMPARE(Helper::answerResult(answer), rst);
        QCOMPARE(Helper::answerChecksum(answer), checksum);
    }

    // The code with the checksum written behind it is read as one number, which must leave 1 when
    // divided by 97. For 123456 and 76 that is 12345676 = 97 * 127275 + 1; with 77 the remainder
    // is 2.
    void codeCheck_data()
    {
        QTest::addColumn<QString>("captcha");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<bool>("matches");
        QTest::newRow("12345676 is 1 modulo 97") << "123456"
                                                 << "76" << true;
        QTest::newRow("one off") << "123456"
                                 << "77" << false;
        // Ties the two sides together: what the server computes for a code has to pass the
        // client's check.
        QTest::newRow("the server's checksum of its code")
            << "654321" << KxSim_RegisterServer::checksumOf("654321") << true;
        // 9999999999 is larger than 4294967295, the top of an unsigned 32-bit integer. Its true
        // remainder modulo 97 is 48, so the match must fail.
        QTest::newRow("beyond 32 bits") << "999999"
                                        << "9999" << false;
        QTest::newRow("checksum not a number") << "123456"
                                               << "7x" << false;
        // 123456 by itself leaves 72, so an empty checksum cannot let this code through.
        QTest::newRow("no checksum, code alone not 1 modulo 97") << "123456"
                                                                 << "" << false;
        QTest::newRow("nothing at all") << ""
                                        << "" << false;
    }

    void codeCheck()
    {
        QFETCH(QString, captcha);
        QFETCH(QString, checksum);
        QFETCH(bool, matches);
        QCOMPARE(Helper::codeMatches(captcha, checksum), matches);
    }

    void pageIsReachedAndLeft()
    {
        Page page;
        QCOMPARE(page.button("phoneRegister")->text(), QString("手机注册"));
        QCOMPARE(page.currentPage(), child<QWidget>(&page.dialog, "page1"));
        QVERIFY(!page.button("CheckSumBtn")->isEnabled());
        QVERIFY(!page.button("SendRegisterBtn")->isEnabled());
        QCOMPARE(page.checkSumText(), QString("发送验证码"));

        // The inputs take digits only, up to their lengths.
        QTest::keyClicks(page.edit("RegisterPhone"), "139a123456789999");
        // The letter is dropped without using up a place: 139a123456789999 becomes
        // 139123456789999, of which the first eleven digits stay. In the code field below,
        // 12x34567 keeps its first six digits.
        QCOMPARE(page.edit("RegisterPhone")->text(), QString("13912345678"));
        QTest::keyClicks(page.edit("RegisterCaptChar"), "12x34567");
        QCOMPARE(page.edit("RegisterCaptChar")->text(), QString("123456"));
        QVERIFY(page.button("CheckSumBtn")->isEnabled());

        // Leaving has to clear the fields as well as change the page; with the number gone, the
        // code button is disabled again.
        page.button("CancelRegisterBtn")->click();
        QCOMPARE(page.currentPage(), child<QWidget>(&page.dialog, "page0"));
        QVERIFY(page.edit("RegisterPhone")->text().isEmpty());
        QVERIFY(page.edit("RegisterCaptChar")->text().isEmpty());
        QVERIFY(!page.button("CheckSumBtn")->isEnabled());
    }

    void leavingThePhoneFieldAsksForTheCodeAndCountsDown()
    {
        Page page;
        QVERIFY(receiveCode(page));
        // Exactly one request: finishing the field must not ask for the code twice.
        QCOMPARE(m_server->requestTexts().size(), 1);
        // The server records a request without its closing blank line, so that is added back
        // before comparing.
        QCOMPARE(m_server->requestTexts().first() + "\r\n\r\n", checkSumRequestBytes(kPhone));
        QCOMPARE(page.checkSumText(), QString("已发送,60"));
        QVERIFY(!page.button("CheckSumBtn")->isEnabled());

        // Editing the number does not free the button while the countdown runs.
        QTest::keyClick(page.edit("RegisterPhone"), Qt::Key_Backspace);
        // Deleting the last digit, an 8, and typing a 9 gives another complete number, so only the
        // running countdown can be what keeps the button disabled.
        QTest::keyClicks(page.edit("RegisterPhone"), "9");
        QVERIFY(!page.button("CheckSumBtn")->isEnabled());

        // The time line runs from 60 seconds down and the label shows whole seconds, cut off:
        // 30500 ms gives 30 and 999 ms gives 0. Only at 0 ms does it stop, and the button gets its
        // first text back.
        page.countdown->setCurrentTime(30500);
        QCOMPARE(page.checkSumText(), QString("已发送,30"));
        page.countdown->setCurrentTime(999);
        QCOMPARE(page.checkSumText(), QString("已发送,0"));
        page.countdown->setCurrentTime(0);
        QCOMPARE(page.countdown->state(), QTimeLine::NotRunning);
        QCOMPARE(page.checkSumText(), QString("发送验证码"));
        QVERIFY(page.button("CheckSumBtn")->isEnabled());
    }

    void checkSumAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: closed without a byte
        QTest::addColumn<QString>("buttonText");
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("fieldsCleared");
        // A result of 0 is not enough here: without a checksum a later code could not be checked,
        // so this counts as a failed request.
        QTest::newRow("success without checksum")
            << QByteArray("{\"rst\":0,\"para\":{}}\n") << "获取验证码失败(重试)"
            << "" << false;
        QTest::newRow("another answer code") << QByteArray("{\"rst\":5}\n") << "获取验证码失败(重试)"
                                             << "" << false;
        // Result 12 is the one answer in this table that raises a box and clears the fields,
        // because the same number cannot be used again. The other rows keep the input and offer a
        // retry on the button.
        QTest::newRow("number registered already, unquoted member name")
            << QByteArray("{rst:12}\n") << "发送验证码"
            << "手机号已注册!" << true;
        QTest::newRow("checksum without rst")
            << QByteArray("{\"para\":{\"checksum\":\"76\"}}\n") << "获取验证码失败(重试)"
            << "" << false;
        QTest::newRow("garbled") << QByteArray("<html>\n") << "获取验证码失败(重试)"
                                 << "" << false;
        QTest::newRow("no answer") << QByteArray() << "获取验证码失败(重试)"
                                   << "" << false;
    }

    void checkSumAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, buttonText);
        QFETCH(QString, box);
        QFETCH(bool, fieldsCleared);

        // Has to be set before the phone is entered, since that sends the request at once.
        m_server->setScriptedAnswer(202, reply);
        Page page;
        // Typed only so that the test can see whether an answer clears the other fields along with
        // the phone number.
        QTest::keyClicks(page.edit("RegisterPassword"), "pw");
        BoxCatcher boxes;
        boxes.arm();
        page.enterPhone(kPhone);
        // While the request runs the button shows a text of its own, so even the row that ends
        // with the starting text really waits for the answer.
        QTRY_COMPARE(page.checkSumText(), buttonText);
        if (!box.isEmpty()) {
            QTRY_COMPARE(boxes.seen, 1);
            QCOMPARE(boxes.title, QString("注册"));
            QCOMPARE(boxes.text, box);
        }
        QCOMPARE(page.countdown->state(), QTimeLine::NotRunning);
        QCOMPARE(page.edit("RegisterPhone")->text().isEmpty(), fieldsCleared);
        QCOMPARE(page.edit("RegisterPassword")->text().isEmpty(), fieldsCleared);
        // Another try is possible at once unless the number was taken away.
        QCOMPARE(page.button("CheckSumBtn")->isEnabled(), !fieldsCleared);
        QVERIFY(!page.button("SendRegisterBtn")->isEnabled());
        // Counted last, so that a box raised late by one of the quiet failures, or a second one
        // for result 12, would still be noticed.
        QCOMPARE(boxes.seen, box.isEmpty() ? 0 : 1);
    }

    void registrationCreatesTheAccount()
    {
        QSignalSpy created(m_server, &KxSim_RegisterServer::accountCreated);
        Page page;
        QVERIFY(receiveCode(page));
        // The code is known only after receiveCode(). The quote in the password checks escaping
        // all the way: escaped in the request, plain again in the created account and in the login
        // field.
        page.fill("s3cr\"t", "s3cr\"t", m_server->code());
        QVERIFY(page.button("SendRegisterBtn")->isEnabled());

        BoxCatcher box;
        box.arm();
        page.button("SendRegisterBtn")->click();
        QVERIFY(!page.edit("RegisterPhone")->isEnabled()); // inputs held while the request runs
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.title, QString("注册"));
        QCOMPARE(box.text, QString("注册成功"));

        // The code request comes first and the registration second, hence index 1 below.
        QCOMPARE(m_server->requestTexts().size(), 2);
        QCOMPARE(m_server->requestTexts().at(1),
                 QByteArray("{\"cmd\":201,\"UID\":-1,\"SID\":888,\"para\":{\"phoneNumber\":\"13912345678\","
                            "\"captcha\":\"123456\",\"password\":\"s3cr\\\"t\",\"checksum\":\"76\"}}"));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().at(1).toString(), QString("s3cr\"t"));

        // Success leads back to the login page with number and password filled in, and the inputs
        // held during the request are free again.
        QCOMPARE(page.currentPage(), child<QWidget>(&page.dialog, "page0"));
        QCOMPARE(page.edit("UserNameEdit")->text(), QString(kPhone));
        QCOMPARE(page.edit("UserPwdEdit")->text(), QString("s3cr\"t"));
        QVERIFY(page.edit("UserNameEdit")->isEnabled());
    }

    void registrationFailures_data()
    {
        QTest::addColumn<QByteArray>("reply"); // "own": the server's own answer; empty: no answer
        QTest::addColumn<QString>("code");     // "own": the code the server sent
        QTest::newRow("refused with a code") << QByteArray("{\"rst\":3}\n") << "own";
        QTest::newRow("garbled answer") << QByteArray("OK\n") << "own";
        QTest::newRow("answer without rst") << QByteArray("{\"para\":{}}\n") << "own";
        QTest::newRow("no answer") << QByteArray() << "own";
        // Passes the local check (same remainder modulo 97) but is not the code sent.
        QTest::newRow("server checks the code itself") << QByteArray("own") << "123553";
    }

    void registrationFailures()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, code);
        // With "own" nothing is scripted, so the server judges the registration itself.
        if (reply != "own")
            m_server->setScriptedAnswer(201, reply);
        Page page;
        QVERIFY(receiveCode(page));
        // 123553 is 123456 + 97, so with checksum 76 the number grows by 9700 = 100 * 97 and still
        // leaves 1. The local check therefore passes and the refusal has to come from the server.
        page.fill("pw", "pw", code == "own" ? m_server->code() : code);

        BoxCatcher box;
        box.arm();
        page.button("SendRegisterBtn")->click();
        QTRY_COMPARE(box.seen, 1);
        QCOMPARE(box.text, QString("注册失败"));
        // Two requests show that the registration did go out in every row, so the box reports the
        // server's side and not a local check.
        QCOMPARE(m_server->requestTexts().size(), 2);
        QVERIFY(!m_server->isRegistered(kPhone));
        QCOMPARE(page.currentPage(), child<QWidget>(&page.dialog, "page1"));
        QVERIFY(page.edit("RegisterPhone")->isEnabled());
        // The member can try again at once: the page stays, the inputs are free, and nothing is
        // copied to the login page.
        QVERIFY(page.button("SendRegisterBtn")->isEnabled());
        QCOMPARE(page.button("UserLoginBtn")->text(), QString("登录"));
        QVERIFY(page.edit("UserNameEdit")->text().isEmpty());
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("box");
        QTest::newRow("passwords differ") << "pw2"
                                          << "123456"
                                          << "两次输入的密码不一致!";
        // 12345776 leaves 4 modulo 97, not 1, so this code is stopped before any request is made.
        QTest::newRow("code does not match the checksum") << "pw"
                                                          << "123457"
                                                          << "输入验证码错误!";
    }

    void checksBeforeSending()
    {
        QFETCH(QString, repeat);
        QFETCH(QString, code);
        QFETCH(QString, box);
        Page page;
        QVERIFY(receiveCode(page));
        page.fill("pw", repeat, code);
        BoxCatcher boxes;
        boxes.arm();
        page.button("SendRegisterBtn")->click();
        QTRY_COMPARE(boxes.seen, 1);
        QCOMPARE(boxes.title, QString("注册"));
        QCOMPARE(boxes.text, box);
        QCOMPARE(m_server->requestTexts().size(), 1); // only the SMS code
        // A refusal by the local checks must not leave the inputs held as they are during a
        // request.
        QVERIFY(page.edit("RegisterPhone")->isEnabled());
    }

    void leavingThePageDropsTheCodeRequest()
    {
        // A server that takes the request and never answers on its own.
        KxSim_TcpHarness slow;
        QVERIFY(slow.listen());
        // Replaces the host set by init() before the page sends anything; the next init() sets it
        // back.
        KxBuildSettings::setOverride(KxBuildSettings::kRegistrationHost,
                                     QString("127.0.0.1:%1").arg(slow.port()));
        Page page;
        page.enterPhone(kPhone);
        QCOMPARE(page.checkSumText(), QString("正在获取验证码"));
        // Waits for the whole request, so that the cancel falls in the time when only the answer
        // is outstanding.
        QTRY_VERIFY(slow.allReceived().endsWith("\r\n\r\n"));

        page.button("CancelRegisterBtn")->click();
        // A good answer, which would start the countdown if the page still listened for it.
        slow.sendToAll("{\"rst\":0,\"para\":{\"checksum\":\"76\"}}\n");
        QTRY_COMPARE(slow.openConnectionCount(), 0);
        // Lets events that are still queued run first, so the checks below would see a late answer
        // taking effect.
        QCoreApplication::processEvents();
        QCOMPARE(page.countdown->state(), QTimeLine::NotRunning);
        QCOMPARE(page.checkSumText(), QString("发送验证码"));

        // Back on the page, a new number can be asked for at once.
        page.button("phoneRegister")->click();
        QTest::keyClicks(page.edit("RegisterPhone"), kPhone);
        QVERIFY(page.button("CheckSumBtn")->isEnabled());
    }

    void leavingThePageStopsTheRegistration()
    {
        Page page;
        QVERIFY(receiveCode(page));
        page.fill("pw", "pw", m_server->code());
        // The registration goes to a server that takes it and answers only
        // when told.
        KxSim_TcpHarness slow;
        QVERIFY(slow.listen());
        // Changed after the code has arrived through the first server. The dialog already exists,
        // so this also needs the host to be looked up for each request and not once at
        // construction.
        KxBuildSettings::setOverride(KxBuildSettings::kRegistrationHost,
                                     QString("127.0.0.1:%1").arg(slow.port()));
        page.button("SendRegisterBtn")->click();
        // The registration holds the login page's inputs too, not just those of its own page.
        QVERIFY(!page.edit("UserNameEdit")->isEnabled());
        QTRY_VERIFY(slow.allReceived().endsWith("\r\n\r\n"));

        page.button("CancelRegisterBtn")->click();
        // The inputs the registration held are free at once.
        QVERIFY(page.edit("UserNameEdit")->isEnabled());
        QCOMPARE(page.button("UserLoginBtn")->text(), QString("登录"));
        BoxCatcher boxes;
        boxes.arm();
        slow.sendToAll("{\"rst\":0}\n");
        QTRY_COMPARE(slow.openConnectionCount(), 0);
        QCoreApplication::processEvents();
        // Its success never comes: no box, and the cleared fields are not
        // copied into the login fields.
        QCOMPARE(boxes.seen, 0);
        QCOMPARE(page.currentPage(), child<QWidget>(&page.dialog, "page0"));
        QVERIFY(page.edit("UserNameEdit")->text().isEmpty());
        QVERIFY(page.edit("UserPwdEdit")->text().isEmpty());
    }
};

// Creates the application object before the test object, which the widgets and the qApp property
// in initTestCase() need. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_MAIN(TestRegistration)
#include "tst_registration.moc"
