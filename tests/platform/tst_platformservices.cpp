/*
 * Checks the small platform helpers: system services with their recording fake, named semaphores,
 * build settings, GBK text and the data directory. KxRecordingWindowsServices makes itself the
 * current services object while it lives and logs calls as strings, which the tests compare.
 * Semaphore names, setting overrides, an environment variable and the DIRBASE property outlast a
 * single test function, so the tests that touch them put them back at their end.
 */
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QtTest>
#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include "platform/KxBuildSettings.h"
#include "platform/KxNamedSemaphore.h"
#include "platform/KxPaths.h"
#include "platform/KxRecordingWindowsServices.h"
#include "platform/KxText.h"
#include "platform/KxWindowsServices.h"

class TestPlatformServices : public QObject
{
    Q_OBJECT

    static QString uniqueName(const char* tag)
    {
        // Semaphore names are visible system-wide, so the process id keeps test runs going on at
        // the same time apart.
        return QStringLiteral("KxQuillon_test_%1_%2").arg(QString::fromLatin1(tag)).arg(getpid());
    }

private slots:
    void fakeIsCurrentWhileItLives()
    {
        // Fetched before the fake exists, so that the last check can tell that the very same
        // object is current again, not merely one of the same type.
        KxWindowsServices* linuxServices = KxWindowsServices::current();
        QVERIFY(dynamic_cast<KxLinuxWindowsServices*>(linuxServices));
        {
            KxRecordingWindowsServices fake;
            QCOMPARE(KxWindowsServices::current(), &fake);
        }
        QCOMPARE(KxWindowsServices::current(), linuxServices);
    }

    void foregroundLockSavedAndRestored()
    {
        KxRecordingWindowsServices fake;
        fake.setForegroundLockTimeout(1234);
        // Drops the entry made by the set-up call, so the list compared at the end holds only what
        // the saver did.
        fake.calls.clear();
        {
            // The constructor remembers the present value and sets the timeout to 0; restore()
            // puts the remembered value back.
            KxForegroundLockSaver saver(&fake);
            QCOMPARE(saver.savedValue(), 1234u);
            QCOMPARE(fake.foregroundLockTimeout(), 0u);
            saver.restore();
            QCOMPARE(fake.foregroundLockTimeout(), 1234u);
        }
        // Restored once, not again by the destructor.
        QCOMPARE(fake.calls, QStringList({"setForegroundLockTimeout 0", "setForegroundLockTimeout 1234"}));
    }

    void foregroundLockRestoredOnEveryPath()
    {
        KxRecordingWindowsServices fake;
        fake.setForegroundLockTimeout(77);
        {
            // restore() is not called here, so it is the destructor at the end of the block that
            // has to bring 77 back.
            KxForegroundLockSaver saver(&fake);
        }
        QCOMPARE(fake.foregroundLockTimeout(), 77u);
    }

    void linuxParametersLiveInMemory()
    {
        KxLinuxWindowsServices services;
        QVERIFY(services.dragFullWindows());
        services.setDragFullWindows(false);
        QVERIFY(!services.dragFullWindows());
        services.setForegroundLockTimeout(5);
        QCOMPARE(services.foregroundLockTimeout(), 5u);
    }

