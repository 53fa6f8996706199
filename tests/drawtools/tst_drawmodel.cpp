// The drawing elements without a window or a script: geometry, numbering,
// anchors, the line tools' hits and painting, and the tool machine's states.

#include "DrawModelFixture.h"
#include "drawtools/model/DrawingGeometry.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine2.h"
#include "drawtools/model/KxQuillonLua_Node.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace DrawingGeometry;

namespace {
QImage blankImage()
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

bool lit(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != QColor(Qt::black);
}
} // namespace

class TestDrawModel : public QObject
{
    Q_OBJECT

private slots:
    void distanceIsTruncatedWholePixels_data()
    {
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("3-4-5 triangle") << QPoint(0, 0) << QPoint(3, 4) << 5.0;
        QTest::newRow("diagonal 1.414 truncates to 1") << QPoint(0, 0) << QPoint(1, 1) << 1.0;
        QTest::newRow("same point") << QPoint(7, 7) << QPoint(7, 7) << 0.0;
        QTest::newRow("far apart does not overflow") << QPoint(-60000, 0) << QPoint(60100, 0) << 120100.0;
    }
    void distanceIsTruncatedWholePixels()
    {
        QFETCH(QPoint, a);
        QFETCH(QPoint, b);
        QFETCH(double, expected);
        QCOMPARE(distance(a, b), expected);
    }

    void distanceToSegmentIsExact_data()
    {
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<QPoint>("p");
        QTest::addColumn<double>("expected");
        QTest::newRow("point on a short diagonal is 0, not NaN")
            << QPoint(0, 0) << QPoint(3, 3) << QPoint(1, 1) << 0.0;
        QTest::newRow("point on a long segment")
            << QPoint(0, 0) << QPoint(300, 150) << QPoint(100, 50) << 0.0;
        QTest::newRow("beyond an end is the distance to that end")
            << QPoint(0, 0) << QPoint(100, 0) << QPoint(103, 4) << 5.0;
        QTest::newRow("before the start") << QPoint(10, 10) << QPoint(100, 10) << QPoint(4, 18) << 10.0;
        QTest::newRow("3 px beside the middle of a long segment")
            << QPoint(0, 0) << QPoint(400, 0) << QPoint(200, 3) << 3.0;
        QTest::newRow("20 px beside a 400 px vertical stays 20")
            << QPoint(50, 0) << QPoint(50, 400) << QPoint(70, 200) << 20.0;
        QTest::newRow("both ends at one point") << QPoint(5, 5) << QPoint(5, 5) << QPoint(8, 9) << 5.0;
        QTest::newRow("off a shallow line, truncated")
            << QPoint(0, 0) << QPoint(200, 1) << QPoint(100, 8) << 7.0;
    }
    void distanceToSegmentIsExact()
    {
        QFETCH(QPoint, a);
        QFETCH(QPoint, b);
        QFETCH(QPoint, p);
        QFETCH(double, expected);
        const double d = distanceToSegment(a, b, p);
        QVERIFY(!std::isnan(d));
        QCOMPARE(d, expected);
    }

    void angleInDegreesWithYDown_data()
    {
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("up right") << QPoint(10, -10) << 45.0;
        QTest::newRow("left") << QPoint(-10, 0) << 180.0;
        QTest::newRow("down") << QPoint(0, 10) << 270.0;
        QTest::newRow("up") << QPoint(0, -10) << 90.0;
        QTest::newRow("down right") << QPoint(10, 10) << -45.0;
        QTest::newRow("shallow, no integer division") << QPoint(3, -1) << 18.434948822922;
        QTest::newRow("down left") << QPoint(-10, 10) << 225.0;
    }
    void angleInDegreesWithYDown()
    {
        QFETCH(QPoint, b);
        QFETCH(double, expected);
        QVERIFY(std::fabs(angle(QPoint(0, 0), b) - expected) < 1e-9);
    }

