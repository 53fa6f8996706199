/*
 * Tests the QProgressIndicator widget in three ways: by its reported settings, by the pixels it
 * paints and by its timer. For painting, render grabs the widget into an image without showing it,
 * and the tests read single pixels or count dark ones. For the animation, timersOf asks the event
 * dispatcher which timers the widget really holds, while timer events sent by hand turn it a known
 * number of steps. Each test builds its own spinner, so no state passes between them.
 */
#include <QAbstractEventDispatcher>
#include <QtTest>

#include "ui/QProgressIndicator.h"

namespace {
// The spinner painted black on white.
QImage render(QProgressIndicator& spinner)
{
    // These settings stay on the caller's spinner after the grab. The background has to be filled
    // with a known white, because the tests tell capsules from empty space by gray value alone.
    spinner.setColor(Qt::black);
    spinner.setAutoFillBackground(true);
    QPalette palette = spinner.palette();
    palette.setColor(QPalette::Window, Qt::white);
    spinner.setPalette(palette);
    return spinner.grab().toImage();
}

int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    return count;
}

QList<QAbstractEventDispatcher::TimerInfo> timersOf(QObject* object)
{
    return QAbstractEventDispatcher::instance()->registeredTimers(object);
}
} // namespace

class TestSpinner : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        QProgressIndicator spinner;
        QCOMPARE(spinner.delay(), 40);
        QCOMPARE(spinner.displayedWhenStopped(), false);
        QCOMPARE(spinner.color(), QColor(Qt::white));
        QCOMPARE(spinner.isRunning(), false);
        QCOMPARE(spinner.sizeHint(), QSize(50, 50));
        QCOMPARE(spinner.heightForWidth(37), 37);
        QCOMPARE(spinner.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(spinner.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(spinner.focusPolicy(), Qt::NoFocus);
        QCOMPARE(spinner.property("delay").toInt(), 40);
        // setProperty returns true only for a property declared in the meta-object, so this also
        // proves that color is declared and not merely added at run time.
        QVERIFY(spinner.setProperty("color", QColor(Qt::red)));
        QCOMPARE(spinner.color(), QColor(Qt::red));
    }

    void capsules_data()
    {
        // In the first row the capsule covers rows 8 to 17, so row 12 lies inside it and row 6
        // above it. In the second, half a turn moves the one-pixel column from x 9 to x 8, hence
        // the 8 in the opposite point.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("opaque");
        QTest::addColumn<QPoint>("empty");
        QTest::addColumn<QPoint>("opposite");
        // 50 x 50: the capsule at angle 0 is 3 x 10 at (-1, -16) from (24, 24).
        QTest::newRow("50 x 50, top capsule")
            << QSize(50, 50) << QPoint(24, 24 - 12) << QPoint(24, 24 - 18) << QPoint(24, 24 + 12);
        // 20 x 100 draws as 20 x 20 centred at (9, 49): a 1 x 3 capsule at (0, -6).
        QTest::newRow("narrow uses its width")
            << QSize(20, 100) << QPoint(9, 49 - 5) << QPoint(9, 49 - 12) << QPoint(8, 49 + 5);
    }
    void capsules()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, opaque);
        QFETCH(QPoint, empty);
        QFETCH(QPoint, opposite);
        QProgressIndicator spinner;
        spinner.resize(size);
        spinner.setDisplayedWhenStopped(true);
        const QImage image = render(spinner);
        QCOMPARE(qGray(image.pixel(opaque)), 0);
        QCOMPARE(qGray(image.pixel(empty)), 255);
        // the capsule opposite is drawn half transparent
        const int gray = qGray(image.pixel(opposite));
        // Black at half opacity over white gives about 127; the wide range leaves room for
        // rounding and edge smoothing.
        QVERIFY2(gray > 90 && gray < 170, qPrintable(QString::number(gray)));
    }

    void stoppedDrawsNothingUnlessAsked()
    {
        QProgressIndicator spinner;
        spinner.resize(50, 50);
        QCOMPARE(darkPixels(render(spinner)), 0);
        spinner.setDisplayedWhenStopped(true);
        QVERIFY(darkPixels(render(spinner)) > 0);
        spinner.setDisplayedWhenStopped(false);
        QCOMPARE(darkPixels(render(spinner)), 0);
        spinner.start();
        QVERIFY(darkPixels(render(spinner)) > 0);
    }

    void timer()
    {
        QProgressIndicator spinner;
        spinner.start();
        const int id = spinner.timerId();
        spinner.start();
        QCOMPARE(spinner.timerId(), id);
        QCOMPARE(timersOf(&spinner).size(), 1);
        QCOMPARE(timersOf(&spinner).first().interval, 40);

        // Changing the delay of a running spinner must replace its timer, not add a second one. On
        // a stopped spinner, as below, the value is only kept.
        spinner.setDelay(100);
        QCOMPARE(timersOf(&spinner).size(), 1);
        QCOMPARE(timersOf(&spinner).first().interval, 100);

        spinner.stop();
        QVERIFY(!spinner.isRunning());
        QVERIFY(timersOf(&spinner).isEmpty());
        spinner.setDelay(70);
        QVERIFY(timersOf(&spinner).isEmpty());
        QCOMPARE(spinner.delay(), 70);
    }

    void angle()
    {
        QProgressIndicator spinner;
        spinner.start();
        // sendEvent delivers at once without running the event loop, so the real timer cannot add
        // a step. Thirteen steps of 30 degrees make 390, which wraps to 30.
        for (int i = 0; i < 13; ++i) {
            QTimerEvent tick(spinner.timerId());
            QCoreApplication::sendEvent(&spinner, &tick);
        }
        QCOMPARE(spinner.angle(), 30);
        // another timer running on the widget does not turn it
        QTimerEvent foreign(spinner.timerId() + 1000);
        QCoreApplication::sendEvent(&spinner, &foreign);
        QCOMPARE(spinner.angle(), 30);
        spinner.stop();
        QCOMPARE(spinner.angle(), 30);
        spinner.start();
        QCOMPARE(spinner.angle(), 0);
        // Only here does the event loop run, so this turn comes from the real timer.
        QTRY_VERIFY(spinner.angle() > 0);
    }
};

QTEST_MAIN(TestSpinner)
#include "tst_spinner.moc"
