// The drawing elements without a window or a script: geometry, numbering,
// anchors, the line tools' hits and painting, and the tool machine's states.

#include "DrawModelFixture.h"
#include "drawtools/model/DrawingGeometry.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsCycleLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEllipse.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciArcs.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsGannLine.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsHilexs.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine2.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsRectangle.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines.h"
#include "drawtools/model/KxQuillonLua_Node.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace DrawingGeometry;

namespace {
// Same size as the default plot of LinearChartMachine, without the extra column and row that
// painted() adds. The opaque black is what lit() compares with.
QImage blankImage()
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    return image;
}

// Counts any colour but black, blended edge pixels included. The probe must lie inside the image:
// outside it pixelColor() gives an invalid colour, which also differs from black and would count
// as lit.
bool lit(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) != QColor(Qt::black);
}

// A figure made as the pool makes it: armed, pressed, dragged, released.
DrawingToolMachine::Element* makeFigure(LinearChartMachine& chart, int type, QPoint press, QPoint release)
{
    // The drag moves the first anchor, so for the line tools the release point becomes the first
    // anchor and the press point the second: press 100,100 and release 150,120 describe as
    // "150,120-100,100". Type 6 is the other way round, and type 11 leaves two anchors at the
    // press.
    chart.setCurrentType(type);
    chart.mousePress(press);
    chart.mouseMove(release);
    chart.mouseRelease(release);
    // New elements are appended, so the last one is the figure just made. The chart keeps
    // ownership, and the pointer must not outlive it.
    return chart.elements().empty() ? nullptr : chart.elements().back().get();
}

// Gives null when nothing was made or when the type number belongs to another class than T, so the
// tests check the pointer before using it.
template <typename T> T* figure(LinearChartMachine& chart, int type, QPoint press, QPoint release)
{
    return dynamic_cast<T*>(makeFigure(chart, type, press, release));
}

// The image is one column and one row larger than the plot, since extended lines end just past it:
// a plot of columns 0 to 399 gives an image with column 400. Painting is more than a picture here:
// draw() also recomputes pixels from time and price and fills in lists such as cycleNumbers, arcs
// and the channel lines that later checks read.
QImage painted(LinearChartMachine& chart)
{
    QImage image(chart.plotRect.right() + 2, chart.plotRect.bottom() + 2,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    chart.draw(&painter);
    return image;
}

// Which anchors a hit at p grabbed: s (start / first), e (end / second), t (third).
QString grabbedAnchors(KxQuillonLua_AnalysisAlgorithmsLine* line)
{
    // Reads the flags that the last hitTest() left, so the hit has to come first. Both anchors
    // give "se", in that order, and a miss gives an empty string.
    QString marks;
    if (line->startNode()->isGrabbed())
        marks += 's';
    if (line->endNode()->isGrabbed())
        marks += 'e';
    return marks;
}
} // namespace

// Each test builds its own LinearChartMachine and works with mouse events, value checks and
// painting into an image. The number counters are shared by the whole process, though, so a new
// test must not go before the first slot, which checks absolute numbers; QtTest runs the slots in
// the order of declaration. The later tests compare numbers relative to each other.
class TestDrawModel : public QObject
{
    Q_OBJECT

private slots:
    // Runs first: the prototypes of the first pool of the process take numbers.
    void firstPoolNumbersFromItsPrototypes()
    {
        LinearChartMachine chart;
        auto* segment = dynamic_cast<KxQuillonLua_AnalysisAlgorithmsLine*>(chart.prototype(0));
        QVERIFY(segment);
        // counter() is the number the next element will take, as the first tool tip below shows:
        // it ends in 11.
        QCOMPARE(segment->counter(), 11);
        QCOMPARE(segment->startNode()->counter(), 26);
        // The arcs count on a counter of their own, still at 1 although the segments are at 11.
        QCOMPARE(dynamic_cast<KxQuillonLua_AnalysisAlgorithmsBase*>(chart.prototype(2))->counter(), 1);
        // Segment and straight line share one counter and take 11 and 12. The arc shows 1 from its
        // own counter but uses up 13 on the way, so the next segment is 14.
        QCOMPARE(makeFigure(chart, 0, QPoint(10, 10), QPoint(50, 50))->toolTip(),
                 QString::fromUtf8("线段11"));
        QCOMPARE(makeFigure(chart, 1, QPoint(10, 10), QPoint(50, 90))->toolTip(),
                 QString::fromUtf8("直线12"));
        QCOMPARE(makeFigure(chart, 2, QPoint(10, 10), QPoint(50, 130))->toolTip(),
                 QString::fromUtf8("黄金分割弧1"));
        // The arc took a segment number too.
        QCOMPARE(makeFigure(chart, 0, QPoint(10, 10), QPoint(50, 170))->toolTip(),
                 QString::fromUtf8("线段14"));
        // The channel again counts for itself and starts at 1, whatever the segments have used.
        QCOMPARE(makeFigure(chart, 11, QPoint(10, 10), QPoint(50, 210))->toolTip(),
                 QString::fromUtf8("等距平行线1"));
    }

    void distanceIsTruncatedWholePixels_data()
    {
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("3-4-5 triangle") << QPoint(0, 0) << QPoint(3, 4) << 5.0;
        QTest::newRow("diagonal 1.414 truncates to 1") << QPoint(0, 0) << QPoint(1, 1) << 1.0;
        QTest::newRow("same point") << QPoint(7, 7) << QPoint(7, 7) << 0.0;
        // The square of 120100 is 14424010000, far beyond a 32-bit int, so the squares have to be
        // computed in a wider type.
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
        // The whole-pixel lengths of distance() would not do as a basis here: the sides would be
        // 4, 1 and 2, which form no triangle, and a height taken from Heron's formula would be the
        // root of a negative number.
        QTest::newRow("point on a short diagonal is 0, not NaN")
            << QPoint(0, 0) << QPoint(3, 3) << QPoint(1, 1) << 0.0;
        QTest::newRow("point on a long segment")
            << QPoint(0, 0) << QPoint(300, 150) << QPoint(100, 50) << 0.0;
        // The foot of the perpendicular would lie at x 103, past the end, so the offset (3, 4)
        // from the end point counts and gives 5.
        QTest::newRow("beyond an end is the distance to that end")
            << QPoint(0, 0) << QPoint(100, 0) << QPoint(103, 4) << 5.0;
        // The offset from the start is (-6, 8), hence 10; the perpendicular distance alone would
        // have been 8.
        QTest::newRow("before the start") << QPoint(10, 10) << QPoint(100, 10) << QPoint(4, 18) << 10.0;
        QTest::newRow("3 px beside the middle of a long segment")
            << QPoint(0, 0) << QPoint(400, 0) << QPoint(200, 3) << 3.0;
        QTest::newRow("20 px beside a 400 px vertical stays 20")
            << QPoint(50, 0) << QPoint(50, 400) << QPoint(70, 200) << 20.0;
        // The segment has no length to divide by, so the distance to the single point is taken:
        // (3, 4) gives 5.
        QTest::newRow("both ends at one point") << QPoint(5, 5) << QPoint(5, 5) << QPoint(8, 9) << 5.0;
        // The line passes x 100 at height 0.5, so the probe is just under 7.5 px away, and the
        // fraction is cut off.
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
        // QCOMPARE compares doubles relative to the smaller value, so a row that expects 0.0
        // accepts nothing but an exact zero.
        QCOMPARE(d, expected);
    }