    void extendToEdgesFollowsTheDirection_data()
    {
        QTest::addColumn<QRect>("plot");
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<QPoint>("beyondA");
        QTest::addColumn<QPoint>("beyondB");
        const QRect offset(QPoint(50, 20), QPoint(249, 119));
        QTest::newRow("horizontal rightwards in an offset plot")
            << offset << QPoint(100, 60) << QPoint(120, 60) << QPoint(50, 60) << QPoint(250, 60);
        QTest::newRow("horizontal leftwards")
            << offset << QPoint(120, 60) << QPoint(100, 60) << QPoint(250, 60) << QPoint(50, 60);
        QTest::newRow("vertical downwards")
            << offset << QPoint(100, 40) << QPoint(100, 80) << QPoint(100, 20) << QPoint(100, 120);
        QTest::newRow("vertical upwards runs up")
            << offset << QPoint(100, 80) << QPoint(100, 40) << QPoint(100, 120) << QPoint(100, 20);
        QTest::newRow("both at one point counts as vertical")
            << offset << QPoint(100, 80) << QPoint(100, 80) << QPoint(100, 20) << QPoint(100, 120);
        const QRect plot(0, 0, 400, 300);
        QTest::newRow("steep line crosses the top row and the row below the plot")
            << plot << QPoint(100, 100) << QPoint(105, 80) << QPoint(50, 300) << QPoint(125, 0);
        QTest::newRow("diagonal leaves through a side and the top")
            << plot << QPoint(100, 100) << QPoint(110, 90) << QPoint(0, 200) << QPoint(200, 0);
        QTest::newRow("diagonal the other way")
            << plot << QPoint(110, 90) << QPoint(100, 100) << QPoint(200, 0) << QPoint(0, 200);
        QTest::newRow("shallow line is clipped to the column right of the plot")
            << plot << QPoint(100, 300) << QPoint(180, 290) << QPoint(100, 300) << QPoint(400, 262);
        QTest::newRow("line that misses the plot keeps its anchors")
            << plot << QPoint(-100, -10) << QPoint(-50, -20) << QPoint(-100, -10) << QPoint(-50, -20);
    }
    void extendToEdgesFollowsTheDirection()
    {
        QFETCH(QRect, plot);
        QFETCH(QPoint, a);
        QFETCH(QPoint, b);
        QFETCH(QPoint, beyondA);
        QFETCH(QPoint, beyondB);
        QPoint gotA, gotB;
        extendToEdges(plot, a, b, gotA, gotB);
        QCOMPARE(gotA, beyondA);
        QCOMPARE(gotB, beyondB);
    }

