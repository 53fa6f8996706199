#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include "platform/KxText.h"
#include "tests/support/ProgramFixture.h"

// The program is started as a process: its command line, its output streams,
// its exit code, what it leaves on disk and what it shows are what this
// tests. Every run is sealed by the program fixture.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scripts;
    ProgramFixture m_fixture{QStringLiteral("startup")};

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        // The login dialog asked the fixture's server for its picture.
        bool advertisementAsked = false;
    };

    // endAtLogin: the start-up login dialog waits for the user; once it is
    // up (it asked the local server for its picture) the program is ended as
    // a session end would, which closes the dialog like a cancelled login.
    Run run(const QStringList& args, bool endAtLogin = false)
    {
        Run r;
        const int asked = m_fixture.advertisementRequests();
        ProgramRun p;
        p.start(QUILLON_BIN, args, m_fixture.environment());
        bool ended = false;
        if (endAtLogin) {
            r.advertisementAsked = QTest::qWaitFor(
                [&] { return m_fixture.advertisementRequests() > asked || !p.isRunning(); }, 120000);
            r.advertisementAsked = r.advertisementAsked && m_fixture.advertisementRequests() > asked;
            ended = p.terminate();
        } else {
            ended = p.waitForEnd();
        }
        if (!ended)
            return r;
        r.exitCode = p.exitCode();
        r.out = p.out();
        r.err = p.err();
        return r;
    }

    QString dirBase() const { return ProgramFixture::dirBase(m_fixture.dataHome()); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fixture.isValid());
        // Each start file writes its name; one file fails to load, one raises.
        writeFile(m_scripts.filePath("init0/b.lua"), "io.write('b ')\n");
        writeFile(m_scripts.filePath("init0/A.lua"), "io.write('A ')\n");
        writeFile(m_scripts.filePath("init0/c.txt"), "not a chunk\n");
        writeFile(m_scripts.filePath("init1/x.lua"), "error({})\n");
        writeFile(m_scripts.filePath("init1/y.lua"), "io.write('y ')\n");
        writeFile(m_scripts.filePath("init2/z.lua"), "io.write('z') io.flush()\n");
    }

    void init() { QDir(dirBase()).removeRecursively(); }

    void versionOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("lower") << QStringList{"--version"};
        QTest::newRow("capitals") << QStringList{"--VERSION"};
        QTest::newRow("mixed, after other args") << QStringList{"-x", "--Version"};
        QTest::newRow("before a scripts folder") << QStringList{"--version", "--script=" + m_scripts.path()};
    }
    void versionOption()
    {
        QFETCH(QStringList, args);
        const Run r = run(args);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("00.00.00.31"));
        // No script ran, the per-user folder was not touched.
        QCOMPARE(r.err, QByteArray());
        QVERIFY(!QDir(dirBase()).exists());
    }

    // Start scripts in folder order, files by name ignoring case; failures
    // reported on stderr and skipped. Without a login the program ends with 0
    // after the full teardown (a leak or use-after-free fails the sanitizer
    // build here through the exit code).
    void normalStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("scripts folder") << QStringList{"--script=" + m_scripts.path()};
        QTest::newRow("--version=1 is not the option")
            << QStringList{"--version=1", "--script=" + m_scripts.path()};
    }
    void normalStart()
    {
        QFETCH(QStringList, args);
        const Run r = run(args, true);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("A b y z"));
        QVERIFY2(r.err.contains("c.txt:1:"), r.err.constData());
        QVERIFY2(r.err.contains("(error object is a table value)\n"), r.err.constData());
        QVERIFY2(!r.err.contains("Sanitizer"), r.err.constData());
        QVERIFY(QDir(dirBase()).exists());
        QVERIFY(r.advertisementAsked);
    }

    // Compiled into every program from the system's Qt translations.
    void chineseTranslationIsAResource()
    {
        QTranslator translator;
        QVERIFY(translator.load(":/res/qt_zh_CN"));
        QVERIFY(!translator.isEmpty());
    }

    void applicationIconIsAResource() { QVERIFY(!QImage(":/selfconf/logo_1.ico").isNull()); }

    void missingScriptsFolder()
    {
        const Run r = run({"--script=" + m_scripts.path() + "/nowhere"}, true);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(!r.err.contains("Sanitizer"), r.err.constData());
        QVERIFY(r.advertisementAsked);
    }

    // The update descriptor kept from an earlier run decides, before the
    // login, between the mandatory update, the head's update button and a
    // later check. Driven through the watched program like a user would.
    void updateBranches_data()
    {
        QTest::addColumn<QString>("descriptor");
        QTest::addColumn<QByteArray>("firstSeen");
        QTest::newRow("below the minimum: the mandatory dialog, the end once it is closed")
            << "[update]\nversion=33\nminversion=32\n"
            << QByteArray("update-dialog page=0");
        QTest::newRow("a newer version: the update button") << "[update]\nversion=32\nminversion=31\n"
                                                            << QByteArray("login-dialog update-button=shown");
        QTest::newRow("our own version: neither") << "[update]\nversion=31\nminversion=0\n"
                                                  << QByteArray("login-dialog update-button=hidden");
    }
    void updateBranches()
    {
        QFETCH(QString, descriptor);
        QFETCH(QByteArray, firstSeen);
        writeFile(dirBase() + "update_temp/settings.ini", KxText::toGbk(descriptor));
        const bool mandatory = firstSeen.startsWith("update-dialog");

        const int asked = m_fixture.advertisementRequests();
        ProgramRun p;
        p.start(QUILLON_WATCHED_BIN, {"--script=" + m_scripts.path() + "/nowhere"}, m_fixture.environment());
        QVERIFY2(p.waitForWatched(firstSeen), p.out().constData());
        QCOMPARE(p.watched().first(), firstSeen);
        if (mandatory) {
            p.send("cancel-update");
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_fixture.advertisementRequests() > asked, 60000);
            p.send("close-login");
        }
        // Ends by itself, with status 0, and never showed the main window.
        QVERIFY2(p.waitForEnd(), p.err().constData());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(!p.err().contains("Sanitizer"), p.err().constData());
        const QList<QByteArray> seen = p.watched();
        QVERIFY2(!seen.contains("main-window shown"), p.out().constData());
        QCOMPARE(seen.count("update-dialog page=0"), mandatory ? 1 : 0);
        // The start-up check never runs the update dialog in its user form.
        for (const QByteArray& line : seen)
            QVERIFY2(!line.startsWith("update-dialog") || line == "update-dialog page=0", line.constData());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