    // Rows grow downwards on screen, yet upwards counts as a positive angle. The values do not run
    // from 0 to 360: down right is -45, while down left is 225 and straight down 270. Code that
    // uses the angle must expect this jump beside the downward direction.
    void angleInDegreesWithYDown_data()
    {
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<double>("expected");
        QTest::newRow("up right") << QPoint(10, -10) << 45.0;
        QTest::newRow("left") << QPoint(-10, 0) << 180.0;
        QTest::newRow("down") << QPoint(0, 10) << 270.0;
        QTest::newRow("up") << QPoint(0, -10) << 90.0;
        QTest::newRow("down right") << QPoint(10, 10) << -45.0;
        // The slope is 1/3 and its arc tangent 18.43 degrees; dividing the ints would give 0 and
        // lose the angle.
        QTest::newRow("shallow, no integer division") << QPoint(3, -1) << 18.434948822922;
        QTest::newRow("down left") << QPoint(-10, 10) << 225.0;
    }
    void angleInDegreesWithYDown()
    {
        QFETCH(QPoint, b);
        QFETCH(double, expected);
        // The expected value is written with twelve decimals, so a fixed tolerance takes the place
        // of QCOMPARE's relative one.
        QVERIFY(std::fabs(angle(QPoint(0, 0), b) - expected) < 1e-9);
    }

    // beyondA is where the line leaves the plot on the side of a, and beyondB on the side of b, so
    // swapping the anchors swaps the results. Lines end on the left column and top row, or one
    // past the right column and bottom row.
    void extendToEdgesFollowsTheDirection_data()
    {
        QTest::addColumn<QRect>("plot");
        QTest::addColumn<QPoint>("a");
        QTest::addColumn<QPoint>("b");
        QTest::addColumn<QPoint>("beyondA");
        QTest::addColumn<QPoint>("beyondB");
        // Covers columns 50 to 249 and rows 20 to 119, so the far edges in the rows below are 250
        // and 120. The offset shows up any edge that is computed from 0 or from the size alone.
        const QRect offset(QPoint(50, 20), QPoint(249, 119));
        QTest::newRow("horizontal rightwards in an offset plot")
            << offset << QPoint(100, 60) << QPoint(120, 60) << QPoint(50, 60) << QPoint(250, 60);
        QTest::newRow("horizontal leftwards")
            << offset << QPoint(120, 60) << QPoint(100, 60) << QPoint(250, 60) << QPoint(50, 60);
        QTest::newRow("vertical downwards")
            << offset << QPoint(100, 40) << QPoint(100, 80) << QPoint(100, 20) << QPoint(100, 120);
        QTest::newRow("vertical upwards runs up")
            << offset << QPoint(100, 80) << QPoint(100, 40) << QPoint(100, 120) << QPoint(100, 20);
        // Two equal points have no direction, so the line runs downwards by convention: the side
        // of a ends at the top and the side of b at the bottom.
        QTest::newRow("both at one point counts as vertical")
            << offset << QPoint(100, 80) << QPoint(100, 80) << QPoint(100, 20) << QPoint(100, 120);
        const QRect plot(0, 0, 400, 300);
        // The line moves 5 columns for 20 rows: from (100, 100) up to row 0 adds 25 columns,
        // giving 125, and down to row 300 takes 50 away.
        QTest::newRow("steep line crosses the top row and the row below the plot")
            << plot << QPoint(100, 100) << QPoint(105, 80) << QPoint(50, 300) << QPoint(125, 0);
        // Here y = 200 - x. It reaches column 0 at row 200, before it would reach row 300, so the
        // side edge ends it.
        QTest::newRow("diagonal leaves through a side and the top")
            << plot << QPoint(100, 100) << QPoint(110, 90) << QPoint(0, 200) << QPoint(200, 0);
        QTest::newRow("diagonal the other way")
            << plot << QPoint(110, 90) << QPoint(100, 100) << QPoint(200, 0) << QPoint(0, 200);
        // The line rises 1 row per 8 columns. At column 400 it has risen 37.5 rows from 300, and
        // 262.5 is cut to 262. The first anchor already lies on the row below the plot and stays.
        QTest::newRow("shallow line is clipped to the column right of the plot")
            << plot << QPoint(100, 300) << QPoint(180, 290) << QPoint(100, 300) << QPoint(400, 262);
        // With no crossing to report, both outputs still get a value: the anchors themselves.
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

    // Converting NaN or an out-of-range double to int is undefined in C++, so such values are
    // mapped first: NaN to 0, too large to INT_MAX, too small to INT_MIN. Ordinary values lose
    // their fraction, so -2.9 becomes -2 and not -3.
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
        // The counter already points at the number after the one this segment took.
        QCOMPARE(segment.counter(), segmentId + 1);
        QCOMPARE(segment.toolTip(), QString::fromUtf8("线段%1").arg(segmentId));

        KxQuillonLua_AnalysisAlgorithmsLine2 line(QPoint(0, 0));
        // The straight line draws from the segment's counter, and both objects report the same
        // next number.
        QCOMPARE(line.properties()->id, segmentId + 1);
        QCOMPARE(line.counter(), segment.counter());

        // The name is stored on first use and no longer follows the number.
        const QString shown = line.toolTip();
        // Changing the id after the first tool tip has no effect on the text. The next element
        // gets its id before its first tool tip and therefore shows 7.
        line.properties()->id = 7;
        QCOMPARE(line.toolTip(), shown);
        KxQuillonLua_AnalysisAlgorithmsLine2 seventh(QPoint(0, 0));
        seventh.properties()->id = 7;
        QCOMPARE(seventh.toolTip(), QString::fromUtf8("直线7"));

        // A node takes numbers of its own; a figure takes one per anchor.
        KxQuillonLua_Node node(QPoint(0, 0));
        // A segment has two anchors, and each is a node that takes a number, so the node counter
        // moves on by 2.
        const int nodes = node.counter();
        KxQuillonLua_AnalysisAlgorithmsLine another(QPoint(0, 0));
        QCOMPARE(node.counter(), nodes + 2);

        // A named element keeps its name.
        another.properties()->name = "mine";
        QCOMPARE(another.toolTip(), QString("mine"));
    }