    void clampingKeepsIntsDefined_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("asInt");
        QTest::newRow("NaN") << std::nan("") << 0;
        QTest::newRow("huge") << 1e300 << INT_MAX;
        QTest::newRow("minus huge") << -1e300 << INT_MIN;
        QTest::newRow("truncates towards zero") << -2.9 << -2;
    }
    void clampingKeepsIntsDefined()
    {
        QFETCH(double, value);
        QFETCH(int, asInt);
        QCOMPARE(clampToInt(value), asInt);
    }

    void elementsNumberFromTheirClassCounter()
    {
        LinearChartMachine chart;
        KxQuillonLua_AnalysisAlgorithmsLine segment(QPoint(0, 0));
        const int segmentId = segment.properties()->id;
        QCOMPARE(segment.counter(), segmentId + 1);
        QCOMPARE(segment.toolTip(), QString::fromUtf8("线段%1").arg(segmentId));

        KxQuillonLua_AnalysisAlgorithmsLine2 line(QPoint(0, 0));
        QCOMPARE(line.properties()->id, segmentId + 1);
        QCOMPARE(line.counter(), segment.counter());

        // The name is stored on first use and no longer follows the number.
        const QString shown = line.toolTip();
        line.properties()->id = 7;
        QCOMPARE(line.toolTip(), shown);
        KxQuillonLua_AnalysisAlgorithmsLine2 seventh(QPoint(0, 0));
        seventh.properties()->id = 7;
        QCOMPARE(seventh.toolTip(), QString::fromUtf8("直线7"));

        // A node takes numbers of its own; a figure takes one per anchor.
        KxQuillonLua_Node node(QPoint(0, 0));
        const int nodes = node.counter();
        KxQuillonLua_AnalysisAlgorithmsLine another(QPoint(0, 0));
        QCOMPARE(node.counter(), nodes + 2);

        // A named element keeps its name.
        another.properties()->name = "mine";
        QCOMPARE(another.toolTip(), QString("mine"));
    }

    void recordCopiesAllButTheClassFields()
    {
        AlgorithmProperties a;
        a.baseName = "A";
        a.type = 3;
        a.name = "n";
        a.id = 9;
        a.price = 1.5;
        AlgorithmProperties b;
        b.baseName = "B";
        b.type = 4;
        b = a;
        QCOMPARE(b.baseName, QString("B"));
        QCOMPARE(b.type, 4);
        QCOMPARE(b.name, QString("n"));
        QCOMPARE(b.id, 9);
        QCOMPARE(b.price, 1.5);
        QCOMPARE(AlgorithmProperties().pen.width(), 0);
        QCOMPARE(AlgorithmProperties().pen.color(), QColor(Qt::red));
        QCOMPARE(AlgorithmProperties().brush.color(), QColor(Qt::white));
    }

    void nodeConvertsThroughTheChart_data()
    {
        QTest::addColumn<double>("pricePerPix");
        QTest::addColumn<bool>("grabbed");
        QTest::addColumn<QPoint>("pixelAfter");
        QTest::addColumn<int>("timeAfter");
        QTest::addColumn<double>("priceAfter");
        // Starts at pixel (10, 20), time 600, price 280 on a scale of 1 per row.
        QTest::newRow("grabbed node moves and takes time and price at once")
            << 1.0 << true << QPoint(15, 30) << 900 << 270.0;
        QTest::newRow("node that is not grabbed stays") << 1.0 << false << QPoint(10, 20) << 600 << 280.0;
    }
    void nodeConvertsThroughTheChart()
    {
        QFETCH(double, pricePerPix);
        QFETCH(bool, grabbed);
        QFETCH(QPoint, pixelAfter);
        QFETCH(int, timeAfter);
        QFETCH(double, priceAfter);
        LinearChartMachine chart;
        chart.pricePerPix = pricePerPix;
        KxQuillonLua_Node node(QPoint(10, 20));
        node.setPool(&chart);
        node.pixelToValue();
        QCOMPARE(node.properties()->time, 600);
        QCOMPARE(node.properties()->price, 280.0);
        node.setGrabbed(grabbed);
        node.moveBy(QPoint(5, 10));
        QCOMPARE(node.pixel(), pixelAfter);
        QCOMPARE(node.properties()->time, timeAfter);
        QCOMPARE(node.properties()->price, priceAfter);
    }

    void nodeKeepsItsRowWithoutAPriceScale()
    {
        LinearChartMachine chart;
        KxQuillonLua_Node node(QPoint(10, 20));
        node.setPool(&chart);
        node.properties()->time = 1200;
        node.properties()->price = 5;
        chart.pricePerPix = 0;
        node.valueToPixel();
        QCOMPARE(node.pixel(), QPoint(20, 20));
        // A far price lands on a clamped row instead of an undefined int.
        chart.pricePerPix = 1e-300;
        node.properties()->price = -1e300;
        node.valueToPixel();
        QVERIFY(node.pixel().y() > 1000000);
    }

    void nodeWithoutPoolConvertsNothing()
    {
        KxQuillonLua_Node node(QPoint(10, 20));
        node.properties()->time = 77;
        node.pixelToValue();
        node.valueToPixel();
        QCOMPARE(node.properties()->time, 77);
        QCOMPARE(node.pixel(), QPoint(10, 20));
        QCOMPARE(node.plotRect(), QRect());
    }

    void lineHitGrabsTheRightAnchors_data()
    {
        QTest::addColumn<QPoint>("start");
        QTest::addColumn<QPoint>("end");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<double>("dist");
        QTest::addColumn<QString>("grabbed"); // s: start, e: end
        QTest::newRow("5 px from the second anchor grabs it alone")
            << QPoint(0, 0) << QPoint(100, 0) << QPoint(103, 4) << 0.0 << "e";
        QTest::newRow("6 px from the second anchor misses")
            << QPoint(0, 100) << QPoint(100, 100) << QPoint(106, 100) << 6.0 << "";
        QTest::newRow("first anchor alone when apart")
            << QPoint(0, 0) << QPoint(100, 0) << QPoint(-3, 4) << 0.0 << "s";
        QTest::newRow("3 px beside the middle grabs both")
            << QPoint(0, 0) << QPoint(400, 0) << QPoint(200, 3) << 3.0 << "se";
        QTest::newRow("anchors together: the second wins")
            << QPoint(50, 50) << QPoint(53, 50) << QPoint(49, 50) << 0.0 << "e";
        QTest::newRow("anchors together: first never alone")
            << QPoint(50, 50) << QPoint(54, 50) << QPoint(47, 52) << 3.0 << "se";
        QTest::newRow("a continuation does not count")
            << QPoint(0, 0) << QPoint(100, 0) << QPoint(150, 0) << 50.0 << "";
    }
    void lineHitGrabsTheRightAnchors()
    {
        QFETCH(QPoint, start);
        QFETCH(QPoint, end);
        QFETCH(QPoint, probe);
        QFETCH(double, dist);
        QFETCH(QString, grabbed);
        KxQuillonLua_AnalysisAlgorithmsLine2 line(end);
        line.startNode()->setGrabbed(true);
        line.startNode()->moveBy(start - end);
        double got = -1;
        QVERIFY(line.hitTest(probe, &got));
        QCOMPARE(got, dist);
        QString marks;
        if (line.startNode()->isGrabbed())
            marks += 's';
        if (line.endNode()->isGrabbed())
            marks += 'e';
        QCOMPARE(marks, grabbed);
    }

    void machineCreatesSelectsMovesAndDeletes_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("results");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("elements");
        QTest::newRow("arm, press, drag, release makes one selected segment")
            << "arm 0; press 100,100; move 150,120; release 150,120"
            << "- 1 1 1" << int(PoolMode::Idle) << "150,120-100,100 S";
        QTest::newRow("the tool disarms after one element")
            << "arm 0; press 100,100; move 150,120; release 150,120; press 10,10; release 10,10"
            << "- 1 1 1 0 0" << int(PoolMode::Pressed) << "150,120-100,100 S";
        QTest::newRow("a click without moving stays selected")
            << "arm 0; press 100,100; release 100,100; click 100,100"
            << "- 1 1 1 1" << int(PoolMode::Idle) << "100,100-100,100 S";
        QTest::newRow("click on empty area deselects, then the release and move answer false")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; move 20,250"
            << "- 1 1 1 0 0 0" << int(PoolMode::Pressed) << "200,100-100,100";
        QTest::newRow("a click on an unselected segment selects it")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; click 150,102"
            << "- 1 1 1 0 0 0 1" << int(PoolMode::Idle) << "200,100-100,100 S";
        QTest::newRow("a click on a selected segment deselects it")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 150,102"
            << "- 1 1 1 1 1" << int(PoolMode::Idle) << "200,100-100,100";
        QTest::newRow("dragging the middle moves the whole segment")
            << "arm 0; press 100,100; move 200,100; release 200,100; press 150,101; move 160,111; release "
               "160,111"
            << "- 1 1 1 1 1 1" << int(PoolMode::Idle) << "210,110-110,110 S";
        QTest::newRow("dragging the second anchor moves it alone")
            << "arm 0; press 100,100; move 200,100; release 200,100; press 101,101; move 101,151; release "
               "101,151"
            << "- 1 1 1 1 1 1" << int(PoolMode::Idle) << "200,100-100,150 S";
        QTest::newRow("an unselected segment cannot be pressed")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; press 150,100; move "
               "150,150"
            << "- 1 1 1 0 0 0 0" << int(PoolMode::Pressed) << "200,100-100,100";
        QTest::newRow("a press without shift deselects the others")
            << "arm 0; press! 10,10; move 50,10; release 50,10; arm 1; press! 10,100; move 50,100; release "
               "50,100"
            << "- 1 1 1 - 1 1 1" << int(PoolMode::Idle) << "50,10-10,10 | 50,100-10,100 S";
        QTest::newRow("a press with shift keeps them")
            << "arm 0; press 10,10; move 50,10; release 50,10; arm 1; press 10,100; move 50,100; release "
               "50,100"
            << "- 1 1 1 - 1 1 1" << int(PoolMode::Idle) << "50,10-10,10 S | 50,100-10,100 S";
        QTest::newRow("deleting while dragging leaves the release nothing")
            << "arm 0; press 100,100; move 200,100; delete; release 200,100"
            << "- 1 1 1 0" << int(PoolMode::Dragging) << "";
        QTest::newRow("a negative type creates nothing and the release clicks")
            << "arm -1; press 10,10; release 10,10"
            << "- 1 0" << int(PoolMode::Pressed) << "";
        QTest::newRow("a type above 12 does not arm") << "arm 13; press 10,10"
                                                      << "- 0" << int(PoolMode::Pressed) << "";
        QTest::newRow("equal distances: the earlier segment is dragged")
            << "arm 0; press 100,100; move 200,100; release 200,100; arm 0; press 100,108; move 200,108;"
               " release 200,108; press 150,104; move 150,124; release 150,124"
            << "- 1 1 1 - 1 1 1 1 1 1" << int(PoolMode::Idle) << "200,120-100,120 S | 200,108-100,108 S";
    }
    void machineCreatesSelectsMovesAndDeletes()
    {
        QFETCH(QString, events);
        QFETCH(QString, results);
        QFETCH(int, mode);
        QFETCH(QString, elements);
        LinearChartMachine chart;
        QCOMPARE(chart.run(events), results);
        QCOMPARE(int(chart.mode()), mode);
        QCOMPARE(chart.describe(), elements);
    }

    void releaseComputesValuesOnceTheDragEnds()
    {
        LinearChartMachine chart;
        chart.run("arm 0; press 100,100; move 150,120");
        const AlgorithmProperties* start = chart.line(0)->startNode()->properties();
        // Each move step converts the moved anchor at once.
        QCOMPARE(start->time, 150 * 60);
        QCOMPARE(start->price, 300.0 - 120);
        chart.answers = false;
        chart.run("move 160,130; release 160,130");
        QCOMPARE(start->time, 150 * 60);
        QCOMPARE(start->price, 300.0 - 130);
    }

    void paintingPlacesElementsAtTheirTimeAndPrice()
    {
        LinearChartMachine chart;
        chart.run("arm 0; press 100,100; move 200,100; release 200,100");
        // The chart scrolls: time 200*60 is now at x 150, the price rows shift too.
        chart.priceAtY0 = 320;
        QImage image = blankImage();
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        QVERIFY(lit(image, 150, 120));
        QVERIFY(!lit(image, 150, 100));
        QCOMPARE(chart.describe(), QString("200,120-100,120 S"));
    }

    void segmentAndLinePaintDifferently_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("continued");
        QTest::newRow("segment stops at its anchors") << 0 << false;
        QTest::newRow("straight line runs to both edges") << 1 << true;
    }
    void segmentAndLinePaintDifferently()
    {
        QFETCH(int, type);
        QFETCH(bool, continued);
        LinearChartMachine chart;
        chart.plotRect = QRect(QPoint(20, 10), QPoint(379, 289));
        chart.run(QString("arm %1; press 100,150; move 200,150; release 200,150").arg(type));
        chart.line(0)->properties()->pen.setColor(Qt::green);
        QImage image = blankImage();
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        QCOMPARE(image.pixelColor(150, 150), QColor(Qt::green));
        QCOMPARE(lit(image, 20, 150), continued);
        QCOMPARE(lit(image, 380, 150), continued);
        QCOMPARE(lit(image, 60, 150), continued);
        QVERIFY(!lit(image, 19, 150));
        QVERIFY(!lit(image, 381, 150));
        // The anchors are painted while the segment is selected.
        QCOMPARE(image.pixelColor(98, 148), QColor(Qt::red));
    }

    void zeroSizeElementPaintsOnlyItsAnchors()
    {
        LinearChartMachine chart;
        chart.run("arm 1; press 100,150; release 100,150");
        QImage image = blankImage();
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        QVERIFY(lit(image, 98, 150));
        QVERIFY(!lit(image, 100, 200));
        QVERIFY(!lit(image, 100, 20));
    }

    void currentElementIsPaintedOnlyInTheForeground()
    {
        LinearChartMachine chart;
        chart.run("arm 0; press 100,150; move 200,150");
        QImage image = blankImage();
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        QVERIFY(!lit(image, 150, 150));
        const int conversions = chart.conversions;
        {
            QPainter painter(&image);
            chart.drawForeground(&painter);
        }
        QVERIFY(lit(image, 150, 150));
        QCOMPARE(chart.conversions, conversions);
    }

    void toolTipNamesTheElementUnderThePoint()
    {
        LinearChartMachine chart;
        chart.run("arm 0; press 100,150; move 200,150; release 200,150");
        QString text = "untouched";
        QVERIFY(!chart.toolTip(QPoint(150, 200), text));
        QCOMPARE(text, QString("untouched"));
        QVERIFY(chart.toolTip(QPoint(150, 152), text));
        QCOMPARE(text, QString::fromUtf8("线段%1").arg(chart.line(0)->properties()->id));
    }
};

QTEST_GUILESS_MAIN(TestDrawModel)
#include "tst_drawmodel.moc"
