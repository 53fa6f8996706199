// The login dialog's advertisement refresh against the local exchange's web
// server: when the MD5 text and the picture are fetched, what is stored, and
// when the open dialog shows a new picture.
#include <QCryptographicHash>
#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <iostream>
#include <string>

#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginAdvHelper.h"
#include "platform/KxBuildSettings.h"
#include "tests/support/DialogDriving.h"
#include "tools/kxsim/KxSim_HttpServer.h"

namespace {

const QByteArray kOld = "old picture bytes";
const QByteArray kNew = "new picture bytes";
const QString kMd5Path = "/quillon/tessary/md5.txt";
const QString kPicturePath = "/quillon/tessary/adv.png";

// Gives 32 lower-case hex digits; the upper-case and 33-character rows of refresh_data() are built
// against that.
QByteArray md5(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

// "(none)" stands for a file that cannot be opened, which keeps a missing file apart from an empty
// one.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

bool writeFile(const QString& path, const QByteArray& bytes, int ageHours)
{
    QFile f(path);
    // Written out before the time is set, or closing would set it again.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush())
        return false;
    // The age counts backwards from now: 48 hours become -172800 seconds.
    return f.setFileTime(QDateTime::currentDateTime().addSecs(-ageHours * 3600),
                         QFileDevice::FileModificationTime);
}

const char kEndDuringRefresh[] = "--end-during-refresh";

// The child of applicationEndingDuringARefreshEnds: an application that owns
// a running refresh (no main window yet) and ends while the refresh waits for
// the server. Ends once its parent closes the standard input.
int endDuringRefresh(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // A folder of its own keeps the child away from the files of its parent. The trailing slash is
    // part of the value, as in initTestCase().
    app.setProperty("DIRBASE", dir.path() + "/");
    KxBuildSettings::setOverride(KxBuildSettings::kAdvertisementHost, QString::fromLatin1(argv[2]));
    (new KxQuillonUi_LoginAdvHelper(&app))->start();
    std::string line;
    // Blocks without running an event loop, yet the parent sees the request arrive, so the refresh
    // does not depend on this thread's events to send it.
    std::getline(std::cin, line);
    // Leaving destroys app last, and with it the helper it owns, in the middle of the waiting
    // request.
    return 0;
}

} // namespace

class TestLoginAdv : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    KxSim_HttpServer* m_server = nullptr;

    QString folder() const { return m_dir.filePath("tessary/update_temp/"); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qApp->setProperty("DIRBASE", m_dir.filePath("tessary") + "/");
    }

    void init()
    {
        // Each data row starts without stored files; the "(no folder)" row needs the folder itself
        // to be gone.
        QDir(m_dir.filePath("tessary")).removeRecursively();
        m_server = new KxSim_HttpServer;
        QVERIFY(m_server->listen());
        KxBuildSettings::setOverride(KxBuildSettings::kAdvertisementHost,
                                     QString("127.0.0.1:%1").arg(m_server->port()));
    }

    void cleanup()
    {
        delete m_server;
        m_server = nullptr;
    }

