// Calls held until a window has painted: they run in order right after the
// paint pass that shows the window, at once when nothing holds them, and after
// the fallback time when the window paints nothing.
#include <QPainter>
#include <QtTest>

#include "platform/KxPaintGate.h"

namespace {

// Notes in a shared log when it is painted.
class LoggingWindow : public QWidget
{
public:
    explicit LoggingWindow(QStringList* log) : m_log(log) { resize(200, 100); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::darkGray);
        m_log->append(QStringLiteral("paint"));
    }

private:
    QStringList* m_log;
};

// The log with repeated paints as one: a window may be painted more than once
// when it is shown.
QString steps(const QStringList& log)
{
    QStringList out;
    for (const QString& step : log)
        if (step != QLatin1String("paint") || out.isEmpty() || out.last() != step)
            out << step;
    return out.join(QLatin1Char(','));
}

} // namespace

class TestPaintGate : public QObject
{
    Q_OBJECT

private slots:
    // How the window fares while calls are held: shown (it paints), left
    // hidden (it never paints), deleted, or no window at all.
    void heldCallsRunAfterThePaint_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("expected");
        QTest::newRow("shown after the calls came") << "show"
                                                    << "paint,a,b,c";
        QTest::newRow("never painted: after the fallback time") << "hidden"
                                                                << "a,b,c";
        QTest::newRow("deleted while holding: after the fallback time") << "deleted"
                                                                        << "a,b,c";
        QTest::newRow("no window: nothing is held") << "none"
                                                    << "a,b,c";
    }
    void heldCallsRunAfterThePaint()
    {
        QFETCH(QString, window);
        QFETCH(QString, expected);
        QStringList log;
        auto* shown = new LoggingWindow(&log);
        KxPaintGate gate;
        gate.holdUntilPainted(window == "none" ? nullptr : shown, 50);
        QCOMPARE(gate.holding(), window != "none");
        for (const char* name : {"a", "b"})
            gate.run([&log, name] { log << QString::fromLatin1(name); });
        if (window == "show") {
            shown->show();
            QVERIFY(QTest::qWaitForWindowExposed(shown));
        } else if (window == "deleted") {
            delete shown;
            shown = nullptr;
        }
        gate.run([&log] { log << QStringLiteral("c"); });
        QTRY_COMPARE(steps(log), expected);
        QVERIFY(!gate.holding());
        // Open again: a call runs at once.
        gate.run([&log] { log << QStringLiteral("d"); });
        QCOMPARE(log.last(), QStringLiteral("d"));
        delete shown;
    }

    // A visible window holds calls until its next repaint, not for good.
    void visibleWindowHoldsUntilItsNextPaint()
    {
        QStringList log;
        LoggingWindow shown(&log);
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_VERIFY(log.contains(QStringLiteral("paint")));
        log.clear();
        KxPaintGate gate;
        gate.holdUntilPainted(&shown, 60000);
        gate.run([&log] { log << QStringLiteral("a"); });
        QCOMPARE(log, QStringList());
        shown.update();
        QTRY_COMPARE(steps(log), QStringLiteral("paint,a"));
    }

    // A held call that holds the gate again: the calls behind it wait for
    // the next paint with it.
    void callThatHoldsAgain()
    {
        QStringList log;
        LoggingWindow shown(&log);
        KxPaintGate gate;
        gate.holdUntilPainted(&shown, 60000);
        gate.run([&] {
            log << QStringLiteral("a");
            gate.holdUntilPainted(&shown, 60000);
        });
        gate.run([&log] { log << QStringLiteral("b"); });
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_COMPARE(steps(log), QStringLiteral("paint,a"));
        QVERIFY(gate.holding());
        shown.update();
        QTRY_COMPARE(steps(log), QStringLiteral("paint,a,paint,b"));
    }
};

QTEST_MAIN(TestPaintGate)
#include "tst_paintgate.moc"