    void onlyWebAddressesOpen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://127.0.0.1/market/s/48/" << true;
        QTest::newRow("https") << "https://127.0.0.1/x?u=a%20b" << true;
        // QUrl turns the scheme into lower case when it parses, so capitals make no difference.
        QTest::newRow("capital scheme") << "HTTP://127.0.0.1/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // Without a colon QUrl takes the whole text as a path, and the scheme is empty.
        QTest::newRow("no scheme") << "127.0.0.1/x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void onlyWebAddressesOpen()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        KxRecordingWindowsServices fake;
        QCOMPARE(fake.openWebPage(QUrl(url)), opened);
        // A refused address must not leave an entry either, so the return value and the record
        // agree.
        QCOMPARE(fake.openedUrls.size(), opened ? 1 : 0);
    }

    void installerAndWindowCallsRecorded()
    {
        KxRecordingWindowsServices fake;
        QVERIFY(fake.startInstaller("/tmp/setup.exe"));
        fake.bringToFront(nullptr);
        // A null window is accepted and recorded with an empty name, hence the trailing space.
        QCOMPARE(fake.calls, QStringList({"startInstaller /tmp/setup.exe", "bringToFront "}));
    }

    void fakeSemaphoreCounts()
    {
        KxRecordingWindowsServices fake;
        auto a = fake.openNamedSemaphore("KxQuillon_WatchDog_Semtessary", 0);
        auto b = fake.openNamedSemaphore("KxQuillon_WatchDog_Semtessary", 0);
        // A timeout of 0 only tries: with the count at 0 it fails at once.
        QVERIFY(!a->acquire(0));
        b->release(9);
        // The release went through b, and a sees it: 9 are added, one acquire takes one, and 8
        // remain.
        QCOMPARE(fake.semaphoreCount("KxQuillon_WatchDog_Semtessary"), 9);
        QVERIFY(a->acquire(10));
        QCOMPARE(fake.semaphoreCount("KxQuillon_WatchDog_Semtessary"), 8);
    }

    // Two handles of one name share the count, as two processes would.
    void posixSemaphoreSharedByName()
    {
        const QString name = uniqueName("shared");
        // POSIX semaphores outlive their process, and the initial count is applied only when the
        // object is created. Something left by an aborted run would bring its old count along.
        KxPosixNamedSemaphore::remove(name);
        KxPosixNamedSemaphore a(name, 0);
        KxPosixNamedSemaphore b(name, 0);
        QVERIFY(a.isValid());
        QVERIFY(b.isValid());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!a.acquire(100));
        // The wait must really use up its time; 90 instead of 100 leaves room for differences in
        // clock rounding.
        QVERIFY(timer.elapsed() >= 90);
        // A release of 2 allows exactly two acquires, through the other handle, and the third
        // fails.
        b.release(2);
        QVERIFY(a.acquire(0));
        QVERIFY(a.acquire(0));
        QVERIFY(!a.acquire(0));
        QVERIFY(KxPosixNamedSemaphore::remove(name));
    }

    // Objects are made for their user only (mode 0600). Another user's
    // object under the bare name (here one nobody may open) must not keep
    // ours from opening: each user's name is their own.
    void posixSemaphoreNameIsTheUsers()
    {
        const QString name = uniqueName("user");
        const QByteArray bare = "/" + name.toUtf8();
        // O_EXCL makes sem_open fail if the name is already taken, so a leftover has to go first.
        sem_unlink(bare.constData());
        sem_t* foreign = sem_open(bare.constData(), O_CREAT | O_EXCL, 0000, 0);
        QVERIFY(foreign != SEM_FAILED);
        {
            KxPosixNamedSemaphore ours(name, 0);
            QVERIFY(ours.isValid());
            ours.release();
            QVERIFY(ours.acquire(0));
        }
        // The user id is appended after a dot: for user 1000 the name ends in ".1000" and cannot
        // collide with the bare one.
        QCOMPARE(KxPosixNamedSemaphore::systemName(name), bare + "." + QByteArray::number(getuid()));
        sem_close(foreign);
        sem_unlink(bare.constData());
        QVERIFY(KxPosixNamedSemaphore::remove(name));
    }

    void posixSemaphoreWakesWaitingThread()
    {
        const QString name = uniqueName("wake");
        KxPosixNamedSemaphore::remove(name);
        KxPosixNamedSemaphore waiter(name, 0);
        bool woken = false;
        // It does not matter whether the release comes before or after the thread starts to wait,
        // because the count keeps it. The flag is read only after wait() has seen the thread end,
        // so it needs no lock.
        QThread* thread = QThread::create([&] { woken = waiter.acquire(5000); });
        thread->start();
        KxPosixNamedSemaphore releaser(name, 0);
        releaser.release();
        QVERIFY(thread->wait(5000));
        delete thread;
        QVERIFY(woken);
        KxPosixNamedSemaphore::remove(name);
    }

    void buildSettingsDefaults()
    {
        KxBuildSettings::clearOverrides();
        QCOMPARE(KxBuildSettings::visitorUser(), QString("youke"));
        const QString password = KxBuildSettings::visitorPassword();
        QCOMPARE(password.size(), 8);
        // isDigit() also accepts digits of other scripts, so the code is limited to ASCII as well.
        for (QChar c : password)
            QVERIFY(c.isDigit() && c.unicode() < 128);
        QVERIFY(!KxBuildSettings::loginHost().isEmpty());
        QCOMPARE(KxBuildSettings::registrationHost(), KxBuildSettings::loginHost());
        QCOMPARE(KxBuildSettings::loginPort(), quint16(9991));
        QCOMPARE(KxBuildSettings::registrationPort(), quint16(9402));
    }

    void buildSettingsOverrides()
    {
        QTemporaryFile ini;
        QVERIFY(ini.open());
        ini.write("[hosts]\nlogin=127.0.0.1:4000\nweb=10.0.0.1,x\n[visitor]\npassword=11112222\n");
        // Closing writes the buffered text to disk; the file itself stays until the object is
        // destroyed at the end of the test.
        ini.close();
        qputenv("QUILLON_BUILD_SETTINGS", ini.fileName().toLocal8Bit());
        QCOMPARE(KxBuildSettings::loginHost(), QString("127.0.0.1:4000"));
        // The value must come back whole, comma included.
        QCOMPARE(KxBuildSettings::clientWebHost(), QString("10.0.0.1,x"));
        QCOMPARE(KxBuildSettings::visitorPassword(), QString("11112222"));
        KxBuildSettings::setOverride(KxBuildSettings::kLoginHost, "127.0.0.1");
        QCOMPARE(KxBuildSettings::loginHost(), QString("127.0.0.1"));
        KxBuildSettings::clearOverrides();
        qunsetenv("QUILLON_BUILD_SETTINGS");
        QCOMPARE(KxBuildSettings::visitorUser(), QString("youke"));
    }

    void gbkText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("gbk");
        QTest::newRow("login failed")
            << QString::fromUtf8("登录失败") << QByteArray::fromHex("b5c7c2bccaa7b0dc");
        QTest::newRow("ascii") << "abc 123" << QByteArray("abc 123");
        QTest::newRow("ascii controls and delete") << QString("\t\x7f") << QByteArray("\t\x7f");
        QTest::newRow("ascii then chinese")
            << QString::fromUtf8("MA5 登录") << QByteArray("MA5 ") + QByteArray::fromHex("b5c7c2bc");
        QTest::newRow("empty") << "" << QByteArray();
    }
    // Checks both directions, and the overload that takes a pointer and a length along with the
    // one for byte arrays.
    void gbkText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, gbk);
        QCOMPARE(KxText::toGbk(text), gbk);
        QCOMPARE(KxText::fromGbk(gbk), text);
        QCOMPARE(KxText::fromGbk(gbk.constData(), gbk.size()), text);
    }

    // The cast selects the pointer overload, which must accept null.
    void gbkFromNullIsEmpty() { QCOMPARE(KxText::fromGbk(static_cast<const char*>(nullptr)), QString()); }

    void dirBase()
    {
        // The standard location contains the application name, so this has to be set before the
        // path is computed.
        QCoreApplication::setApplicationName("Quillon");
        const QString expected =
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/tessary/";
        QVERIFY(expected.endsWith("/Quillon/tessary/"));
        QCOMPARE(KxPaths::computeDirBase(), expected);
        QCOMPARE(KxPaths::dirBase(), expected);
        // The application property, once main set it, is what everyone reads.
        qApp->setProperty("DIRBASE", "/elsewhere/tessary/");
        QCOMPARE(KxPaths::dirBase(), QString("/elsewhere/tessary/"));
        // Setting an invalid QVariant removes a dynamic property, so the value is not left behind
        // for later tests.
        qApp->setProperty("DIRBASE", QVariant());
    }

    void hostAndPort_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host only") << "127.0.0.1"
                                   << "127.0.0.1" << 9402;
        QTest::newRow("with port") << "127.0.0.1:5000"
                                   << "127.0.0.1" << 5000;
        // A port outside 1 to 65535, or one that is no number, is not cut off: the whole text
        // stays the host and the default port applies. So "h:70000" gives host "h:70000" and port
        // 9402.
        QTest::newRow("port 0 ignored") << "127.0.0.1:0"
                                        << "127.0.0.1:0" << 9402;
        QTest::newRow("port too large") << "h:70000"
                                        << "h:70000" << 9402;
        QTest::newRow("not a number") << "h:x"
                                      << "h:x" << 9402;
    }
    void hostAndPort()
    {
        QFETCH(QString, setting);
        QFETCH(QString, host);
        QFETCH(int, port);
        // The setting goes in as an override, so the result depends on neither a settings file nor
        // the built-in host.
        KxBuildSettings::setOverride(KxBuildSettings::kRegistrationHost, setting);
        const KxBuildSettings::HostPort hp = KxBuildSettings::hostAndPort(
            KxBuildSettings::kRegistrationHost, KxBuildSettings::registrationPort());
        QCOMPARE(hp.host, host);
        QCOMPARE(int(hp.port), port);
        KxBuildSettings::clearOverrides();
    }
};

// Creates the application object that carries the application name and the DIRBASE property used
// above.
QTEST_MAIN(TestPlatformServices)
#include "tst_platformservices.moc"
