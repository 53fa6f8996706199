#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The program is started as a process: its command line, its output streams,
// its exit code and what it leaves on disk are what this tests.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir m_scripts;
    QTemporaryDir m_data;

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
    };

    // endAtLogin: the start-up login dialog waits for the user; once the
    // program is up (its per-user folder exists) it is ended as a session
    // end would, which closes the dialog like a cancelled login.
    Run run(const QStringList& args, bool endAtLogin = false)
    {
        Run r;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_data.path());
        env.insert("QT_LOGGING_RULES", "*.debug=false");
        p.setProcessEnvironment(env);
        p.start(QUILLON_BIN, args);
        if (endAtLogin) {
            if (!p.waitForStarted(60000))
                return r;
            QDeadlineTimer deadline(60000);
            while (!QDir(dirBase()).exists() && !deadline.hasExpired() && p.state() == QProcess::Running)
                QTest::qWait(10);
            p.terminate();
        }
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    QString dirBase() const { return m_data.path() + "/Quillon/tessary"; }

private slots:
    void initTestCase()
    {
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
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
