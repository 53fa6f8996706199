#include <QProcess>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void versionOption_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("lower") << QStringList{"--version"};
        QTest::newRow("capitals") << QStringList{"--VERSION"};
        QTest::newRow("mixed, after other args") << QStringList{"-x", "--Version"};
    }
    void versionOption()
    {
        QFETCH(QStringList, args);
        QProcess p;
        p.start(QUILLON_BIN, args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("00.00.00.31"));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
