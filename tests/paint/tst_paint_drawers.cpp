/*
 * Paints with KxQuillonLua_IdcDrawer on small black images and reads the pixels back, either as
 * short run strings along a row or column, or by comparing a whole image with one painted shape by
 * shape. A drawer is given the price at row 0, the data per pixel, a half width and a pen width,
 * and then takes its series as ScriptVectors. With lastOnly false a drawer leaves out the last bar
 * or segment, and with lastOnly true it draws just that one, so the test series carry an extra
 * last entry. Painters live in inner scopes that close before the image is read.
 */
#include "paint_test_support.h"
#include "script/KxQuillonLua_IdcDrawer.h"

#include <QPainter>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace PaintTest;

namespace {
// Doubles as the mark for a missing point in the line tests, which turn it into an invalid vector
// entry, and as a hostile value in its own right.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QPen shapePen(const QColor& color)
{
    // Takes the pen from the drawer's own factory, so a difference between the images can come
    // only from the shapes and not from cap or join settings.
    return KxQuillonLua_IdcDrawer::pen(color, 1);
}

// Candles, bars and pillars drawn one shape at a time with the pen and
// fillRect, as the drawers' rules say; the drawers must paint exactly this.
void referenceKline(QPainter& p, const QVector<double>& x, const QVector<double>& o, const QVector<double>& c,
                    const QVector<double>& h, const QVector<double>& l, double y0, double dpp, int w,
                    bool candles)
{
    // The cast cuts toward zero, so a value a little above y0 still lands on row 0: (100 - 100.4)
    // / 0.5 = -0.8 becomes 0.
    const auto row = [&](double v) { return int((y0 - v) / dpp); };
    // Stops before the last bar, as the drawers do with lastOnly false.
    for (int i = 0; i + 1 < x.size(); ++i) {
        // The tolerance is tested first, so a close above the open by less than 1e-12 is gray and
        // not red.
        const QColor color = std::fabs(c[i] - o[i]) <= 1e-12 ? QColor(Qt::gray)
                             : c[i] > o[i]                   ? QColor(Qt::red)
                                                             : QColor(Qt::green);
        p.setPen(shapePen(color));
        const int xi = int(x[i]), yO = row(o[i]), yC = row(c[i]), yH = row(h[i]), yL = row(l[i]);
        // The half width is applied before the cast, so the edge of a candle at 2.5 with w 3 is
        // int(-0.5) = 0, whereas counting back from xi would give -1.
        const int left = int(x[i] - w), right = int(x[i] + w);
        if (w <= 0) {
            p.drawLine(xi, yH, xi, yL);
        } else if (!candles) {
            p.drawLine(xi, yH, xi, yL);
            p.drawLine(left, yO, xi, yO);
            p.drawLine(xi, yC, right, yC);
        } else if (yO == yC) {
            p.drawLine(left, yO, right, yO);
            p.drawLine(xi, yH, xi, yL);
        } else if (c[i] >= o[i]) {
            // The close lies above the open, so the rectangle has a negative height. For rows 10
            // and 5 it is 5 - 10 = -5, and the outline falls on exactly those two rows. The -1 in
            // both directions makes up for the one pixel a stroked rectangle extends past its
            // size.
            const QRect body(QPoint(left, yO), QPoint(left + 2 * w - 1, yC - 1));
            p.drawRects(&body, 1);
            // The two wicks stop at the body, which keeps the inside hollow.
            p.drawLine(xi, yH, xi, yC);
            p.drawLine(xi, yO, xi, yL);
        } else {
            // The height is negative again. For an open on row 5 and a close on row 10 it is 5 -
            // 10 - 1 = -6, which fills rows 4 to 9: one row above the open, and not the close row.
            // QRect corners are inclusive, so the body is 2 * w + 1 columns wide.
            p.fillRect(QRect(QPoint(left, yC), QPoint(left + 2 * w, yO - 2)), color);
            p.drawLine(xi, yH, xi, yO);
            p.drawLine(xi, yC, xi, yL);
        }
    }
}

void referencePillar(QPainter& p, const QVector<double>& x, const QVector<double>& v,
                     const QVector<double>& d, double y0, double dpp, int w, int baseY)
{
    for (int i = 0; i + 1 < x.size(); ++i) {
        // Same tolerance as for candles, applied to the direction. The height of a pillar has no
        // say in its colour.
        const QColor color = std::fabs(d[i]) <= 1e-12 ? QColor(Qt::gray)
                             : d[i] < 0               ? QColor(Qt::green)
                                                      : QColor(Qt::red);
        p.setPen(shapePen(color));
        const int xi = int(x[i]), y = int((y0 - v[i]) / dpp);
        if (w <= 0) {
            p.drawLine(xi, y, xi, baseY);
        } else if (d[i] > 0) {
            // Both corners are inclusive, so a filled pillar reaches one row below the base: with
            // base 20 it ends on row 21.
            p.fillRect(QRect(QPoint(xi - w, y), QPoint(xi + w, baseY + 1)), color);
        } else {
            // The stroke adds a pixel to the right and below, so the outline ends on column xi + w
            // and on the base row itself, one row short of a filled pillar.
            const QRect outline(QPoint(xi - w, y), QPoint(xi + w - 1, baseY - 1));
            p.drawRects(&outline, 1);
        }
    }
}

std::unique_ptr<ScriptVector> vectorOf(const QVector<double>& values)
{
    // Marks each entry as set, NaN included. A series with gaps needs invalidate() afterwards.
    auto v = std::make_unique<ScriptVector>(values.size());
    for (int i = 0; i < values.size(); ++i)
        v->set(i, values[i]);
    return v;
}
} // namespace