    void recordCopiesAllButTheClassFields()
    {
        // baseName and type say which class a record belongs to, so assignment leaves them as they
        // are in the target; name, id and price are taken over. This lets one figure's settings be
        // assigned to another without changing what it is.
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
        // Width 0 is Qt's cosmetic pen, which is drawn one pixel wide, so the default line is
        // visible.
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
        // The node gets its conversions from the pool, so it must be attached before
        // pixelToValue() can do anything.
        node.setPool(&chart);
        // Converting does not depend on the grab flag: both rows have time 600 and price 280 at
        // this point. The flag matters for moveBy() alone, which leaves pixel and values untouched
        // on a node that is not grabbed.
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
        // At a scale of 0 a price cannot be turned into a row, as that would divide by zero. The
        // row stays 20, while the time still converts: 1200 / 60 = 20 is the new column.
        chart.pricePerPix = 0;
        node.valueToPixel();
        QCOMPARE(node.pixel(), QPoint(20, 20));
        // A far price lands on a clamped row instead of an undefined int.
        chart.pricePerPix = 1e-300;
        // The row is (300 + 1e300) / 1e-300, which overflows to infinity. It has to be clamped
        // before it becomes an int, and the sign must survive, so the row ends far below the plot.
        node.properties()->price = -1e300;
        node.valueToPixel();
        QVERIFY(node.pixel().y() > 1000000);
    }

    // A node without a pool is a valid state: both conversions leave it as it is, and its plot
    // rectangle is empty.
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

