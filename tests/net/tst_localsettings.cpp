/*
 * Checks how server addresses and ports are chosen: a usable value in "kxsettings.ini" wins,
 * otherwise the build setting or the caller's fallback applies. init() and cleanup() run around
 * every test and data row, so each one starts in an empty temporary directory. writeFile() creates
 * the file there and the functions under test find it through the current directory, which is
 * therefore shared state and has to be set before the first read.
 */
#include "net/KxLocalSettings.h"
#include "platform/KxBuildSettings.h"

#include <QtTest>

// Every case writes "kxsettings.ini" into a fresh working directory.
class tst_LocalSettings : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void missingFile();
    void readsRawValues();
    void logins_data();
    void logins();
    void builtInServerFromBuildSettings_data();
    void builtInServerFromBuildSettings();
    void dataServers_data();
    void dataServers();
    void fileChangeCountsAtNextRead();

private:
    void writeFile(const QByteArray& text);
    // Owned from init() to cleanup(), null in between.
    QTemporaryDir* m_dir = nullptr;
    QString m_oldDir;
};

void tst_LocalSettings::init()
{
    m_oldDir = QDir::currentPath();
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_LocalSettings::cleanup()
{
    // An override left behind would turn the default port 9991 into 9000 for the tests that
    // follow.
    KxBuildSettings::clearOverrides();
    // Leaves the directory before deleting it, because Windows does not remove a directory that is
    // some process's current one.
    QDir::setCurrent(m_oldDir);
    delete m_dir;
    m_dir = nullptr;
}

void tst_LocalSettings::writeFile(const QByteArray& text)
{
    // The relative name lands in the temporary directory. The destructor closes the file on
    // return, so the bytes are written out before anything reads them.
    QFile file("kxsettings.ini");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

void tst_LocalSettings::missingFile()
{
    // Without a file even the given default is dropped and the result is invalid. Once a file
    // exists, an absent key yields the default, as readsRawValues() shows.
    QVERIFY(!readLocalSetting("login/ip", "given default").isValid());
    QVERIFY(!readLocalSetting("login/port", 0).isValid());
    QCOMPARE(localLoginHost(), KxBuildSettings::loginHost());
    QCOMPARE(localLoginPort(), quint16(9991));
    QCOMPARE(localSettingHost("price/ip", "10.0.0.3"), QString("10.0.0.3"));
    QCOMPARE(localSettingPort("graph/port", 9992), quint16(9992));
}

void tst_LocalSettings::readsRawValues()
{
    writeFile("[login]\nip = 127.0.0.1\n");
    QCOMPARE(readLocalSetting("login/ip", QVariant()).toString(), QString("127.0.0.1"));
    QCOMPARE(readLocalSetting("login/port", 5).toInt(), 5); // absent key: the default
    QVERIFY(!readLocalSetting("login/port", QVariant()).isValid());
}

void tst_LocalSettings::logins_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Taken from the build settings rather than spelled out, so the rows hold for whatever host
    // the build names.
    const QString builtIn = KxBuildSettings::loginHost();
    QTest::newRow("only the port") << QByteArray("[login]\nport = 9992\n") << builtIn << 9992;
    QTest::newRow("address and port")
        << QByteArray("[login]\nip=127.0.0.1\nport=12345\n") << "127.0.0.1" << 12345;
    QTest::newRow("empty address") << QByteArray("[login]\nip=\nport=9992\n") << builtIn << 9992;
    QTest::newRow("port 0 is not set") << QByteArray("[login]\nport=0\n") << builtIn << 9991;
    // Only the low 16 bits count: 65536 becomes 0, and 0 means not set, hence 9991.
    QTest::newRow("port 65536 is 0") << QByteArray("[login]\nport=65536\n") << builtIn << 9991;
    // 70000 - 65536 = 4464, which is not 0 and is therefore used.
    QTest::newRow("port 70000 keeps low bits") << QByteArray("[login]\nport=70000\n") << builtIn << 4464;
    QTest::newRow("port not a number") << QByteArray("[login]\nport=abc\n") << builtIn << 9991;
    QTest::newRow("other sections only") << QByteArray("[price]\nip=1.2.3.4\nport=1\n") << builtIn << 9991;
    QTest::newRow("empty file") << QByteArray() << builtIn << 9991;
    QTest::newRow("malformed lines ignored")
        << QByteArray("[login\nnonsense\n[login]\nport=9995\n") << builtIn << 9995;
    // A local address is not split at the colon: the whole text is the host and the port stays at
    // its default.
    QTest::newRow("host with port text") << QByteArray("[login]\nip=127.0.0.1:9\n") << "127.0.0.1:9" << 9991;
}

void tst_LocalSettings::logins()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QFETCH(int, port);
    writeFile(file);
    QCOMPARE(localLoginHost(), host);
    QCOMPARE(int(localLoginPort()), port);
}