// Rows are (priceAtY0 - value) / dataPerPix; with 20 and 1 a value v lies on row 20 - v.
class TestPaintDrawers : public QObject
{
    Q_OBJECT
private slots:
    void rowFormula_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("row");
        // (100 - 90) / 0.5 = 20.
        QTest::newRow("90 at 100 by 0.5") << 90.0 << 20;
        QTest::newRow("99.9 truncates to row 0") << 99.9 << 0;
        QTest::newRow("100.4 truncates toward zero") << 100.4 << 0;
        // (100 - 95.25) / 0.5 = 9.5, cut to 9.
        QTest::newRow("95.25") << 95.25 << 9;
    }
    void rowFormula()
    {
        QFETCH(double, value);
        QFETCH(int, row);
        QImage image = blackImage(16, 24);
        auto xs = vec({0, 10, 12});
        // The third point exists so that the segment from 0 to 10 is a settled one. The segment
        // leading to it is the last and is left out, so its value of 0 never shows.
        auto values = vec({value, value, 0});
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::white));
            KxQuillonLua_IdcDrawer(100, 0.5).drawLine(&p, xs.get(), values.get(), false);
        }
        QCOMPARE(rowRuns(image, row), QStringLiteral("W0-10"));
        QCOMPARE(columnRuns(image, 5), QStringLiteral("W%1").arg(row));
    }

    // One bar at x 6 (plus a last bar the drawer leaves out), halfWidth w.
    void kline_data()
    {
        QTest::addColumn<double>("open");
        QTest::addColumn<double>("close");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("low");
        QTest::addColumn<int>("halfWidth");
        QTest::addColumn<bool>("candles");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("leftEdge");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("rowRun");
        // Rising: hollow body outlined from the open row to the close row.
        QTest::newRow("rising candle, hollow up colour")
            << 10.0 << 15.0 << 18.0 << 5.0 << 2 << true << "R2-5 R10-15"
            << "R5-10" << 7 << "R4 R8";
        // Row 5 is the close row, where the top edge of the outline spans the full width; row 7
        // above lies in the hollow part and shows just the two sides.
        QTest::newRow("rising candle, body edge row")
            << 10.0 << 15.0 << 18.0 << 5.0 << 2 << true << "R2-5 R10-15"
            << "R5-10" << 5 << "R4-8";
        // Falling: a filled body from one row above the open down to above the close.
        QTest::newRow("falling candle, filled down colour")
            << 15.0 << 10.0 << 17.0 << 4.0 << 2 << true << "G3-16"
            << "G4-9" << 7 << "G4-8";
        // The fill stops one row above the close, so on row 10 there is only the wick.
        QTest::newRow("falling candle, row below the body")
            << 15.0 << 10.0 << 17.0 << 4.0 << 2 << true << "G3-16"
            << "G4-9" << 10 << "G6";
        // The value 12 gives row 8, where the arms of the cross lie; the high of 16 and the low of
        // 8 give rows 4 and 12.
        QTest::newRow("open equals close, gray cross") << 12.0 << 12.0 << 16.0 << 8.0 << 2 << true << "g4-12"
                                                       << "g8" << 8 << "g4-8";
        // The prices differ by 1e-13, so the bar is gray, yet the cast puts the close at 9.9999...
        // on row 9 and the open on row 10. It therefore has a body two rows high and is not a
        // cross.
        QTest::newRow("difference below 1e-12 is gray")
            << 10.0 << 10.0000000000001 << 16.0 << 8.0 << 2 << true << "g4-12"
            << "g9-10" << 9 << "g4-8";
        // The open of 10 is a tick on row 10 from the left edge to the centre, the close of 15 a
        // tick on row 5 from the centre to the right edge. Column 4 therefore shows the open tick
        // alone.
        QTest::newRow("bars: open tick left, close tick right")
            << 10.0 << 15.0 << 18.0 << 5.0 << 2 << false << "R2-15"
            << "R10" << 5 << "R6-8";
        QTest::newRow("bars: open tick row") << 10.0 << 15.0 << 18.0 << 5.0 << 2 << false << "R2-15"
                                             << "R10" << 10 << "R4-6";
        // Without a width neither body nor ticks are drawn, whatever the candle flag says.
        QTest::newRow("halfWidth 0: only high to low") << 10.0 << 15.0 << 18.0 << 5.0 << 0 << true << "R2-15"
                                                       << "" << 7 << "R6";
        // A negative half width behaves like 0 and does not mirror the body.
        QTest::newRow("negative halfWidth: only high to low")
            << 15.0 << 10.0 << 18.0 << 5.0 << -3 << true << "G2-15"
            << "" << 7 << "G6";
    }
    void kline()
    {
        QFETCH(double, open);
        QFETCH(double, close);
        QFETCH(double, high);
        QFETCH(double, low);
        QFETCH(int, halfWidth);
        QFETCH(bool, candles);
        QFETCH(QString, centre);
        QFETCH(QString, leftEdge);
        QFETCH(int, row);
        QFETCH(QString, rowRun);
        QImage image = blackImage(24, 24);
        // The second bar, at x 20, has values that would be visible on the image, so the empty
        // column checked at the end shows that it was really left out.
        auto xs = vec({6, 20});
        auto opens = vec({open, 1});
        auto closes = vec({close, 2});
        auto highs = vec({high, 3});
        auto lows = vec({low, 0});
        {
            QPainter p(&image);
            KxQuillonLua_IdcDrawer(20, 1, halfWidth, 1)
                .drawKline(&p, xs.get(), opens.get(), closes.get(), highs.get(), lows.get(), Qt::red,
                           Qt::green, candles, false);
        }
        QCOMPARE(columnRuns(image, 6), centre);
        QCOMPARE(columnRuns(image, 4), leftEdge);
        QCOMPARE(rowRuns(image, row), rowRun);
        QCOMPARE(columnRuns(image, 20), QString()); // the last bar is left to lastOnly
    }

    void klineZeroScaleDrawsNothing()
    {
        QImage image = blackImage(24, 24);
        auto xs = vec({6, 12, 18});
        auto v = vec({1, 2, 3});
        {
            QPainter p(&image);
            // A scale of 1e-13 already counts as zero. drawKline then paints nothing, where a
            // division would send each row far off the image; drawLine does the same for a scale
            // of exactly 0.
            KxQuillonLua_IdcDrawer(20, 1e-13, 2, 1)
                .drawKline(&p, xs.get(), v.get(), v.get(), v.get(), v.get(), Qt::red, Qt::green, true, false);
            KxQuillonLua_IdcDrawer(20, 0, 2, 1).drawLine(&p, xs.get(), v.get(), false);
        }
        QVERIFY(allBlack(image));
    }

    void klinePenWidth()
    {
        QImage image = blackImage(24, 24);
        auto xs = vec({6, 20});
        auto v = vec({10, 0});
        auto highs = vec({18, 0});
        auto lows = vec({2, 0});
        {
            QPainter p(&image);
            KxQuillonLua_IdcDrawer(20, 1, 0, 3)
                .drawKline(&p, xs.get(), v.get(), v.get(), highs.get(), lows.get(), Qt::red, Qt::green, true,
                           false);
        }
        // A pen of width 3 is centred on x 6 and covers columns 5 to 7. Open and close are equal,
        // hence gray.
        QCOMPARE(rowRuns(image, 10), QStringLiteral("g5-7"));
    }

    // Which of the bars at x = 2, 6, 10, 14, 18 a drawer covers.
    void range_data()
    {
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("lastOnly");
        QTest::addColumn<QString>("drawn");
        QTest::newRow("5 bars: all but the last") << 5 << false << "XXXX.";
        QTest::newRow("5 bars, last only") << 5 << true << "....X";
        QTest::newRow("1 bar: nothing") << 1 << false << ".";
        QTest::newRow("1 bar, last only") << 1 << true << "X";
        QTest::newRow("no bars") << 0 << false << "";
        QTest::newRow("no bars, last only") << 0 << true << "";
    }
    void range()
    {
        QFETCH(int, bars);
        QFETCH(bool, lastOnly);
        QFETCH(QString, drawn);
        // ScriptVector is built by size here, so that the rows with no bars pass vectors of length
        // 0.
        ScriptVector xs(bars), opens(bars), closes(bars), highs(bars), lows(bars), dirs(bars);
        for (int i = 0; i < bars; ++i) {
            xs.set(i, 2 + 4 * i);
            opens.set(i, 10);
            closes.set(i, 12);
            highs.set(i, 15);
            lows.set(i, 5);
            dirs.set(i, 1);
        }
        // Bars stand 4 pixels apart and reach 1 pixel to each side, so a painted column belongs to
        // one bar alone and any colour in it means that the bar was drawn.
        auto drawnBars = [&](const QImage& image) {
            QString s;
            for (int i = 0; i < bars; ++i)
                s += columnRuns(image, 2 + 4 * i).isEmpty() ? QLatin1Char('.') : QLatin1Char('X');
            return s;
        };
        QImage kline = blackImage(24, 24);
        QImage pillar = blackImage(24, 24);
        QImage vline = blackImage(24, 24);
        {
            QPainter p(&kline);
            KxQuillonLua_IdcDrawer(20, 1, 1, 1)
                .drawKline(&p, &xs, &opens, &closes, &highs, &lows, Qt::red, Qt::green, true, lastOnly);
        }
        {
            QPainter p(&pillar);
            KxQuillonLua_IdcDrawer(20, 1, 1, 1)
                .drawPillar(&p, &xs, &highs, &dirs, Qt::red, Qt::green, 20, lastOnly);
        }
        {
            // Values 1..n give every bar a line of its own.
            ScriptVector values(bars);
            for (int i = 0; i < bars; ++i)
                values.set(i, i + 1);
            // drawVline takes its scale from the spread of the values. A single bar has none and
            // would end in the case that vlineWithoutSpread() covers.
            if (bars > 1) {
                QPainter p(&vline);
                KxQuillonLua_IdcDrawer(0, 0).drawVline(&p, &xs, &values, 0, 20, Qt::red, Qt::green, lastOnly);
            }
        }
        QCOMPARE(drawnBars(kline), drawn);
        QCOMPARE(drawnBars(pillar), drawn);
        if (bars > 1)
            QCOMPARE(drawnBars(vline), drawn);
    }

    // Points at x = 0, 4, 8, 12, 16 on row 10; nil (nan marks it) clears a point.
    void line_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<bool>("lastOnly");
        QTest::addColumn<QString>("row10");
        // Five points make four segments. The first three are settled and reach x 12; the fourth,
        // from 12 to 16, belongs to lastOnly.
        QTest::newRow("settled points 0..3") << QVector<double>{10, 10, 10, 10, 10} << false << "W0-12";
        QTest::newRow("current segment 3..4") << QVector<double>{10, 10, 10, 10, 10} << true << "W12-16";
        // A missing point takes away the segments on both sides of it, 0 to 1 and 1 to 2, which
        // leaves 2 to 3.
        QTest::newRow("gap at point 1") << QVector<double>{10, kNaN, 10, 10, 10} << false << "W8-12";
        QTest::newRow("gap at the last point") << QVector<double>{10, 10, 10, 10, kNaN} << true << "";
        QTest::newRow("two points, current") << QVector<double>{10, 10} << true << "W0-4";
        QTest::newRow("two points, settled: nothing") << QVector<double>{10, 10} << false << "";
    }
    void line()
    {
        QFETCH(QVector<double>, values);
        QFETCH(bool, lastOnly);
        QFETCH(QString, row10);
        ScriptVector xs(values.size());
        ScriptVector v(values.size());
        for (int i = 0; i < values.size(); ++i) {
            xs.set(i, 4 * i);
            // An entry that is never set stays invalid, which is how nil looks to the drawer.
            if (!std::isnan(values[i]))
                v.set(i, values[i]);
        }
        QImage image = blackImage(20, 20);
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::white));
            KxQuillonLua_IdcDrawer(20, 1).drawLine(&p, &xs, &v, lastOnly);
        }
        QCOMPARE(rowRuns(image, 10), row10);
    }

    void lineSkipsInvalidX()
    {
        auto v = vec({10, 10, 10, 10});
        // The x of point 1 is never set. The last segment runs from point 2 to point 3, which both
        // have an x, so it appears from 8 to 12.
        ScriptVector xs(4);
        xs.set(0, 0);
        xs.set(2, 8);
        xs.set(3, 12);
        QImage image = blackImage(20, 20);
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::white));
            KxQuillonLua_IdcDrawer(20, 1).drawLine(&p, &xs, v.get(), true);
        }
        QCOMPARE(rowRuns(image, 10), QStringLiteral("W8-12"));
    }

    // One pillar at x 6 with base row 20, halfWidth w.
    void pillar_data()
    {
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("direction");
        QTest::addColumn<int>("halfWidth");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("leftEdge");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("rowRun");
        QTest::newRow("rising: filled to one below the base") << 10.0 << 1.0 << 2 << "R10-21"
                                                              << "R10-21" << 15 << "R4-8";
        // The height of 15 gives row 5. The outline touches the centre column only on its top and
        // bottom rows, 5 and 20, while the left edge runs between them.
        QTest::newRow("falling: outline down to the base") << 15.0 << -1.0 << 2 << "G5 G20"
                                                           << "G5-20" << 15 << "G4 G8";
        QTest::newRow("no direction: gray outline") << 15.0 << 0.0 << 2 << "g5 g20"
                                                    << "g5-20" << 20 << "g4-8";
        // Within the 1e-12 tolerance, so the sign is ignored and the outline is gray and not
        // green.
        QTest::newRow("tiny direction counts as none") << 15.0 << -1e-13 << 2 << "g5 g20"
                                                       << "g5-20" << 20 << "g4-8";
        // One line from row 8 to the base, with no extra row below it.
        QTest::newRow("halfWidth 0: a line to the base") << 12.0 << -1.0 << 0 << "G8-20"
                                                         << "" << 15 << "G6";
    }
    void pillar()
    {
        QFETCH(double, height);
        QFETCH(double, direction);
        QFETCH(int, halfWidth);
        QFETCH(QString, centre);
        QFETCH(QString, leftEdge);
        QFETCH(int, row);
        QFETCH(QString, rowRun);
        QImage image = blackImage(24, 24);
        auto xs = vec({6, 20});
        auto heights = vec({height, 5});
        auto dirs = vec({direction, 1});
        {
            QPainter p(&image);
            KxQuillonLua_IdcDrawer(20, 1, halfWidth, 1)
                .drawPillar(&p, xs.get(), heights.get(), dirs.get(), Qt::red, Qt::green, 20, false);
        }
        QCOMPARE(columnRuns(image, 6), centre);
        QCOMPARE(columnRuns(image, 4), leftEdge);
        QCOMPARE(rowRuns(image, row), rowRun);
        QCOMPARE(columnRuns(image, 20), QString());
    }

    void pillarZeroScaleMarksTheBase()
    {
        QImage image = blackImage(24, 24);
        auto xs = vec({6, 12, 20});
        auto heights = vec({10, 12, 5});
        auto dirs = vec({1, -1, 1});
        {
            QPainter p(&image);
            // With no usable scale drawPillar does not give up as drawKline does: each settled
            // pillar shrinks to a gray mark on the base row, whatever its height and direction.
            KxQuillonLua_IdcDrawer(20, 0, 2, 1)
                .drawPillar(&p, xs.get(), heights.get(), dirs.get(), Qt::red, Qt::green, 20, false);
            // The same call with half width 0 on base row 22, where a mark is one pixel wide.
            KxQuillonLua_IdcDrawer(20, 0, 0, 1)
                .drawPillar(&p, xs.get(), heights.get(), dirs.get(), Qt::red, Qt::green, 22, false);
        }
        QCOMPARE(rowRuns(image, 20), QStringLiteral("g4-8 g10-14"));
        QCOMPARE(rowRuns(image, 22), QStringLiteral("g6 g12"));
        QCOMPARE(columnRuns(image, 6), QStringLiteral("g20 g22"));
    }

    void vline()
    {
        QImage image = blackImage(20, 40);
        auto xs = vec({2, 6, 10, 14});
        // The values spread over 8 units, from -2 to 6, on 32 rows, so a pixel is 0.25 and zero
        // lies on row 6 / 0.25 = 24. The 6 rises from there to row 0, the 3 to row 12, and the -2
        // hangs down to row 32. The last entry is not drawn.
        auto values = vec({6, -2, 3, 0});
        {
            QPainter p(&image);
            p.setPen(QPen(Qt::blue));
            KxQuillonLua_IdcDrawer(0, 0).drawVline(&p, xs.get(), values.get(), 0, 32, Qt::red, Qt::green,
                                                   false);
            // The painter's state is given back as it was.
            QCOMPARE(p.pen().color(), QColor(Qt::blue));
        }
        QCOMPARE(columnRuns(image, 2), QStringLiteral("R0-24"));
        QCOMPARE(columnRuns(image, 6), QStringLiteral("G24-32"));
        QCOMPARE(columnRuns(image, 10), QStringLiteral("R12-24"));
        QCOMPARE(columnRuns(image, 14), QString());
    }

    void vlineWithoutSpread_data()
    {
        QTest::addColumn<QVector<double>>("values");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        // Three ways to end without a usable scale: no spread in the values, no height to draw in,
        // and a spread that is not finite.
        QTest::newRow("all values equal") << QVector<double>{3, 3, 3} << 0 << 32;
        QTest::newRow("top equals bottom") << QVector<double>{1, 5, 3} << 10 << 10;
        QTest::newRow("infinite spread") << QVector<double>{-kInf, 5, 3} << 0 << 32;
    }
    void vlineWithoutSpread()
    {
        QFETCH(QVector<double>, values);
        QFETCH(int, top);
        QFETCH(int, bottom);
        ScriptVector xs(values.size()), v(values.size());
        for (int i = 0; i < values.size(); ++i) {
            xs.set(i, 2 + 4 * i);
            v.set(i, values[i]);
        }
        QImage image = blackImage(20, 40);
        // Also part of the check: Qt fails the test if the announced message does not appear. It
        // must be announced before the call that prints it.
        QTest::ignoreMessage(QtDebugMsg, "FuzzyIsNull(dataperpix) at KxQuillonLua_IdcDrawer::drawVlineIdc");
        {
            QPainter p(&image);
            KxQuillonLua_IdcDrawer(0, 0).drawVline(&p, &xs, &v, top, bottom, Qt::red, Qt::green, false);
        }
        QVERIFY(allBlack(image));
    }

    // The x vector is the series; shorter companions bound it instead of being read past.
    // A seeded random walk of bars, spaced so that neighbours overlap or not,
    // drawn by the drawers and shape by shape: the same pixels, the pen left
    // as the last shape's.
    void batchedShapesMatchOneByOne_data()
    {
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("halfWidth");
        QTest::addColumn<bool>("candles");
        // A candle with half width 3 covers 7 columns, so a spacing of 9 keeps neighbours apart.
        // At 2.5 they overlap, and the later one has to paint over the earlier.
        QTest::newRow("candles apart") << 9.0 << 3 << true;
        QTest::newRow("candles overlapping their neighbours") << 2.5 << 3 << true;
        // About three candles share a pixel column, so the order of shapes decides nearly every
        // pixel.
        QTest::newRow("many candles to a column") << 0.3 << 2 << true;
        QTest::newRow("bars overlapping") << 2.5 << 3 << false;
        QTest::newRow("lines only") << 1.5 << 0 << true;
    }
    void batchedShapesMatchOneByOne()
    {
        QFETCH(double, spacing);
        QFETCH(int, halfWidth);
        QFETCH(bool, candles);
        const int bars = 400;
        QVector<double> x, o, c, h, l, vol, dir;
        // A constant seed gives the same walk on each run, so a failure can be repeated. The
        // unsigned multiplication wraps by definition.
        quint32 seed = 7;
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 give a number from 0 up to, but not including, 1.
            return double(seed >> 8) / double(1 << 24);
        };
        double price = 50;
        for (int i = 0; i < bars; ++i) {
            const double open = price;
            // Now and then a bar that does not move: gray, a flat body.
            price = i % 17 == 0 ? open : std::max(5.0, std::min(95.0, price + (next() - 0.5) * 6));
            x << 3 + i * spacing;
            o << open;
            c << price;
            // High and low are taken outward from the open and the close, so the wicks never end
            // inside the body.
            h << std::max(open, price) + next() * 3;
            l << std::min(open, price) - next() * 3;
            vol << next() * 100;
            // Zero on every 13th bar, and also on the bars whose price stood still, so the gray
            // outline occurs among the filled and the green pillars.
            dir << (i % 13 == 0 ? 0.0 : price - open);
        }
        // The 8 extra columns leave room for the half of the last candle that extends past its x.
        const int width = int(3 + bars * spacing) + 8;
        QImage drawn = blackImage(width, 240), expected = blackImage(width, 240);
        {
            QPainter p(&drawn);
            const KxQuillonLua_IdcDrawer kline(100, 0.5, halfWidth, 1);
            auto xs = vectorOf(x), os = vectorOf(o), cs = vectorOf(c), hs = vectorOf(h), ls = vectorOf(l);
            kline.drawKline(&p, xs.get(), os.get(), cs.get(), hs.get(), ls.get(), Qt::red, Qt::green, candles,
                            false);
            // The last settled bar is number bars - 2. The pen must be left in its colour, as it
            // would be after drawing the shapes one at a time.
            QCOMPARE(p.pen(), shapePen(std::fabs(c[bars - 2] - o[bars - 2]) <= 1e-12 ? QColor(Qt::gray)
                                       : c[bars - 2] > o[bars - 2]                   ? QColor(Qt::red)
                                                                                     : QColor(Qt::green)));
            // A brush left over from a filled body would fill the outlines that the painter draws
            // next.
            QCOMPARE(p.brush().style(), Qt::NoBrush);
            // The pillars go over the candles already painted. The reference below keeps the same
            // order, without which the overlapping pixels would differ.
            const KxQuillonLua_IdcDrawer pillar(100, 1, halfWidth, 1);
            auto vs = vectorOf(vol), ds = vectorOf(dir);
            pillar.drawPillar(&p, xs.get(), vs.get(), ds.get(), Qt::red, Qt::green, 230, false);
        }
        {
            QPainter p(&expected);
            referenceKline(p, x, o, c, h, l, 100, 0.5, halfWidth, candles);
            referencePillar(p, x, vol, dir, 100, 1, halfWidth, 230);
        }
        QVERIFY(drawn == expected);
    }

    // A line series with gaps drawn by the drawer and segment by segment with
    // the same pen: the same pixels, also for pens whose segments may not be
    // handed over together (dashes run on, translucent joints blend twice).
    void lineSegmentsMatchOneByOne_data()
    {
        QTest::addColumn<QPen>("pen");
        QTest::addColumn<bool>("antialiased");
        QTest::newRow("solid one-pixel pen") << KxQuillonLua_IdcDrawer::pen(Qt::white, 1) << false;
        QTest::newRow("dotted pen") << KxQuillonLua_IdcDrawer::pen(Qt::white, 1, Qt::DotLine) << false;
        QTest::newRow("translucent pen")
            << KxQuillonLua_IdcDrawer::pen(QColor(255, 255, 255, 120), 1) << false;
        QTest::newRow("wide pen") << KxQuillonLua_IdcDrawer::pen(Qt::white, 3) << false;
        // Same pen as in the first row; the difference is the render hint, which makes the ends of
        // neighbouring segments blend.
        QTest::newRow("antialiased") << KxQuillonLua_IdcDrawer::pen(Qt::white, 1) << true;
    }
    void lineSegmentsMatchOneByOne()
    {
        QFETCH(QPen, pen);
        QFETCH(bool, antialiased);
        const int points = 300;
        QVector<double> x, v;
        double value = 50;
        quint32 seed = 3;
        for (int i = 0; i < points; ++i) {
            seed = seed * 1664525u + 1013904223u;
            value = std::max(5.0, std::min(95.0, value + (double(seed >> 8) / double(1 << 24) - 0.5) * 8));
            x << 2 + i * 1.5;
            // Leaves out points 5, 42, 79 and so on, so the series falls into runs that must not
            // be joined across a gap.
            v << (i % 37 == 5 ? kNaN : value);
        }
        auto xs = vectorOf(x), vs = vectorOf(v);
        for (int i = 0; i < points; ++i) {
            // vectorOf() stored the NaN as a set value; this turns it into a missing point.
            if (std::isnan(v[i]))
                vs->invalidate(i);
        }
        // The last x is 2 + 299 * 1.5 = 450.5 and the values stay between 5 and 95, so the whole
        // series fits the image.
        QImage drawn = blackImage(460, 120), expected = blackImage(460, 120);
        // One loop for both images keeps hint and pen the same for them, so that only the way of
        // drawing differs.
        for (QImage* image : {&drawn, &expected}) {
            QPainter p(image);
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            p.setPen(pen);
            if (image == &drawn) {
                KxQuillonLua_IdcDrawer(100, 1).drawLine(&p, xs.get(), vs.get(), false);
                continue;
            }
            // The final segment is left out, as with lastOnly false, and a segment is drawn only
            // if both its ends exist.
            for (int i = 1; i + 1 < points; ++i) {
                if (!std::isnan(v[i - 1]) && !std::isnan(v[i]))
                    p.drawLine(QLine(int(x[i - 1]), int(100 - v[i - 1]), int(x[i]), int(100 - v[i])));
            }
        }
        QVERIFY(drawn == expected);
    }

    void shorterVectorsBoundTheSeries()
    {
        auto xs = vec({2, 6, 10, 14, 18});
        // Two opens and closes against five x values cut the series to two bars. The settled bar
        // is then the one at x 2 and the last one at x 6, not at x 18.
        auto two = vec({10, 10});
        auto highs = vec({15, 15, 15, 15, 15});
        auto lows = vec({5, 5, 5, 5, 5});
        QImage image = blackImage(24, 24);
        {
            QPainter p(&image);
            KxQuillonLua_IdcDrawer drawer(20, 1, 1, 1);
            drawer.drawKline(&p, xs.get(), two.get(), two.get(), highs.get(), lows.get(), Qt::red, Qt::green,
                             true, false);
            drawer.drawKline(&p, xs.get(), two.get(), two.get(), highs.get(), lows.get(), Qt::red, Qt::green,
                             true, true);
            drawer.drawPillar(&p, xs.get(), two.get(), highs.get(), Qt::red, Qt::green, 20, true);
            drawer.drawVline(&p, xs.get(), two.get(), 0, 20, Qt::red, Qt::green, true);
            drawer.drawLine(&p, xs.get(), two.get(), true);
        }
        QVERIFY(!columnRuns(image, 2).isEmpty());
        QVERIFY(!columnRuns(image, 6).isEmpty());
        // The x value 10 exists, but its bar has no open or close, so nothing may appear there in
        // any of the five calls.
        QCOMPARE(columnRuns(image, 10), QString());
    }

    // Nothing here may reach an int conversion unchecked (the sanitizer build
    // watches) nor hang the raster engine.
    void hostileValuesAreHarmless_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("dataPerPix");
        QTest::addColumn<int>("halfWidth");
        QTest::newRow("nan") << kNaN << 1.0 << 2;
        QTest::newRow("+inf") << kInf << 1.0 << 2;
        QTest::newRow("-inf") << -kInf << 1.0 << 2;
        QTest::newRow("huge") << 1e300 << 1.0 << 2;
        // Just above the limit under which a scale counts as zero, so the division does take
        // place: (20 - 5) / 2e-12 is 7.5e12, far beyond an int.
        QTest::newRow("tiny scale") << 5.0 << 2e-12 << 2;
        QTest::newRow("nan scale") << 5.0 << kNaN << 2;
        // Doubling this, or adding an x to it, leaves the int range.
        QTest::newRow("huge halfWidth") << 5.0 << 1.0 << std::numeric_limits<int>::max();
        // This value has no positive counterpart in an int, so even changing its sign would
        // overflow.
        QTest::newRow("most negative halfWidth") << 5.0 << 1.0 << std::numeric_limits<int>::min();
    }
    void hostileValuesAreHarmless()
    {
        QFETCH(double, value);
        QFETCH(double, dataPerPix);
        QFETCH(int, halfWidth);
        // Ordinary entries stand beside the hostile ones, so that some shapes have one usable end.
        // The closing 1e10 is finite but too large for an int and is what lastOnly meets.
        auto xs = vec({value, 5, value, 1e10});
        auto v = vec({value, 1, -value, value});
        auto w = vec({1, value, 2, -1});
        QImage image = blackImage(32, 32);
        QPainter p(&image);
        KxQuillonLua_IdcDrawer drawer(20, dataPerPix, halfWidth, 1);
        // No pixels are compared; a row passes if all calls return. Both values of lastOnly are
        // needed to reach the settled bars and the last one.
        for (bool lastOnly : {false, true}) {
            for (bool candles : {false, true})
                drawer.drawKline(&p, xs.get(), v.get(), w.get(), v.get(), w.get(), Qt::red, Qt::green,
                                 candles, lastOnly);
            drawer.drawPillar(&p, xs.get(), v.get(), w.get(), Qt::red, Qt::green, 20, lastOnly);
            // A base at the top of the int range leaves no room for the extra row under a filled
            // pillar.
            drawer.drawPillar(&p, xs.get(), v.get(), w.get(), Qt::red, Qt::green, INT_MAX, lastOnly);
            drawer.drawLine(&p, xs.get(), v.get(), lastOnly);
            drawer.drawVline(&p, xs.get(), v.get(), 0, 30, Qt::red, Qt::green, lastOnly);
            // The distance from top to bottom does not fit an int here.
            drawer.drawVline(&p, xs.get(), w.get(), INT_MIN, INT_MAX, Qt::red, Qt::green, lastOnly);
        }
    }
};

QTEST_MAIN(TestPaintDrawers)
#include "tst_paint_drawers.moc"
