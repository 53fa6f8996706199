/*
 * Raises real signals in the test process and checks that they end QCoreApplication::exec() with
 * code 0. Handlers are installed and connected once in initTestCase(); each row then raises its
 * signal from a timer inside the loop, before the loop starts, or within a nested event loop,
 * which has to end as well.
 */
#include "platform/KxTerminationSignals.h"

#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <csignal>

// Each case runs the application's own loop, as main does: that loop also
// clears the quit state a caught signal leaves behind.
class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signalEndsTheProgram_data();
    void signalEndsTheProgram();
};

void TestTerminationSignals::initTestCase()
{
    // Must come before any raise(): the default action of SIGTERM, SIGINT and SIGHUP ends the
    // process, and the test with it.
    KxTerminationSignals::install();
    KxTerminationSignals::connectToApplication(QCoreApplication::instance());
}

void TestTerminationSignals::signalEndsTheProgram_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("when"); // running, before the loop, in a modal loop

    QTest::newRow("SIGTERM") << SIGTERM << "running";
    QTest::newRow("SIGINT") << SIGINT << "running";
    QTest::newRow("SIGHUP") << SIGHUP << "running";
    QTest::newRow("caught before the loop runs") << SIGTERM << "before";
    QTest::newRow("a modal dialog's loop ends too") << SIGTERM << "modal";
}

void TestTerminationSignals::signalEndsTheProgram()
{
    QFETCH(int, signal);
    QFETCH(QString, when);

    // If the signal is lost, this ends the loop after 5 seconds with code 1, so the comparison
    // fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    guard.start(5000);

    int modalResult = -2;
    QTimer start;
    start.setSingleShot(true);
    connect(&start, &QTimer::timeout, this, [&] {
        if (when == "modal") {
            QEventLoop modal;
            QTimer::singleShot(0, &modal, [signal] { std::raise(signal); });
            modalResult = modal.exec();
        } else if (when == "running") {
            std::raise(signal);
        }
    });
    start.start(0);
    if (when == "before")
        std::raise(signal);

    QCOMPARE(QCoreApplication::exec(), 0);
    if (when == "modal")
        QCOMPARE(modalResult, 0);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