void tst_LocalSettings::builtInServerFromBuildSettings_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("nothing local: the build's host and port") << QByteArray() << "login.example" << 9000;
    QTest::newRow("local port wins") << QByteArray("[login]\nport=9992\n") << "login.example" << 9992;
    // Host and port are chosen separately, so a local address can end up with the build's port.
    QTest::newRow("local address wins, the build's port stays")
        << QByteArray("[login]\nip=127.0.0.1\n") << "127.0.0.1" << 9000;
}

void tst_LocalSettings::builtInServerFromBuildSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, host);
    QFETCH(int, port);
    // Unlike the local address, this single text is split at the colon into host and port.
    KxBuildSettings::setOverride(KxBuildSettings::kLoginHost, "login.example:9000");
    writeFile(file);
    QCOMPARE(localLoginHost(), host);
    QCOMPARE(int(localLoginPort()), port);
}

void tst_LocalSettings::dataServers_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("priceHost");
    QTest::addColumn<int>("pricePort");
    QTest::addColumn<QString>("graphHost");
    QTest::addColumn<int>("graphPort");

    // The file exists but has only a login section, which must not influence the price and graph
    // servers.
    QTest::newRow("result's servers when unset")
        << QByteArray("[login]\nport=1\n") << "10.0.0.3" << 9993 << "10.0.0.2" << 9992;
    QTest::newRow("overridden") << QByteArray(
                                       "[price]\nip=127.0.0.1\nport=7001\n[graph]\nip=127.0.0.2\nport=7002\n")
                                << "127.0.0.1" << 7001 << "127.0.0.2" << 7002;
    QTest::newRow("port 0 keeps the result's")
        << QByteArray("[price]\nport=0\n[graph]\nport=0\n") << "10.0.0.3" << 9993 << "10.0.0.2" << 9992;
}

void tst_LocalSettings::dataServers()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, priceHost);
    QFETCH(int, pricePort);
    QFETCH(QString, graphHost);
    QFETCH(int, graphPort);
    writeFile(file);
    QCOMPARE(localSettingHost("price/ip", "10.0.0.3"), priceHost);
    QCOMPARE(int(localSettingPort("price/port", 9993)), pricePort);
    QCOMPARE(localSettingHost("graph/ip", "10.0.0.2"), graphHost);
    QCOMPARE(int(localSettingPort("graph/port", 9992)), graphPort);
}

void tst_LocalSettings::fileChangeCountsAtNextRead()
{
    writeFile("[login]\nport=9992\n");
    {
        // A real edit comes later than the first read; make it look so.
        QFile file("kxsettings.ini");
        // ReadWrite keeps the contents, and setFileTime() needs an open file. The end of the block
        // closes it before the first read.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    QCOMPARE(localLoginPort(), quint16(9992));
    // The new text is as long as the old, so size cannot reveal the edit; the modification time,
    // moved back a minute above, can.
    writeFile("[login]\nport=9993\n");
    QCOMPARE(localLoginPort(), quint16(9993));
    QVERIFY(QFile::remove("kxsettings.ini"));
    // With the file gone the built-in port returns, not the last one read.
    QCOMPARE(localLoginPort(), quint16(9991));
}

QTEST_GUILESS_MAIN(tst_LocalSettings)
#include "tst_localsettings.moc"