    // Anchors are tried before the line, and the second before the first. Up to 5 px counts as a
    // hit, 6 px does not. An anchor taken alone reports distance 0, otherwise the distance to the
    // segment is reported.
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
        // The probe is 1 px from the first anchor and 4 px from the second, yet the second is
        // taken. This lets two anchors that lie together be pulled apart.
        QTest::newRow("anchors together: the second wins")
            << QPoint(50, 50) << QPoint(53, 50) << QPoint(49, 50) << 0.0 << "e";
        // The second anchor is 7 px away and out of reach. The first is within 3 px, but as the
        // anchors are 4 px apart it is not taken alone; the whole line is, with its distance of 3.
        QTest::newRow("anchors together: first never alone")
            << QPoint(50, 50) << QPoint(54, 50) << QPoint(47, 52) << 3.0 << "se";
        // The straight line is painted beyond its anchors, but hits are measured against the part
        // between them, so this probe is 50 px off.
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
        // The constructor puts both anchors on one point. The start is then grabbed and moved by
        // the difference, since moveBy() ignores a node that is not grabbed.
        KxQuillonLua_AnalysisAlgorithmsLine2 line(end);
        line.startNode()->setGrabbed(true);
        line.startNode()->moveBy(start - end);
        double got = -1;
        // The answer is true even in the rows that miss, so the distance and the grab flags are
        // what tell a hit. The start anchor is still grabbed from the setup, so the hit also has
        // to release it where "e" or nothing is expected.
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
        // events is a script for LinearChartMachine::run(), and results has one mark per step,
        // except that "click" gives two: press, then release. mode is the state after the last
        // step, and elements is the text of describe(), first anchor first.
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("results");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("elements");
        QTest::newRow("arm, press, drag, release makes one selected segment")
            << "arm 0; press 100,100; move 150,120; release 150,120"
            << "- 1 1 1" << int(PoolMode::Idle) << "150,120-100,100 S";
        // The last press and release touch nothing and answer 0. Such a release does not return
        // the machine to Idle, so the mode stays Pressed.
        QTest::newRow("the tool disarms after one element")
            << "arm 0; press 100,100; move 150,120; release 150,120; press 10,10; release 10,10"
            << "- 1 1 1 0 0" << int(PoolMode::Pressed) << "150,120-100,100 S";
        QTest::newRow("a click without moving stays selected")
            << "arm 0; press 100,100; release 100,100; click 100,100"
            << "- 1 1 1 1" << int(PoolMode::Idle) << "100,100-100,100 S";
        QTest::newRow("click on empty area deselects, then the release and move answer false")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; move 20,250"
            << "- 1 1 1 0 0 0" << int(PoolMode::Pressed) << "200,100-100,100";
        // The last click answers "0 1": the press finds the segment unselected and takes nothing,
        // and the release on the same spot selects it. The point is 2 px off the line.
        QTest::newRow("a click on an unselected segment selects it")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; click 150,102"
            << "- 1 1 1 0 0 0 1" << int(PoolMode::Idle) << "200,100-100,100 S";
        // Same click on a selected segment: the press takes it and answers 1, and the release
        // without a move in between switches the selection off.
        QTest::newRow("a click on a selected segment deselects it")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 150,102"
            << "- 1 1 1 1 1" << int(PoolMode::Idle) << "200,100-100,100";
        // The press is not near an anchor, so both are grabbed, and the move by (10, 10) shifts
        // 200,100 to 210,110 and 100,100 to 110,110.
        QTest::newRow("dragging the middle moves the whole segment")
            << "arm 0; press 100,100; move 200,100; release 200,100; press 150,101; move 160,111; release "
               "160,111"
            << "- 1 1 1 1 1 1" << int(PoolMode::Idle) << "210,110-110,110 S";
        // The press is 1 px off the anchor in both directions. The anchor moves by the step (0,
        // 50) to 100,150 and does not jump to the pointer at 101,151.
        QTest::newRow("dragging the second anchor moves it alone")
            << "arm 0; press 100,100; move 200,100; release 200,100; press 101,101; move 101,151; release "
               "101,151"
            << "- 1 1 1 1 1 1" << int(PoolMode::Idle) << "200,100-100,150 S";
        // The second click on empty area took the selection away, so the press on the line answers
        // 0 and the move drags nothing. A figure has to be selected by a click before it can be
        // dragged.
        QTest::newRow("an unselected segment cannot be pressed")
            << "arm 0; press 100,100; move 200,100; release 200,100; click 10,250; press 150,100; move "
               "150,150"
            << "- 1 1 1 0 0 0 0" << int(PoolMode::Pressed) << "200,100-100,100";
        // "press!" calls unselectOthers() after the press. The new segment, just being created, is
        // spared and ends selected, while the first one loses its mark.
        QTest::newRow("a press without shift deselects the others")
            << "arm 0; press! 10,10; move 50,10; release 50,10; arm 1; press! 10,100; move 50,100; release "
               "50,100"
            << "- 1 1 1 - 1 1 1" << int(PoolMode::Idle) << "50,10-10,10 | 50,100-10,100 S";
        QTest::newRow("a press with shift keeps them")
            << "arm 0; press 10,10; move 50,10; release 50,10; arm 1; press 10,100; move 50,100; release "
               "50,100"
            << "- 1 1 1 - 1 1 1" << int(PoolMode::Idle) << "50,10-10,10 S | 50,100-10,100 S";
        // The element vanishes between move and release. The release must cope with that and
        // answers 0, and the mode remains Dragging.
        QTest::newRow("deleting while dragging leaves the release nothing")
            << "arm 0; press 100,100; move 200,100; delete; release 200,100"
            << "- 1 1 1 0" << int(PoolMode::Dragging) << "";
        // The press answers 1 although nothing is created, so the caller cannot conclude from it
        // that an element exists.
        QTest::newRow("a negative type creates nothing and the release clicks")
            << "arm -1; press 10,10; release 10,10"
            << "- 1 0" << int(PoolMode::Pressed) << "";
        QTest::newRow("a type above 12 does not arm") << "arm 13; press 10,10"
                                                      << "- 0" << int(PoolMode::Pressed) << "";
        // Row 104 is 4 px from both segments, and a later one must be strictly nearer to win, so
        // the first is dragged from row 100 to 120. Both keep their selection, because "press"
        // stands for a press with Shift.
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
        // Runs the whole script on a fresh machine first; the mode and the elements are then read
        // from what it left.
        QCOMPARE(chart.run(events), results);
        QCOMPARE(int(chart.mode()), mode);
        QCOMPARE(chart.describe(), elements);
    }

    void releaseComputesValuesOnceTheDragEnds()
    {
        LinearChartMachine chart;
        // No release yet: the figure is still being dragged, so the values seen next come from the
        // move.
        chart.run("arm 0; press 100,100; move 150,120");
        // Points into the live anchor, so the later checks see the changes of the next steps
        // without fetching it again.
        const AlgorithmProperties* start = chart.line(0)->startNode()->properties();
        // Each move step converts the moved anchor at once.
        QCOMPARE(start->time, 150 * 60);
        QCOMPARE(start->price, 300.0 - 120);
        // The chart now refuses to convert. The time keeps its last good value of 9000, while the
        // price needs just the scale and follows to 300 - 130 = 170.
        chart.answers = false;
        chart.run("move 160,130; release 160,130");
        QCOMPARE(start->time, 150 * 60);
        QCOMPARE(start->price, 300.0 - 130);
    }

    void paintingPlacesElementsAtTheirTimeAndPrice()
    {
        LinearChartMachine chart;
        // Stores price 300 - 100 = 200 in both anchors, and times for columns 100 and 200.
        chart.run("arm 0; press 100,100; move 200,100; release 200,100");
        // The chart scrolls: time 200*60 is now at x 150, the price rows shift too.
        chart.priceAtY0 = 320;
        QImage image = blankImage();
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        // Price 200 falls on row 320 - 200 = 120 under the new scale, while the columns stay 100
        // to 200. Painting works from the stored values, so the old row 100 must be dark, and
        // describe() then reports the pixels that draw() has recomputed.
        QVERIFY(lit(image, 150, 120));
        QVERIFY(!lit(image, 150, 100));
        QCOMPARE(chart.describe(), QString("200,120-100,120 S"));
    }

    // Every release converts the anchors' rows to prices and every paint
    // back: a figure must not creep a row at each click.
    void aPriceTakenFromARowLeadsBackToIt_data()
    {
        // Each row is a scale and a pixel row that must survive the round trip. With a cent per
        // row, row 21 becomes price 105.05 - 0.21 = 104.84, and the division back may land a hair
        // below 21 in binary arithmetic; cutting off the fraction would then give row 20.
        QTest::addColumn<double>("priceAtY0");
        QTest::addColumn<double>("pricePerPix");
        QTest::addColumn<int>("row");
        QTest::newRow("one price unit per row") << 300.0 << 1.0 << 120;
        QTest::newRow("a cent per row") << 105.05 << 0.01 << 21;
        QTest::newRow("a tenth per row") << 3.3 << 0.1 << 43;
        QTest::newRow("a time-sharing scale") << 100.71734375 << 0.0057421874999999583 << 173;
    }
    void aPriceTakenFromARowLeadsBackToIt()
    {
        QFETCH(double, priceAtY0);
        QFETCH(double, pricePerPix);
        QFETCH(int, row);
        LinearChartMachine chart;
        chart.priceAtY0 = priceAtY0;
        chart.pricePerPix = pricePerPix;
        chart.run(QString("arm 0; press 100,%1; move 200,%1; release 200,%1").arg(row));
        // Each pass turns prices into rows by painting and rows into prices by the click's
        // release, so an error of one row would show up or add up. The click hits the middle of
        // the segment and toggles it, which is why " S" is expected in the even passes.
        for (int click = 0; click < 3; ++click) {
            QImage image = blankImage();
            QPainter painter(&image);
            chart.draw(&painter);
            QCOMPARE(chart.describe(), QString("200,%1-100,%1%2").arg(row).arg(click % 2 ? "" : " S"));
            chart.run(QString("click 150,%1").arg(row));
        }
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
        // Leaves a dark margin in the 400 by 300 image, so the columns just outside, 19 and 381,
        // can be probed. The line may reach column 380, one past the plot's right edge of 379.
        chart.plotRect = QRect(QPoint(20, 10), QPoint(379, 289));
        chart.run(QString("arm %1; press 100,150; move 200,150; release 200,150").arg(type));
        // Green tells the line apart from the anchor marks, which stay red.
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
        // Two equal anchors would count as vertical in extendToEdges(), yet nothing may be painted
        // along column 100 above or below them. The anchor marks remain, so the element can still
        // be seen and taken.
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
        // The figure is still being dragged, and draw() leaves it out. This way the chart's buffer
        // can be kept while the figure moves on top of it.
        QVERIFY(!lit(image, 150, 150));
        const int conversions = chart.conversions;
        {
            QPainter painter(&image);
            chart.drawForeground(&painter);
        }
        QVERIFY(lit(image, 150, 150));
        // The foreground uses the pixels the drag has already set and does not ask the chart, so
        // the count must not have changed.
        QCOMPARE(chart.conversions, conversions);
    }

    void toolTipNamesTheElementUnderThePoint()
    {
        LinearChartMachine chart;
        chart.run("arm 0; press 100,150; move 200,150; release 200,150");
        // On a miss the text has to stay as the caller set it; the return value alone says whether
        // it is valid. The first point is 50 px below the segment, the second 2 px.
        QString text = "untouched";
        QVERIFY(!chart.toolTip(QPoint(150, 200), text));
        QCOMPARE(text, QString("untouched"));
        QVERIFY(chart.toolTip(QPoint(150, 152), text));
        QCOMPARE(text, QString::fromUtf8("线段%1").arg(chart.line(0)->properties()->id));
    }

    void fibonacciArcsHitOnTheirCircles_data()
    {
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<double>("dist");
        QTest::addColumn<QString>("grabbed");
        // First anchor (centre) at (200, 150), second 100 px to its left:
        // radii 33.3, 38.2, 50, 61.8, 66.7 (single precision ratios).
        QTest::newRow("on the 0.5 circle, above the centre") << QPoint(200, 100) << 0.0 << "se";
        // The probe is 69 px above the centre and the largest radius 66.7, so it is about 2.3 px
        // outside.
        QTest::newRow("2 px outside the 0.667 circle") << QPoint(200, 81) << 2.0 << "se";
        // At 56 px from the centre the nearest circles, 50 and 61.8, are both more than 5 px away,
        // so nothing is grabbed.
        QTest::newRow("between circles, far from all") << QPoint(200, 94) << 5.0 << "";
        QTest::newRow("second anchor alone") << QPoint(101, 150) << 0.0 << "e";
    }
    void fibonacciArcsHitOnTheirCircles()
    {
        QFETCH(QPoint, probe);
        QFETCH(double, dist);
        QFETCH(QString, grabbed);
        LinearChartMachine chart;
        // The press becomes the second anchor and the release the first, so the centre is at (200,
        // 150) and the radius unit is 100 px.
        auto* arcs = figure<KxQuillonLua_AnalysisAlgorithmsFibonacciArcs>(chart, 2, QPoint(100, 150),
                                                                          QPoint(200, 150));
        QVERIFY(arcs);
        double got = -1;
        arcs->hitTest(probe, &got);
        // The radii are not whole pixels, so the distance is compared with a margin. The starting
        // value -1 would fail, which shows that hitTest() wrote a result.
        QVERIFY2(std::fabs(got - dist) < 0.8, qPrintable(QString::number(got)));
        QCOMPARE(grabbedAnchors(arcs), grabbed);
        // Painted: the 0.5 circle passes through (200, 100).
        QVERIFY(lit(painted(chart), 200, 100));
    }

    void fibonacciLevelsLieBetweenTheAnchorsRows()
    {
        LinearChartMachine chart;
        // Taller than the default, so that the level on row 300 still lies inside the plot.
        chart.plotRect = QRect(0, 0, 400, 320);
        auto* lines =
            figure<KxQuillonLua_AnalysisAlgorithmsFibonacciLines>(chart, 3, QPoint(50, 300), QPoint(60, 100));
        QVERIFY(lines);
        const QImage image = painted(chart);
        QList<int> rows;
        // Scans a column far right of both anchors, at x 50 and 60, so their marks are not counted
        // and the levels must reach across the plot.
        for (int y = 0; y < image.height(); ++y)
            if (lit(image, 390, y))
                rows << y;
        // The anchors are 200 rows apart, counted upwards from row 300: 0.236 gives 252.8, 0.382
        // gives 223.6, 0.5 gives 200 and 0.618 gives 176.4, each cut to a whole row, plus the two
        // anchor rows.
        QCOMPARE(rows, QList<int>({100, 176, 200, 223, 252, 300}));
        // 4 px above the 0.5 level, far from the anchors, takes the whole figure.
        double dist = -1;
        lines->hitTest(QPoint(300, 196), &dist);
        QCOMPARE(dist, 4.0);
        QCOMPARE(grabbedAnchors(lines), QString("se"));
    }

    void timeCycleLinesStandAtFibonacciMultiples_data()
    {
        QTest::addColumn<int>("endX");
        QTest::addColumn<double>("space");
        QTest::addColumn<QList<int>>("numbers");
        // One unit is 110 - 100 = 10 px, so 34 stands at column 440, and 55 would stand at 650,
        // outside the 500 px plot.
        QTest::newRow("spacing 5: to 34, 55 leaves the plot")
            << 110 << 5.0 << QList<int>({0, 1, 2, 3, 5, 8, 13, 21, 34});
        // One unit is 2 px, so 55 would stand at column 210, well inside. The spacing ends the
        // list instead: 500 / 10 leaves 50 bars across, and 55 is more than that.
        QTest::newRow("spacing 10: 55 exceeds the bars across")
            << 102 << 10.0 << QList<int>({0, 1, 2, 3, 5, 8, 13, 21, 34});
        QTest::newRow("second multiple outside the plot") << 400 << 5.0 << QList<int>({0, 1});
        // With a unit of 0 px no multiple ever reaches the edge, and a spacing of 0 gives no
        // usable bar count, so the search needs an end of its own. The tiny spacing below is the
        // same trap with an enormous bar count.
        QTest::newRow("both anchors in one column, spacing 0") << 100 << 0.0 << QList<int>({0, 1});
        QTest::newRow("one column, tiny spacing") << 100 << 1e-300 << QList<int>({0, 1});
        QTest::newRow("spacing 0 still ends at the edge")
            << 110 << 0.0 << QList<int>({0, 1, 2, 3, 5, 8, 13, 21, 34});
    }
    void timeCycleLinesStandAtFibonacciMultiples()
    {
        QFETCH(int, endX);
        QFETCH(double, space);
        QFETCH(QList<int>, numbers);
        LinearChartMachine chart;
        chart.plotRect = QRect(0, 0, 500, 300);
        chart.space = space;
        // The drag moves the first anchor: press at the second.
        auto* cycle = figure<KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines>(chart, 7, QPoint(endX, 150),
                                                                                 QPoint(100, 150));
        QVERIFY(cycle);
        // The list is filled by painting, not by creating the figure.
        QVERIFY(cycle->cycleNumbers.isEmpty());
        const QImage image = painted(chart);
        QCOMPARE(cycle->cycleNumbers, numbers);
        // Probes the last line near the top, far from the anchor marks on row 150. For a unit of
        // 10 px it is at column 100 + 34 * 10 = 440.
        if (numbers.size() > 2)
            QVERIFY(lit(image, 100 + numbers.last() * (endX - 100), 5));
    }

    void timeCycleHitsItsLinesAndAnchors()
    {
        LinearChartMachine chart;
        chart.plotRect = QRect(0, 0, 500, 300);
        auto* cycle = figure<KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines>(chart, 7, QPoint(110, 150),
                                                                                 QPoint(100, 150));
        double dist = -1;
        // The offset to the first anchor is (53, -130), whose length of 140.4 is cut to 140.
        cycle->hitTest(QPoint(153, 20), &dist);
        QCOMPARE(dist, 140.0); // only the anchors before the first paint: the first is 140 px off
        painted(chart);
        // The same probe again: painting has now supplied the lines, and the one for 5 stands at
        // column 150, 3 px away. Hits thus depend on a paint having come first.
        cycle->hitTest(QPoint(153, 20), &dist);
        QCOMPARE(dist, 3.0);
        QCOMPARE(grabbedAnchors(cycle), QString("se"));
        cycle->hitTest(QPoint(99, 152), &dist);
        QCOMPARE(grabbedAnchors(cycle), QString("se")); // the first anchor takes it all
        // The second anchor at (110, 150) is taken alone, which changes the unit between the lines
        // instead of moving the figure.
        cycle->hitTest(QPoint(111, 152), &dist);
        QCOMPARE(grabbedAnchors(cycle), QString("e"));
    }

    void gannFanRaysPassWholeMultiples()
    {
        LinearChartMachine chart;
        auto* gann =
            figure<KxQuillonLua_AnalysisAlgorithmsGannLine>(chart, 4, QPoint(110, 290), QPoint(100, 300));
        QVERIFY(gann);
        // The anchors differ by (10, -10). The first four points lie on the second anchor's row at
        // 2, 3, 4 and 8 times the width, the others in its column at 2, 3, 4 and 8 times the
        // height, counted from the first anchor at (100, 300).
        QCOMPARE(gann->rayPoints(), QList<QPoint>({{120, 290},
                                                   {130, 290},
                                                   {140, 290},
                                                   {180, 290},
                                                   {110, 280},
                                                   {110, 270},
                                                   {110, 260},
                                                   {110, 220}}));
        // The 1 x 2 ray leaves through the column right of the plot at
        // (400, 150); its far part hits.
        double dist = -1;
        // The ray through (120, 290) rises 1 row per 2 columns and is at row 225 at column 250, so
        // the probe is about 1 px away, though far beyond the second anchor.
        gann->hitTest(QPoint(250, 226), &dist);
        QVERIFY(dist < 5.0);
        QCOMPARE(grabbedAnchors(gann), QString("se"));
        const QImage image = painted(chart);
        QVERIFY(lit(image, 350, 175));
        // The 1 x 1 continuation is painted but does not count for hits.
        QVERIFY(lit(image, 300, 100));
        // The point lies exactly on the line through both anchors, but past the second one, and
        // the other rays are farther off than the 5 px limit.
        gann->hitTest(QPoint(300, 100), &dist);
        QVERIFY(dist >= 5.0);
    }

    void gannFanInOneColumnRunsItsOwnWay()
    {
        LinearChartMachine chart;
        // The release is at (100, 250), so the first anchor is the lower one. With no width the
        // rays cannot be told apart by slope and all run along column 100.
        auto* gann =
            figure<KxQuillonLua_AnalysisAlgorithmsGannLine>(chart, 4, QPoint(100, 200), QPoint(100, 250));
        const QImage image = painted(chart);
        // The second anchor is above the first: the rays run up to the top.
        QVERIFY(lit(image, 100, 1));
        // Below the first anchor at row 250 nothing may be painted, although extendToEdges() would
        // run a vertical line both ways.
        QVERIFY(!lit(image, 100, 299));
        QVERIFY(gann);
    }

    void speedResistanceMarksAreQuarters()
    {
        LinearChartMachine chart;
        // The first anchor is at (100, 300) and the second at (200, 200), so the box is 100 px on
        // each side and a quarter is 25 px.
        auto* sr = figure<KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines>(chart, 5, QPoint(200, 200),
                                                                               QPoint(100, 300));
        QVERIFY(sr);
        QList<QPoint> through, ticks;
        for (const auto& mark : sr->marks()) {
            through << mark.through;
            ticks << mark.tickEnd;
        }
        // Marks first divide the second anchor's row from left to right, then its column from the
        // first anchor's side upwards. Each tickEnd is the matching point on the opposite side of
        // the box, so a tick crosses the box from through to tickEnd.
        QCOMPARE(through,
                 QList<QPoint>({{125, 200}, {150, 200}, {175, 200}, {200, 275}, {200, 250}, {200, 225}}));
        QCOMPARE(ticks,
                 QList<QPoint>({{125, 300}, {150, 300}, {175, 300}, {100, 275}, {100, 250}, {100, 225}}));
        double dist = -1;
        sr->hitTest(QPoint(173, 290), &dist); // beside the tick at x = 175
        QCOMPARE(dist, 2.0);
        QCOMPARE(grabbedAnchors(sr), QString("se"));
        // The left side is 3 px away, but the box's outline does not count as a hit; ticks and
        // rays near here are more than 5 px off.
        sr->hitTest(QPoint(103, 240), &dist); // near the box's left side only
        QVERIFY(dist >= 5.0);
        // The box takes the painter's brush: none here, so it is not filled.
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setBrush(Qt::NoBrush);
        chart.draw(&painter);
        painter.end();
        // The probe is inside the box and off the lines, so it stays black; the next one is on the
        // tick at column 150.
        QVERIFY(!lit(image, 160, 290));
        QVERIFY(lit(image, 150, 290));
    }

    void cycleLinesCoverThePlotInPhase_data()
    {
        QTest::addColumn<int>("firstX");
        QTest::addColumn<int>("secondX");
        QTest::addColumn<double>("space");
        QTest::addColumn<QList<int>>("columns");
        // The anchors are 20 px apart, and column 130 fixes the phase: the first line inside the
        // plot is at 130 - 6 * 20 = 10, and lines follow up to 190.
        QTest::newRow("spacing 10") << 130 << 150 << 10.0
                                    << QList<int>({10, 30, 50, 70, 90, 110, 130, 150, 170, 190});
        // The spacing limits the count: 200 / 40 makes 5 bars, and one more line is allowed, so
        // the list stops at column 110 before it even reaches the anchors.
        QTest::newRow("spacing 40 allows six") << 130 << 150 << 40.0 << QList<int>({10, 30, 50, 70, 90, 110});
        // The period of 20 px would fit, but with the first anchor outside on the left no lines
        // are made.
        QTest::newRow("first anchor left of the plot") << -5 << 15 << 10.0 << QList<int>();
        // A period of 0 would never advance, and in the next row a spacing of 0 would be a
        // division by zero; both give an empty list.
        QTest::newRow("anchors in one column") << 130 << 130 << 10.0 << QList<int>();
        QTest::newRow("spacing 0") << 130 << 150 << 0.0 << QList<int>();
    }
    void cycleLinesCoverThePlotInPhase()
    {
        QFETCH(int, firstX);
        QFETCH(int, secondX);
        QFETCH(double, space);
        QFETCH(QList<int>, columns);
        LinearChartMachine chart;
        chart.plotRect = QRect(0, 0, 200, 300);
        chart.space = space;
        // The press is the second anchor and the release the first, hence the swapped order.
        auto* cycle = figure<KxQuillonLua_AnalysisAlgorithmsCycleLines>(chart, 8, QPoint(secondX, 150),
                                                                        QPoint(firstX, 150));
        QVERIFY(cycle);
        QCOMPARE(cycle->columns(), columns);
    }

    void cycleLinesHitOnlyThroughTheAnchors()
    {
        LinearChartMachine chart;
        chart.plotRect = QRect(0, 0, 200, 300);
        chart.space = 10;
        auto* cycle =
            figure<KxQuillonLua_AnalysisAlgorithmsCycleLines>(chart, 8, QPoint(150, 150), QPoint(130, 150));
        double dist = -1;
        // A line is painted at column 50, just 2 px away, yet the hit must miss: only the lines
        // through the two anchors are measured. The next probe is 3 px from the first anchor's
        // line at 130 and takes the figure.
        cycle->hitTest(QPoint(52, 20), &dist);
        QVERIFY(dist > 5.0);
        cycle->hitTest(QPoint(133, 20), &dist);
        QCOMPARE(dist, 3.0);
        QCOMPARE(grabbedAnchors(cycle), QString("se"));
        QVERIFY(lit(painted(chart), 50, 20));
    }

    void goldenSpiralQuartersGrowUntilPastTheFarthestCorner()
    {
        LinearChartMachine chart;
        // The farthest corners are 300 columns and 200 rows from the centre, about 360 px, which
        // decides how many quarters are needed.
        chart.plotRect = QRect(0, 0, 500, 400);
        // The press is the centre; the drag sets the second anchor.
        auto* spiral =
            figure<KxQuillonLua_AnalysisAlgorithmsHilexs>(chart, 6, QPoint(200, 200), QPoint(300, 200));
        QVERIFY(spiral);
        QCOMPARE(spiral->startNode()->pixel(), QPoint(200, 200));
        QCOMPARE(spiral->endNode()->pixel(), QPoint(300, 200));
        const QImage image = painted(chart);
        // The first quarter runs from 3 o'clock up to 12 o'clock: through
        // (270, 129) at 45 degrees.
        bool arcPainted = false;
        // The exact point is (270.7, 129.3), so its neighbours are accepted as well to allow for
        // rounding of the arc.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                arcPainted = arcPainted || lit(image, 270 + dx, 129 + dy);
        QVERIFY(arcPainted);
        QVERIFY(!lit(image, 129, 129)); // the undrawn quarter of that circle
        QStringList quarters;
        // The arcs are filled in by the painting above, so they must be read after it.
        for (const KxQuillon_HilexsArc& arc : spiral->arcs)
            quarters << QString("%1,%2 r%3 a%4")
                            .arg(arc.center.x())
                            .arg(arc.center.y())
                            .arg(arc.radius)
                            .arg(std::round(arc.startAngle));
        // Each radius is about 1.618 times the one before, and the centre moves so that neighbours
        // meet: the first arc ends at (200, 100), and the second, around (200, 261) with radius
        // 161, starts there. Radius 260 is still short of the corner at 360 px, so one more
        // quarter of 421 follows and ends the spiral.
        QCOMPARE(quarters, QStringList({"200,200 r100 a0", "200,261 r161 a90", "299,261 r260 a180",
                                        "299,100 r421 a270"}));
        // A point on the undrawn part of the first circle takes the spiral.
        double dist = -1;
        spiral->hitTest(QPoint(200, 300), &dist);
        QCOMPARE(dist, 0.0);
        QCOMPARE(grabbedAnchors(spiral), QString("se"));
        // Near the second anchor that anchor alone is taken, which changes the size; near the
        // centre, as in the next probe, both are taken and the spiral moves.
        spiral->hitTest(QPoint(302, 201), &dist);
        QCOMPARE(grabbedAnchors(spiral), QString("e"));
        spiral->hitTest(QPoint(201, 198), &dist);
        QCOMPARE(grabbedAnchors(spiral), QString("se"));
    }

    void boxesHitInsideTheirBox_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<double>("dist");
        QTest::addColumn<QString>("grabbed");
        // Dragged from (100, 100) to (300, 250): first anchor (300, 250).
        QTest::newRow("box: inside takes both") << 9 << QPoint(200, 200) << 0.0 << "se";
        // The offset (2, 1) is cut to 2 px and reported as it is, whereas the second anchor in the
        // next row reports 0.
        QTest::newRow("box: first anchor alone") << 9 << QPoint(302, 251) << 2.0 << "s";
        QTest::newRow("box: second anchor alone") << 9 << QPoint(99, 101) << 0.0 << "e";
        // The ellipse is hit through its bounding box, so a corner that shows no paint still takes
        // it.
        QTest::newRow("ellipse: corner of its box, outside it") << 10 << QPoint(105, 105) << 0.0 << "se";
        // There is no 5 px margin around the box. Outside it the distance to the nearer anchor
        // counts, here (300, 250), which is 100 px away.
        QTest::newRow("ellipse: 2 px outside the box misses") << 10 << QPoint(200, 252) << 100.0 << "";
    }
    void boxesHitInsideTheirBox()
    {
        QFETCH(int, type);
        QFETCH(QPoint, probe);
        QFETCH(double, dist);
        QFETCH(QString, grabbed);
        LinearChartMachine chart;
        auto* box = dynamic_cast<KxQuillonLua_AnalysisAlgorithmsLine*>(
            makeFigure(chart, type, QPoint(100, 100), QPoint(300, 250)));
        QVERIFY(box);
        // Confirms that the release point is the first anchor, on which the expected "s" and "e"
        // of the rows depend.
        QCOMPARE(box->startNode()->pixel(), QPoint(300, 250));
        double got = -1;
        box->hitTest(probe, &got);
        QCOMPARE(got, dist);
        QCOMPARE(grabbedAnchors(box), grabbed);
    }

    void boxesPaintInDifferenceMode_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("inside");
        QTest::newRow("box") << 9 << QPoint(200, 200);
        QTest::newRow("ellipse") << 10 << QPoint(200, 175);
    }
    void boxesPaintInDifferenceMode()
    {
        QFETCH(int, type);
        QFETCH(QPoint, inside);
        LinearChartMachine chart;
        auto* element = makeFigure(chart, type, QPoint(100, 100), QPoint(300, 250));
        // In difference mode each channel becomes the absolute difference of brush and background.
        // Blue over (200, 100, 50) leaves red and green alone and gives 255 - 50 = 205 for blue.
        element->properties()->brush.setColor(Qt::blue);
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        // A coloured background is needed: over black the difference is the brush itself, which
        // normal painting would give too.
        image.fill(QColor(200, 100, 50));
        {
            QPainter painter(&image);
            chart.draw(&painter);
        }
        QCOMPARE(image.pixelColor(inside), QColor(200, 100, 205));
        // Outside the figure the chart is untouched.
        QCOMPARE(image.pixelColor(50, 50), QColor(200, 100, 50));
    }

    void ellipseShowsNoPen()
    {
        LinearChartMachine chart;
        auto* element = makeFigure(chart, 10, QPoint(100, 100), QPoint(300, 250));
        const QImage before = painted(chart);
        // A wide green pen is easy to see, so if the outline were drawn with it, the comparison of
        // the whole image would fail.
        element->properties()->pen.setWidth(5);
        element->properties()->pen.setColor(Qt::green);
        QCOMPARE(painted(chart), before);
    }

    void channelRunsParallelAcrossThePlot()
    {
        LinearChartMachine chart;
        auto* channel = dynamic_cast<KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines*>(
            makeFigure(chart, 11, QPoint(200, 200), QPoint(100, 100)));
        QVERIFY(channel);
        // The press leaves the second and third anchors on the same point; the drag has moved just
        // the first, to (100, 100).
        QCOMPARE(channel->secondNode()->pixel(), QPoint(200, 200));
        QCOMPARE(channel->thirdNode()->pixel(), QPoint(200, 200));
        // A press on the shared creation point takes the second anchor.
        double dist = -1;
        // The second anchor wins over the third lying beneath it, as the second wins over the
        // first in a plain line.
        channel->hitTest(QPoint(201, 201), &dist);
        QVERIFY(channel->secondNode()->isGrabbed() && !channel->thirdNode()->isGrabbed());
        // Right after creation all three lines are the main line.
        painted(chart);
        // The parallel runs through the third anchor, which still lies on the main line, so the
        // two coincide.
        QCOMPARE(channel->parallelLine.a, channel->mainLine.a);
        // Move the third anchor off the line, to (100, 140).
        channel->thirdNode()->setGrabbed(true);
        // Needs the grab flag set just before, since the hit above took the second anchor instead.
        // The third anchor goes from (200, 200) to (100, 140).
        channel->thirdNode()->moveBy(QPoint(-100, -60));
        painted(chart);
        QCOMPARE(channel->mainLine.a, QPoint(0, 0));
        QCOMPARE(channel->mainLine.b, QPoint(300, 300));
        // The parallel is y = x + 40. The channel's lines end on row 0 and row 300, so this one
        // starts at column -40, outside the plot, where extendToEdges() would stop at the side.
        QCOMPARE(channel->parallelLine.a, QPoint(-40, 0));
        QCOMPARE(channel->parallelLine.b, QPoint(260, 300));
        // The mirror lies on the other side at the same distance, about
        // y = x - 40 (the distance and the reflected point are whole pixels).
        QVERIFY(qAbs(channel->mirrorLine.a.x() - 40) <= 2);
        QVERIFY(qAbs(channel->mirrorLine.b.x() - 340) <= 2);
        // The mirror is at row 110 in column 150, so the probe is about 1 px off. A hit on any of
        // the lines away from the anchors takes all three, and the channel moves as a whole.
        channel->hitTest(QPoint(150, 111), &dist); // on the mirror, far from the anchors
        QVERIFY(dist < 5.0);
        QVERIFY(channel->firstNode()->isGrabbed() && channel->secondNode()->isGrabbed() &&
                channel->thirdNode()->isGrabbed());
    }

    void levelChannelRunsAcross()
    {
        LinearChartMachine chart;
        auto* channel = dynamic_cast<KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines*>(
            makeFigure(chart, 11, QPoint(200, 150), QPoint(100, 150)));
        channel->thirdNode()->setGrabbed(true);
        // Lifts the third anchor from row 150 to row 120. The mirror must then be 30 rows below
        // the main line, at 180.
        channel->thirdNode()->moveBy(QPoint(0, -30));
        const QImage image = painted(chart);
        // A level line never meets row 0 or row 300, so these lines end at columns 0 and 400
        // instead of on rows.
        QCOMPARE(channel->parallelLine.a, QPoint(0, 120));
        QCOMPARE(channel->parallelLine.b, QPoint(400, 120));
        QCOMPARE(channel->mirrorLine.a.y(), 180);
        QCOMPARE(channel->mirrorLine.b.y(), 180);
        QVERIFY(lit(image, 5, 120) && lit(image, 5, 150) && lit(image, 5, 180));
    }

    void degenerateFiguresNeitherCrashNorLoop_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QPoint>("release");
        // Makes four rows for each type from 0 to 11: both anchors on one point, no width, no
        // height, and a release far outside the plot. These are the cases where a slope, a unit
        // length or a period becomes 0, or where squared pixel distances no longer fit an int.
        for (int type = 0; type <= 11; ++type) {
            const QByteArray t = QByteArray::number(type);
            QTest::newRow("type " + t + ", anchors together") << type << QPoint(150, 150);
            QTest::newRow("type " + t + ", one column") << type << QPoint(150, 60);
            QTest::newRow("type " + t + ", one row") << type << QPoint(20, 150);
            // The time for this column, -3000000 * 60, still fits an int, so the row strains the
            // geometry and not the fixture's own conversion.
            QTest::newRow("type " + t + ", far outside") << type << QPoint(-3000000, 90000000);
        }
    }
    void degenerateFiguresNeitherCrashNorLoop()
    {
        QFETCH(int, type);
        QFETCH(QPoint, release);
        LinearChartMachine chart;
        auto* element = makeFigure(chart, type, QPoint(150, 150), release);
        QVERIFY(element);
        // Getting past this call is the check: a loop that adds a zero step would not return. It
        // also fills in the lines that the hit test below measures.
        painted(chart);
        double dist = -1;
        element->hitTest(QPoint(150, 152), &dist);
        // The exact distance differs by type and is left open, but NaN would slip through
        // comparisons with the 5 px limit, and the starting -1 would mean that nothing was
        // written.
        QVERIFY(!std::isnan(dist) && dist >= 0);
        // Paints once more with spacing 0, the value that figures limited by the number of bars
        // would divide by.
        chart.space = 0;
        painted(chart);
    }
};

// Provides the application object and runs the slots in order. As the Q_OBJECT class is declared
// in this .cpp, the .moc has to follow it.
QTEST_MAIN(TestDrawModel)
#include "tst_drawmodel.moc"