    // The rows follow the helper's steps. A sum stored recently is used as it is, an older or
    // missing one is fetched; the picture is fetched only if the stored one does not match the
    // sum, and stored and shown only if the new bytes match it.
    void refresh_data()
    {
        QTest::addColumn<QByteArray>("storedMd5"); // "(none)": no file
        QTest::addColumn<int>("md5AgeHours");
        QTest::addColumn<QByteArray>(
            "storedPicture");                      // "(none)": no file, "(no folder)": not even the folder
        QTest::addColumn<QByteArray>("serverMd5"); // "(404)": not found
        QTest::addColumn<QByteArray>("serverPicture");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QByteArray>("md5After");
        QTest::addColumn<QByteArray>("pictureAfter");
        QTest::addColumn<bool>("shown");

        const QStringList none;
        const QStringList both{kMd5Path, kPicturePath};
        QTest::newRow("fresh sum, matching picture: no request")
            << md5(kOld) << 2 << kOld << md5(kNew) << kNew << none << md5(kOld) << kOld << false;
        // The 404 for the sum shows that the stored one is enough: a request for it would also
        // appear in the list.
        QTest::newRow("fresh sum, no picture: only the picture is fetched")
            << md5(kNew) << 2 << QByteArray("(none)") << QByteArray("(404)") << kNew
            << QStringList{kPicturePath} << md5(kNew) << kNew << true;
        // Blanks and the line end around the sum are dropped before it is compared and stored.
        QTest::newRow("sum two days old is fetched again, new picture")
            << md5(kOld) << 48 << kOld << QByteArray("  " + md5(kNew) + "\r\n") << kNew << both << md5(kNew)
            << kNew << true;
        QTest::newRow("sum fetched again, picture still current")
            << md5(kOld) << 48 << kOld << md5(kOld) << kNew << QStringList{kMd5Path} << md5(kOld) << kOld
            << false;
        // 32 digits plus "0" make 33, so the answer is not taken as a sum. The old sum goes as
        // well, and with no sum the picture is not requested.
        QTest::newRow("sum of 33 characters: sum deleted, picture kept")
            << md5(kOld) << 48 << kOld << QByteArray(md5(kNew) + "0") << kNew << QStringList{kMd5Path}
            << QByteArray("(none)") << kOld << false;
        QTest::newRow("no sum on the server")
            << QByteArray("(none)") << 0 << kOld << QByteArray("(404)") << kNew << QStringList{kMd5Path}
            << QByteArray("(none)") << kOld << false;
        // The sum has the right length and is stored, but it is compared with lower-case digits,
        // so neither kOld nor kNew matches it.
        QTest::newRow("upper-case sum never matches: picture fetched, never stored")
            << QByteArray("(none)") << 0 << kOld << md5(kNew).toUpper() << kNew << both << md5(kNew).toUpper()
            << kOld << false;
        // The new sum stays stored although the picture was refused, so md5.txt and adv.png do not
        // match afterwards.
        QTest::newRow("picture that does not match its sum leaves the old one")
            << QByteArray("(none)") << 0 << kOld << md5(kNew) << QByteArray("broken") << both << md5(kNew)
            << kOld << false;
        // An empty body has its own MD5, which is not the stored sum, and no empty file is
        // written.
        QTest::newRow("fresh sum, empty picture answer")
            << md5(kNew) << 1 << QByteArray("(none)") << QByteArray("(404)") << QByteArray()
            << QStringList{kPicturePath} << md5(kNew) << QByteArray("(none)") << false;
        QTest::newRow("first run: no folder yet") << QByteArray("(none)") << 0 << QByteArray("(no folder)")
                                                  << md5(kNew) << kNew << both << md5(kNew) << kNew << true;
    }

    void refresh()
    {
        QFETCH(QByteArray, storedMd5);
        QFETCH(int, md5AgeHours);
        QFETCH(QByteArray, storedPicture);
        QFETCH(QByteArray, serverMd5);
        QFETCH(QByteArray, serverPicture);
        QFETCH(QStringList, requests);
        QFETCH(QByteArray, md5After);
        QFETCH(QByteArray, pictureAfter);
        QFETCH(bool, shown);

        if (storedPicture != "(no folder)") {
            QVERIFY(QDir().mkpath(folder()));
            if (storedMd5 != "(none)")
                QVERIFY(writeFile(folder() + "md5.txt", storedMd5, md5AgeHours));
            if (storedPicture != "(none)")
                QVERIFY(writeFile(folder() + "adv.png", storedPicture, 0));
        }
        if (serverMd5 != "(404)")
            m_server->setReply(kMd5Path, 200, serverMd5);
        m_server->setReply(kPicturePath, 200, serverPicture);

        // Opening the dialog starts the refresh; no call to start() is needed here.
        KxQuillonUi_Login dialog(0);
        // The stored picture is shown at once; take it away to see whether the
        // refresh shows one.
        QLabel* picture = child<QLabel>(&dialog, "lab_img");
        picture->setStyleSheet(QString());
        // Fetched before any event is handled, while the helper still exists; the QPointer turns
        // null when it deletes itself.
        QPointer<KxQuillonUi_LoginAdvHelper> helper = qApp->findChild<KxQuillonUi_LoginAdvHelper*>();
        QVERIFY(helper);
        QTRY_VERIFY(helper.isNull()); // ended and deleted itself

        QCOMPARE(m_server->requests(), requests);
        QCOMPARE(contents(folder() + "md5.txt"), md5After);
        QCOMPARE(contents(folder() + "adv.png"), pictureAfter);
        const QString style = "border-image:url(" + folder() + "adv.png)";
        QCOMPARE(picture->styleSheet(), shown ? style : QString());
    }

    void styleUsesForwardSlashes()
    {
        // A backslash is an escape character in style sheets, so a Windows path has to be turned
        // first.
        QCOMPARE(KxQuillonUi_LoginAdvHelper::pictureStyle("C:\\Users\\a\\tessary\\update_temp\\adv.png"),
                 QString("border-image:url(C:/Users/a/tessary/update_temp/adv.png)"));
    }

    void pictureArrivingAfterTheDialogClosedIsOnlyStored()
    {
        m_server->setReply(kMd5Path, 200, md5(kNew));
        m_server->setReply(kPicturePath, 200, kNew);
        // No dialog and no parent: the helper runs by itself and has no label to update.
        QPointer<KxQuillonUi_LoginAdvHelper> helper = new KxQuillonUi_LoginAdvHelper;
        helper->start();
        QTRY_VERIFY(helper.isNull());
        QCOMPARE(contents(folder() + "adv.png"), kNew);
        QVERIFY(!KxQuillonUi_Login::instance());
    }

    // A refresh asked for while another one runs is not lost: it waits for
    // the running one, then refreshes in turn.
    void refreshAskedDuringAnotherRunsAfterIt()
    {
        // The running refresh gets a sum it cannot use, slowly.
        KxSim_HttpReply slowBad;
        slowBad.body = md5(kNew) + "0";
        slowBad.chunkSize = 1;
        // 33 bytes, one every 50 ms, keep the first refresh busy for about 1.6 seconds.
        slowBad.chunkIntervalMs = 50;
        m_server->setReply(kMd5Path, slowBad);
        m_server->setReply(kPicturePath, 200, kNew);
        QPointer<KxQuillonUi_LoginAdvHelper> running = new KxQuillonUi_LoginAdvHelper;
        running->start();
        // The reply may change only after this request has arrived, or the first refresh could get
        // the good sum.
        QTRY_COMPARE(m_server->requestCount(kMd5Path), 1);

        // Meanwhile the server has the right sum, and a login dialog opens.
        m_server->setReply(kMd5Path, 200, md5(kNew));
        KxQuillonUi_Login dialog(0);
        QLabel* picture = child<QLabel>(&dialog, "lab_img");
        QPointer<KxQuillonUi_LoginAdvHelper> asked = qApp->findChild<KxQuillonUi_LoginAdvHelper*>();
        QVERIFY(asked);
        QVERIFY(asked != running);
        QTRY_VERIFY_WITH_TIMEOUT(running.isNull() && asked.isNull(), 30000);

        // The first sum belongs to the running refresh, which stops there; the second sum and the
        // picture belong to the one that waited.
        QCOMPARE(m_server->requests(), (QStringList{kMd5Path, kMd5Path, kPicturePath}));
        QCOMPARE(contents(folder() + "md5.txt"), md5(kNew));
        QCOMPARE(contents(folder() + "adv.png"), kNew);
        QCOMPARE(picture->styleSheet(), "border-image:url(" + folder() + "adv.png)");
    }

    void destroyingTheHelperEndsAHangingRequest()
    {
        KxSim_HttpReply hang;
        hang.hang = true;
        m_server->setReply(kMd5Path, hang);
        auto* helper = new KxQuillonUi_LoginAdvHelper;
        helper->start();
        // Deleting earlier could end the helper before it has sent anything, and the hanging case
        // would not be tested.
        QTRY_COMPARE(m_server->requestCount(kMd5Path), 1);
        delete helper; // returns once the stop flag has ended the request
        QCOMPARE(contents(folder() + "md5.txt"), QByteArray("(none)"));
    }

    // The application ends while a refresh it owns waits for the server: the
    // process ends too (the refresh is stopped while events still flow)
    // instead of waiting for ever.
    void applicationEndingDuringARefreshEnds()
    {
        KxSim_HttpReply hang;
        hang.hang = true;
        m_server->setReply(kMd5Path, hang);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starts this same program again; the two arguments make argc 3, which main() looks for.
        child.start(QCoreApplication::applicationFilePath(),
                    {kEndDuringRefresh, QString("127.0.0.1:%1").arg(m_server->port())});
        QVERIFY(child.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestCount(kMd5Path), 1, 20000);
        // End of input makes the child's getline() return, so it ends only after the server has
        // seen its request.
        child.closeWriteChannel();
        // Waits with events running, and the result is kept so that a hanging child can be killed
        // before QVERIFY leaves the test.
        const bool ended = QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY(ended);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // Handled before the test's own QApplication is created, since a process may have only one and
    // the child makes its own.
    if (argc == 3 && qstrcmp(argv[1], kEndDuringRefresh) == 0)
        return endDuringRefresh(argc, argv);
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestLoginAdv test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_loginadv.moc"
