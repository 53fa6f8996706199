/*
 * Tests the widgets around the main window: border and caption hit testing, button painting, the
 * server clock, the link-state lamp and the totals strip. Where a slot has a partner ending in
 * _data, Qt Test runs the partner first and then calls the slot once per row. Painting is checked
 * by grabbing a widget or drawing into an image and reading pixels back. The lamp tests drive the
 * widget through signals, from a fake link or from a real link to a local TCP peer. The totals
 * tests fill the data pool first, because the strip reads its sums from that shared pool, and from
 * the quote list's current page when a main window exists.
 */
#include <QtTest>

#include <QHelpEvent>
#include <QPainter>
#include <QThread>
#include <cmath>
#include <limits>

#include "app/mainwindow/KxQuillonUi_LeftTabBtn.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/mainwindow/KxQuillonUi_NetstateIndicator.h"
#include "app/mainwindow/KxQuillonUi_TSYTotalInfo.h"
#include "app/mainwindow/KxQuillonUi_TimeWidget.h"
#include "app/mainwindow/KxQuillonUi_TitleBtn.h"
#include "market/KxQuillon_DataPool.h"
#include "platform/KxText.h"
#include "platform/KxWindowHitTest.h"
#include "platform/Vy_LongLinkInterface.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonUi_TrendWindow.h"
#include "tests/scripts/ChartScriptFixture.h"
#include "tools/kxsim/KxSim_TcpHarness.h"
#include "ui_KxQuillonUi_MainWindow.h"

using namespace KxWindowHitTest;

// Stands in for a long link: the three signals an indicator follows.
class FakeLink : public QObject
{
    Q_OBJECT
signals:
    // The rows of indicatorStates() pin the meaning of the argument: 1 is connected, while 0 and 2
    // both end as disconnected.
    void signal_NetStateChanged(int state);
    void signal_Reconnect();
    void signal_ReconnectError();
    void signal_ReconnectTimer(int seconds);
};

namespace {

// Bounding box of the pixels that differ from the image's corner pixel.
QRect inkBox(const QImage& image)
{
    // The corner pixel is taken as the background colour, so a caller must keep (0, 0) free of ink
    // or the result is inverted.
    const QRgb background = image.pixel(0, 0);
    // A default QRect is null, and uniting a null rectangle with another yields the other.
    // Differing pixels at (3, 4) and (7, 9) give x 3..7 and y 4..9; an image of one colour leaves
    // the box null, which callers test with isNull().
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// One exactly matching pixel is enough. QColor built from a QRgb ignores alpha, so only red, green
// and blue are compared, and blended or antialiased shades do not match.
bool hasColour(const QImage& image, QColor colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) == colour)
                return true;
    return false;
}

// Makes a picture of one flat colour, so that an exact pixel comparison can recognise it after
// painting. The position arithmetic in titleButtonPicture() relies on the default size of 10 x 10.
QPixmap solid(QColor colour, int w = 10, int h = 10)
{
    QPixmap pixmap(w, h);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here. A _data slot is tied to its test by name alone, so both have to be renamed together.
class TestMainWinParts : public QObject
{
    Q_OBJECT
private slots:
    void hitTest_data();
    void hitTest();
    void hitTestEdgesAndCursors();

    void leftTabCaptionIsAColumn_data();
    void leftTabCaptionIsAColumn();
    void leftTabButtonsShareOneStyle();
    void titleButtonPicture();
    void titleButtonReadsPicturesOnce();
    void titleButtonHoverPicture();

    void clockBeforeServerTime();
    void clockFollowsServerTime_data();
    void clockFollowsServerTime();
    void clockCrossesMidnight();

    void indicatorStates_data();
    void indicatorStates();
    void indicatorFromLinkThread();
    void indicatorFollowsARealLink();
    void indicatorPaintsStatePicture();
    void indicatorTooltipPopup();

    void totals_data();
    void totals();
    void totalsKeepEveryYuan();
    void totalsOverThePool();
    void totalsRepaintCoalesced();
    void totalsFollowTheQuotePage_data();
    void totalsFollowTheQuotePage();
    void totalsOfTheShippedQuoteList_data();
    void totalsOfTheShippedQuoteList();
};

// --- Hit test --------------------------------------------------------------

void TestMainWinParts::hitTest_data()
{
    // Zones are stored as int, so the zone enum needs no metatype declaration to be used as a
    // column type.
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<int>("expected");

    // A 400 x 300 window whose head strip is (2,2) 396 x 26 with a close
    // button at its right end and a hidden-by-omission update button.
    QTest::newRow("top-left corner") << false << QPoint(0, 0) << int(TopLeft);
    // The border is four pixels deep, offsets 0 to 3. (3, 3) is the innermost pixel that still
    // counts for both the top and the left edge, hence the corner.
    QTest::newRow("top-left, 3 in") << false << QPoint(3, 3) << int(TopLeft);
    QTest::newRow("top edge") << false << QPoint(200, 1) << int(Top);
    QTest::newRow("top-right corner") << false << QPoint(399, 0) << int(TopRight);
    // On the far sides the border covers the last four pixels: x 396..399 of a width of 400, and y
    // 296..299 of a height of 300.
    QTest::newRow("right edge") << false << QPoint(397, 150) << int(Right);
    QTest::newRow("bottom-right corner") << false << QPoint(399, 299) << int(BottomRight);
    QTest::newRow("bottom edge") << false << QPoint(200, 296) << int(Bottom);
    QTest::newRow("bottom-left corner") << false << QPoint(2, 298) << int(BottomLeft);
    QTest::newRow("left edge") << false << QPoint(0, 150) << int(Left);
    // Offset 4 is the first pixel past the border. The next row mirrors it at the bottom: 299 -
    // 295 = 4, so y 295 is client while y 296 is still border.
    QTest::newRow("exactly 4 from left edge") << false << QPoint(4, 150) << int(Client);
    QTest::newRow("exactly 4 from bottom edge") << false << QPoint(200, 295) << int(Client);
    // The point lies inside the caption rectangle, yet the first row past the top border is
    // expected to be client, not caption.
    QTest::newRow("exactly 4 from top, in head") << false << QPoint(200, 4) << int(Client);
    QTest::newRow("title band") << false << QPoint(100, 15) << int(Caption);
    QTest::newRow("last caption row") << false << QPoint(100, 26) << int(Caption);
    // The caption rectangle starts at y 2 with height 26, so its bottom() is 27. The expected
    // caption ends one row earlier, at 26.
    QTest::newRow("below the caption strip") << false << QPoint(100, 27) << int(Client);
    // The button covers x 370..395 inside the caption. It has to answer as client, because a
    // caption hit there would start a window move instead of a click.
    QTest::newRow("button excluded") << false << QPoint(380, 15) << int(Client);
    QTest::newRow("body") << false << QPoint(200, 150) << int(Client);
    // A maximised window has no resize borders, so points that gave an edge above fall through to
    // the caption and client checks.
    QTest::newRow("maximised: left edge is client") << true << QPoint(0, 150) << int(Client);
    QTest::newRow("maximised: bottom edge is client") << true << QPoint(200, 299) << int(Client);
    // Row 2 is the first row of the caption rectangle and counts as caption here, because no
    // border takes precedence. Row 0 in the next case lies above the rectangle and is client.
    QTest::newRow("maximised: top edge is caption") << true << QPoint(100, 2) << int(Caption);
    QTest::newRow("maximised: above the head strip") << true << QPoint(100, 0) << int(Client);
    QTest::newRow("maximised: button still excluded") << true << QPoint(380, 15) << int(Client);
}

void TestMainWinParts::hitTest()
{
    QFETCH(bool, maximised);
    QFETCH(QPoint, pos);
    QFETCH(int, expected);

    Frame frame;
    frame.size = QSize(400, 300);
    frame.maximised = maximised;
    frame.caption = QRect(2, 2, 396, 26);
    frame.buttons = {QRect(370, 2, 26, 26)};
    // -2 is neither a button index nor the -1 for no button, so an untouched output argument fails
    // the comparison below.
    int button = -2;
    QCOMPARE(int(KxWindowHitTest::hitTest(frame, pos, &button)), expected);
    // (380, 15) is the only tested point inside the button's rectangle and must report index 0.
    // Each other row must reset the output to -1.
    QCOMPARE(button, pos == QPoint(380, 15) ? 0 : -1);
}

void TestMainWinParts::hitTestEdgesAndCursors()
{
    // A window too small for its borders: opposite edges at once give way.
    Frame tiny;
    // With a side of 6 and a border of 4, the point (3, 3) is 3 from the left and top and 2 from
    // the right and bottom, so it is inside all four borders at once.
    tiny.size = QSize(6, 6);
    QCOMPARE(KxWindowHitTest::hitTest(tiny, QPoint(3, 3)), Transparent);

    // Corner zones map to two edges joined together and side zones to one. Zones that do not
    // resize must give an empty set, which is what tells a caller there is no edge to drag.
    QCOMPARE(edgesOf(TopLeft), Qt::TopEdge | Qt::LeftEdge);
    QCOMPARE(edgesOf(BottomRight), Qt::BottomEdge | Qt::RightEdge);
    QCOMPARE(edgesOf(Right), Qt::Edges(Qt::RightEdge));
    QCOMPARE(edgesOf(Caption), Qt::Edges());
    QCOMPARE(edgesOf(Transparent), Qt::Edges());
    QCOMPARE(cursorOf(TopRight), Qt::SizeBDiagCursor);
    QCOMPARE(cursorOf(Bottom), Qt::SizeVerCursor);
    QCOMPARE(cursorOf(Client), Qt::ArrowCursor);
    // Without a window there is nothing to move or resize, so the call has to return false.
    QVERIFY(!startSystemAction(nullptr, Caption));
}

// --- Tab and title buttons -------------------------------------------------

void TestMainWinParts::leftTabCaptionIsAColumn_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("four characters") << QStringLiteral("行情报价");
    QTest::newRow("five characters") << QStringLiteral("多品种同列");
    // An empty caption must draw nothing at all; the test returns early for this row because there
    // are no cells to measure.
    QTest::newRow("empty") << QString();
}

void TestMainWinParts::leftTabCaptionIsAColumn()
{
    QFETCH(QString, caption);
    QImage image(30, 120, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    QFont font = painter.font();
    // A pixel size keeps the line height independent of the screen's DPI. Five lines have to fit
    // into the 120 pixels of the image, so a line may be at most 24 high.
    font.setPixelSize(13);
    painter.setFont(font);
    QPalette palette;
    palette.setColor(QPalette::ButtonText, Qt::white);
    // The rectangle passed in is ignored: the column spans the painter's window.
    KxQuillonUi_LeftTabBtn::sharedStyle()->drawItemText(&painter, QRect(0, 0, 5, 5), Qt::AlignLeft, palette,
                                                        true, caption, QPalette::ButtonText);
    // The metrics belong to the font the painter is using, so they are read before end(). The
    // painter must then be finished before the image is inspected.
    const int lineHeight = painter.fontMetrics().height();
    painter.end();

    const QRect ink = inkBox(image);
    if (caption.isEmpty()) {
        QVERIFY(ink.isNull());
        return;
    }
    // The column is centred vertically. For a line height of 19, four characters take 76 pixels,
    // so top is (120 - 76) / 2 = 22 and the cells start at 22, 41, 60 and 79.
    const int top = (image.height() - caption.size() * lineHeight) / 2;
    // ink.bottom() is the last inked row, while top plus the column height is the first row after
    // it, hence >= at one end and < at the other.
    QVERIFY2(ink.top() >= top && ink.bottom() < top + caption.size() * lineHeight,
             qPrintable(QStringLiteral("ink %1..%2, column %3..%4")
                            .arg(ink.top())
                            .arg(ink.bottom())
                            .arg(top)
                            .arg(top + caption.size() * lineHeight)));
    // One character per cell, each cell inked, centred across the width.
    for (int k = 0; k < caption.size(); ++k) {
        // Each slice is measured against its own corner pixel, so a character that slipped out of
        // its cell shows up as an empty cell even when the overall box looks right.
        const QRect cell = inkBox(image.copy(0, top + k * lineHeight, image.width(), lineHeight));
        QVERIFY2(!cell.isNull(), qPrintable(QStringLiteral("cell %1 empty").arg(k)));
    }
    // Two pixels of tolerance allow for glyphs whose ink is not symmetrical in their cell.
    QVERIFY(qAbs((ink.left() + ink.right()) / 2 - image.width() / 2) <= 2);
    // A caption drawn as one horizontal line would be wider than high and fail here.
    QVERIFY(ink.height() > 3 * ink.width());
}

void TestMainWinParts::leftTabButtonsShareOneStyle()
{
    KxQuillonUi_LeftTabBtn a;
    KxQuillonUi_LeftTabBtn b;
    QCOMPARE(a.style(), b.style());
    // QCOMPARE needs both sides to have the same type, so the shared style's pointer is cast to
    // the base class. Pointer equality proves that no button carries a private copy.
    QCOMPARE(a.style(), static_cast<QStyle*>(KxQuillonUi_LeftTabBtn::sharedStyle()));
}

void TestMainWinParts::titleButtonPicture()
{
    KxQuillonUi_TitleBtn button;
    button.resize(60, 46);
    // The pictures reach the button as dynamic properties: "ico" for the normal state and "icoh"
    // for hover. Giving them different colours shows which one was painted.
    button.setProperty("ico", solid(Qt::red));
    button.setProperty("icoh", solid(Qt::blue));
    // Parks the cursor far from the button so that the normal picture is painted, not the hover
    // one.
    QCursor::setPos(QPoint(-1000, -1000));
    const QImage image = button.grab().toImage();
    // Centred horizontally, six pixels above the vertical centre.
    const int x = (60 - 10) / 2;
    // x is 25 and y is 18 - 6 = 12, so the red square covers x 25..34 and y 12..21. The checks
    // below hit its first and last pixel, then the rows just below (22) and just above (11).
    const int y = (46 - 10) / 2 - 6;
    QCOMPARE(QColor(image.pixel(x, y)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(x + 9, y + 9)), QColor(Qt::red));
    QVERIFY(QColor(image.pixel(x, y + 10)) != QColor(Qt::red));
    QVERIFY(QColor(image.pixel(x, y - 1)) != QColor(Qt::red));
}

void TestMainWinParts::titleButtonReadsPicturesOnce()
{
    KxQuillonUi_TitleBtn button;
    button.resize(60, 46);
    QCursor::setPos(QPoint(-1000, -1000));
    // This first grab paints the button while it has no pictures, and that is when they are read.
    // Setting "ico" afterwards has no effect, so callers must set the properties before the first
    // paint.
    button.grab();
    button.setProperty("ico", solid(Qt::red));
    QVERIFY(!hasColour(button.grab().toImage(), Qt::red));

    // A value that is no picture paints nothing and does not crash.
    KxQuillonUi_TitleBtn other;
    other.resize(60, 46);
    // A string cannot be converted to a picture. Reaching the end of the slot is the whole check.
    other.setProperty("ico", QStringLiteral("not a picture"));
    other.grab();
}

void TestMainWinParts::titleButtonHoverPicture()
{
    QWidget window;
    window.resize(200, 100);
    // The window is the parent of both buttons and deletes them, so they are created with new and
    // not deleted here.
    auto* withHover = new KxQuillonUi_TitleBtn(&window);
    withHover->setGeometry(0, 0, 60, 46);
    withHover->setProperty("ico", solid(Qt::red));
    withHover->setProperty("icoh", solid(Qt::blue));
    auto* noHover = new KxQuillonUi_TitleBtn(&window);
    noHover->setGeometry(100, 0, 60, 46);
    noHover->setProperty("ico", solid(Qt::red));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCursor::setPos(withHover->mapToGlobal(QPoint(30, 23)));
    // Some platforms ignore a request to move the cursor. The test is then skipped, because the
    // hover checks would say nothing about the button.
    if (QCursor::pos() != withHover->mapToGlobal(QPoint(30, 23)))
        QSKIP("the platform cannot place the cursor");
    // No event loop runs between moving the cursor and grabbing, so the button has to work out its
    // hover state while painting and cannot depend on an enter event.
    QImage image = withHover->grab().toImage();
    QVERIFY(hasColour(image, Qt::blue));
    QVERIFY(!hasColour(image, Qt::red));

    // Without "icoh" the hovered button shows no picture at all.
    QCursor::setPos(noHover->mapToGlobal(QPoint(30, 23)));
    image = noHover->grab().toImage();
    QVERIFY(!hasColour(image, Qt::red));
    QCursor::setPos(QPoint(-1000, -1000));
    // With the cursor gone the normal picture returns, which shows that the empty result above
    // came from hovering and not from a lost picture.
    QVERIFY(hasColour(noHover->grab().toImage(), Qt::red));
}

// --- Server clock ----------------------------------------------------------

void TestMainWinParts::clockBeforeServerTime()
{
    KxQuillonUi_TimeWidget clock;
    // The second may change while the clock is read. Taking the time before and after gives two
    // acceptable texts, so a tick in between does not fail the test.
    const QString before = QTime::currentTime().toString("hh:mm:ss");
    const QString shown = clock.text();
    const QString after = QTime::currentTime().toString("hh:mm:ss");
    QVERIFY2(shown == before || shown == after, qPrintable(shown));
}

void TestMainWinParts::clockFollowsServerTime_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::newRow("90 s ahead") << qint64(90000);
    QTest::newRow("an hour behind: steps back at once") << qint64(-3600000);
    // A full day leaves the hh:mm:ss text unchanged, so only the millisecond comparison in the
    // test can show that the date part was taken over.
    QTest::newRow("a day ahead") << qint64(86400000);
}

void TestMainWinParts::clockFollowsServerTime()
{
    QFETCH(qint64, offsetMs);
    KxQuillonUi_TimeWidget clock;
    // Command 101 carries UTC milliseconds.
    const qint64 serverMs = QDateTime::currentMSecsSinceEpoch() + offsetMs;
    clock.setServerTime(QDateTime::fromMSecsSinceEpoch(serverMs, Qt::UTC));

    // The second round, 300 ms later, shows that the clock keeps running from the server time
    // instead of standing still at the value it was given.
    for (int round = 0; round < 2; ++round) {
        // Drift is the widget's time minus the machine's time shifted by the same offset. Under
        // 200 ms is accepted for the delay between the calls.
        const qint64 drift =
            clock.currentServerTime().toMSecsSinceEpoch() - (QDateTime::currentMSecsSinceEpoch() + offsetMs);
        QVERIFY2(qAbs(drift) < 200, qPrintable(QString::number(drift)));
        // Converting the milliseconds without a time spec gives local time, so this also checks
        // that a time handed over in UTC is displayed as local time.
        const QDateTime expected =
            QDateTime::fromMSecsSinceEpoch(clock.currentServerTime().toMSecsSinceEpoch());
        QCOMPARE(clock.text(), expected.toString("hh:mm:ss"));
        QTest::qWait(300);
    }
}

void TestMainWinParts::clockCrossesMidnight()
{
    // 23:59:59.400 in Shanghai (UTC+8) is 15:59:59.400 UTC.
    const QDateTime beforeMidnight(QDate(2026, 3, 1), QTime(15, 59, 59, 400), Qt::UTC);
    KxQuillonUi_TimeWidget clock;
    clock.setServerTime(beforeMidnight);
    // The expected texts and the date below hold only when the process's local time zone is UTC+8.
    QCOMPARE(clock.text(), QStringLiteral("23:59:59"));
    // Midnight is 600 ms away. The timeout leaves room beyond that, and the text stays at 00:00:00
    // for a full second, long enough for the polling to see it.
    QTRY_COMPARE_WITH_TIMEOUT(clock.text(), QStringLiteral("00:00:00"), 2000);
    // 16:00 UTC on 1 March is already 2 March in local time, so the date has to roll over together
    // with the text.
    QCOMPARE(clock.currentServerTime().toLocalTime().date(), QDate(2026, 3, 2));
}

// --- Network-state indicator -------------------------------------------------

void TestMainWinParts::indicatorStates_data()
{
    // signalName chooses which signal the test emits; argument is passed on for "state" and
    // "timer" and unused for "reconnect".
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("tip");

    QTest::newRow("connected") << "state" << 1 << 1 << QStringLiteral("报价网络已连接");
    QTest::newRow("disconnected") << "state" << 0 << 0 << QStringLiteral("报价网络已断开");
    QTest::newRow("any other state is disconnected") << "state" << 2 << 0 << QStringLiteral("报价网络已断开");
    // The countdown's argument does not affect the state, which is 2, but it appears in brackets
    // in the tip.
    QTest::newRow("countdown") << "timer" << 5 << 2 << QStringLiteral("报价网络正在等待重新连接(5)");
    QTest::newRow("reconnecting") << "reconnect" << 0 << 3 << QStringLiteral("报价网络正在重新连接");
}

void TestMainWinParts::indicatorStates()
{
    QFETCH(QString, signalName);
    QFETCH(int, argument);
    QFETCH(int, state);
    QFETCH(QString, tip);

    KxQuillonUi_NetstateIndicator indicator;
    QCOMPARE(indicator.state(), 0);
    QVERIFY(indicator.toolTip().isEmpty());
    FakeLink link;
    indicator.bindLink(QStringLiteral("报价网络"), &link);
    // Binding alone sets the tip to the bare link name; a state text is appended only once a
    // signal arrives.
    QCOMPARE(indicator.toolTip(), QStringLiteral("报价网络"));

    // Start from another state, so every row proves a change.
    emit link.signal_NetStateChanged(state == 1 ? 0 : 1);
    if (signalName == "state")
        emit link.signal_NetStateChanged(argument);
    else if (signalName == "timer")
        emit link.signal_ReconnectTimer(argument);
    else
        emit link.signal_Reconnect();
    // Link and lamp live in the same thread, so the connected slots run inside the emit and the
    // result can be read at once.
    QCOMPARE(indicator.state(), state);
    QCOMPARE(indicator.toolTip(), tip);

    // A reconnect error alone changes nothing.
    emit link.signal_ReconnectError();
    QCOMPARE(indicator.state(), state);
}

void TestMainWinParts::indicatorFromLinkThread()
{
    // The link object lives on the GUI thread and emits from its own thread;
    // the lamp must change only on the GUI thread.
    KxQuillonUi_NetstateIndicator indicator;
    FakeLink link;
    indicator.bindLink(QStringLiteral("登录连接"), &link);
    // The emits run in the worker thread while the lamp belongs to the GUI thread, so an automatic
    // connection queues the calls instead of running them directly.
    QThread* emitter = QThread::create([&link] {
        emit link.signal_ReconnectTimer(3);
        emit link.signal_Reconnect();
        emit link.signal_NetStateChanged(1);
    });
    emitter->start();
    // wait() blocks the GUI thread without running its event loop. The queued calls are therefore
    // still pending when the state is compared with 0 below; a lamp changed straight from the
    // worker would already fail there.
    QVERIFY(emitter->wait(5000));
    delete emitter;
    QCOMPARE(indicator.state(), 0);
    // QTRY_COMPARE processes events, which delivers the three queued calls in the order they were
    // emitted: countdown, reconnecting, connected. The last one decides the final state.
    QTRY_COMPARE(indicator.state(), 1);
    QCOMPARE(indicator.toolTip(), QStringLiteral("登录连接已连接"));

    // Binding again leaves the old link connected until it dies.
    FakeLink newer;
    indicator.bindLink(QStringLiteral("登录连接"), &newer);
    // Binding resets the lamp to state 0 even though it had been showing connected.
    QCOMPARE(indicator.state(), 0);
    emit link.signal_Reconnect();
    QCOMPARE(indicator.state(), 3);
    emit newer.signal_NetStateChanged(1);
    QCOMPARE(indicator.state(), 1);
}

void TestMainWinParts::indicatorFollowsARealLink()
{
    // A link to the local exchange's TCP peer: connected, dropped by the
    // peer, counted down, reconnecting, connected again.
    KxSim_TcpHarness peer;
    QVERIFY(peer.listen());
    KxQuillonUi_NetstateIndicator indicator;
    Vy_LongLinkInterface link;
    // The first argument is where the countdown starts: the expected tips below show 2, then 1,
    // then reconnecting.
    link.setReconnectCountdown(2, 50);
    indicator.bindLink(QStringLiteral("图形网络"), &link);
    QStringList seen;
    // A tip is stored only when it differs from the last one, so repeated signals with the same
    // outcome count once and the list holds transitions, not signals.
    auto record = [&] {
        if (seen.isEmpty() || seen.last() != indicator.toolTip())
            seen << indicator.toolTip();
    };
    // Connected after the lamp's own slots, so each sees the lamp updated.
    connect(&link, &Vy_LongLinkInterface::signal_NetStateChanged, this, record);
    connect(&link, &Vy_LongLinkInterface::signal_ReconnectTimer, this, record);
    connect(&link, &Vy_LongLinkInterface::signal_Reconnect, this, record);

    link.start(QStringLiteral("127.0.0.1"), short(peer.port()));
    QTRY_COMPARE(indicator.state(), int(KxQuillonUi_NetstateIndicator::Connected));
    // The link can report connected before the peer has accepted the socket on its side, so wait
    // for the connection object before using it.
    QTRY_VERIFY(peer.lastConnection());
    // Dropping the connection from the peer's side is what sends the link through its disconnect,
    // countdown and reconnect steps.
    peer.lastConnection()->abort();
    // Wait for the second accepted connection first. Checking the lamp straight away could pass on
    // the connected state left over from before the drop.
    QTRY_COMPARE_WITH_TIMEOUT(peer.connectionCount(), 2, 10000);
    QTRY_COMPARE(indicator.state(), int(KxQuillonUi_NetstateIndicator::Connected));
    // The expected list ends with the connected tip, so stopping must not have recorded a further
    // tip by the time the lists are compared.
    link.stopAndWait();

    const QStringList expected{
        QStringLiteral("图形网络已连接"),
        QStringLiteral("图形网络已断开"),
        QStringLiteral("图形网络正在等待重新连接(2)"),
        QStringLiteral("图形网络正在等待重新连接(1)"),
        QStringLiteral("图形网络正在重新连接"),
        QStringLiteral("图形网络已连接"),
    };
    QCOMPARE(seen, expected);
}

void TestMainWinParts::indicatorPaintsStatePicture()
{
    KxQuillonUi_NetstateIndicator indicator;
    indicator.resize(17, 17);
    const QImage red = indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The slot is called directly, since painting depends on the state alone and no link has to be
    // bound.
    indicator.slot_NetStateChange(1);
    const QImage green = indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Column 8 is the middle of a 17 pixel wide lamp. Requiring one channel to be more than twice
    // the other tolerates shading in the picture while still telling red from green.
    const QColor centreRed(red.pixel(8, 11));
    const QColor centreGreen(green.pixel(8, 11));
    QVERIFY2(centreRed.red() > 2 * centreRed.green(), qPrintable(centreRed.name()));
    QVERIFY2(centreGreen.green() > 2 * centreGreen.red(), qPrintable(centreGreen.name()));
}

void TestMainWinParts::indicatorTooltipPopup()
{
    QWidget bar;
    bar.resize(100, 40);
    auto* login = new KxQuillonUi_NetstateIndicator(&bar);
    login->setGeometry(10, 20, 17, 17);
    auto* price = new KxQuillonUi_NetstateIndicator(&bar);
    price->setGeometry(40, 20, 17, 17);
    FakeLink loginLink;
    FakeLink priceLink;
    login->bindLink(QStringLiteral("登录连接"), &loginLink);
    price->bindLink(QStringLiteral("报价网络"), &priceLink);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));

    // Sends the tooltip event directly, so the test does not depend on cursor movement or the
    // tooltip delay. (8, 8) is the centre of a 17 x 17 lamp, and sendEvent() returning true means
    // the lamp handled the event itself.
    auto hover = [](QWidget* lamp) {
        QHelpEvent tip(QEvent::ToolTip, QPoint(8, 8), lamp->mapToGlobal(QPoint(8, 8)));
        QVERIFY(QApplication::sendEvent(lamp, &tip));
    };

    emit loginLink.signal_ReconnectTimer(5);
    hover(login);
    // A QPointer turns null when its object is deleted, which lets the later checks see that a
    // popup is really destroyed and not just hidden.
    QPointer<KxQuillonUi_NetstateIndicator::TooltipDialog> popup =
        KxQuillonUi_NetstateIndicator::currentTooltip();
    QVERIFY(popup);
    // The popup is a child of its lamp, so deleting the lamp takes the popup with it; the end of
    // this test relies on that.
    QCOMPARE(popup->parent(), login);
    QCOMPARE(popup->text(), QStringLiteral("登录连接正在等待重新连接(5)"));
    // Centred above the lamp, its lower edge on the lamp's upper edge.
    const QPoint centre = login->mapToGlobal(QPoint(8, 8));
    QCOMPARE(popup->pos().x(), centre.x() - popup->width() / 2);
    // 17 / 2 is 8 in integer division, the distance from the centre up to the lamp's top. With the
    // centre at y 208 and a popup 30 high, y is 208 - 30 - 8 = 170, and the popup ends at 200,
    // where the lamp begins.
    QCOMPARE(popup->pos().y(), centre.y() - popup->height() - 17 / 2);

    // An open popup follows the countdown.
    emit loginLink.signal_ReconnectTimer(4);
    QCOMPARE(popup->text(), QStringLiteral("登录连接正在等待重新连接(4)"));

    // Hovering another lamp replaces the popup; leaving the first lamp then
    // leaves the new one open.
    hover(price);
    QPointer<KxQuillonUi_NetstateIndicator::TooltipDialog> second =
        KxQuillonUi_NetstateIndicator::currentTooltip();
    // The current popup changes as soon as the second lamp is hovered. The old one may be deleted
    // a little later, which is why the next line polls for it.
    QVERIFY(second && second != popup);
    QTRY_VERIFY(!popup);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(login, &leave);
    // A leave event may close only the lamp's own popup. If the login lamp cleared the shared
    // pointer here, the price lamp's popup would vanish under the cursor.
    QCOMPARE(KxQuillonUi_NetstateIndicator::currentTooltip(), second.data());
    emit loginLink.signal_ReconnectTimer(3);
    // The login lamp's countdown does not reach the price lamp's popup.
    QCOMPARE(second->text(), QStringLiteral("报价网络"));
    QApplication::sendEvent(price, &leave);
    QCOMPARE(KxQuillonUi_NetstateIndicator::currentTooltip(), nullptr);
    QTRY_VERIFY(!second);

    // A popup that dies with its lamp leaves no dangling pointer behind.
    hover(price);
    QVERIFY(KxQuillonUi_NetstateIndicator::currentTooltip());
    // Deleting a child by hand is allowed: it removes itself from bar's children, so bar does not
    // delete it again.
    delete price;
    QCOMPARE(KxQuillonUi_NetstateIndicator::currentTooltip(), nullptr);
}

// --- Totals ----------------------------------------------------------------

void TestMainWinParts::totals_data()
{
    // The three lists run in parallel: entry i of each describes one product, so the lists in a
    // row must have equal length.
    QTest::addColumn<QVector<int>>("volumes");
    QTest::addColumn<QVector<int>>("tradables");
    QTest::addColumn<QVector<float>>("turnovers");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << QVector<int>{} << QVector<int>{} << QVector<float>{}
                             << QStringLiteral(
                                    "成交量：   0       盘内可交易量：   0         总成交额： 0万元");
    QTest::newRow("no quote yet: only the tradable quantity")
        << QVector<int>{0} << QVector<int>{5000} << QVector<float>{0.f}
        << QStringLiteral("成交量：   0       盘内可交易量：   5000         总成交额： 0万元");
    // Turnover is shown in units of 10000 and cut off, not rounded: 9999 gives 0, and the 12500 +
    // 12500 = 25000 of the next row gives 2.
    QTest::newRow("turnover below 10000 shows 0")
        << QVector<int>{10} << QVector<int>{1} << QVector<float>{9999.f}
        << QStringLiteral("成交量：   10       盘内可交易量：   1         总成交额： 0万元");
    QTest::newRow("turnover 25000 shows 2")
        << QVector<int>{3, 4} << QVector<int>{100, 200} << QVector<float>{12500.f, 12500.f}
        << QStringLiteral("成交量：   7       盘内可交易量：   300         总成交额： 2万元");
    // The volumes add up to 6000000000 and the tradable quantities to 4000000001, both above the
    // 32-bit limit of 2147483647, although each single value fits an int.
    QTest::newRow("volumes beyond 32 bits")
        << QVector<int>{2000000000, 2000000000, 2000000000} << QVector<int>{2000000000, 2000000000, 1}
        << QVector<float>{0.f, 0.f, 0.f}
        << QStringLiteral("成交量：   6000000000       盘内可交易量：   4000000001         总成交额： 0万元");
    // Only the NaN turnover is left out. That product's volume and tradable quantity still count,
    // so both sums are 2, and the turnover comes from the other product alone. Adding NaN would
    // have spoilt the whole sum.
    QTest::newRow("a corrupt turnover is skipped")
        << QVector<int>{1, 1} << QVector<int>{1, 1}
        << QVector<float>{std::numeric_limits<float>::quiet_NaN(), 30000.f}
        << QStringLiteral("成交量：   2       盘内可交易量：   2         总成交额： 3万元");
}

void TestMainWinParts::totals()
{
    QFETCH(QVector<int>, volumes);
    QFETCH(QVector<int>, tradables);
    QFETCH(QVector<float>, turnovers);
    QFETCH(QString, text);
    KxQuillon_MarketTotals totals;
    for (int i = 0; i < volumes.size(); ++i)
        totals.add(volumes.at(i), tradables.at(i), turnovers.at(i));
    QCOMPARE(totals.text(), text);
}

void TestMainWinParts::totalsKeepEveryYuan()
{
    // Ten thousand products of 12,345,678 yuan each: a single-precision sum
    // loses millions here; the strip must show the exact total.
    KxQuillon_MarketTotals totals;
    for (int i = 0; i < 10000; ++i)
        totals.add(1, 1, 12345678.f);
    // 12345678 is below 2^24, so each float input is exact and a loss could come only from
    // summing. The total is 123456780000, which divided by 10000 is 12345678 again.
    QCOMPARE(totals.turnoverInWan(), qint64(12345678));
    QCOMPARE(totals.turnover, 123456780000.0);
}

namespace {

// A script host over an empty scripts folder, and the data pool (the host's
// own when it makes one).
struct PoolFixture
{
    // Declared first and so destroyed last: the folder outlives the host that was given its path.
    QTemporaryDir scripts;
    std::unique_ptr<KxQuillonLua_Host> host;
    // Set only when creating the host did not produce a pool; otherwise it stays null and the
    // host's pool is used.
    std::unique_ptr<KxQuillon_DataPool> ownPool;
    // Borrowed pointer to whichever pool is in use; the destructor does not delete through it.
    KxQuillon_DataPool* pool = nullptr;

    PoolFixture()
    {
        host = std::make_unique<KxQuillonLua_Host>(QStringList{"Quillon", "--script=" + scripts.path()});
        // Looked up only after the host exists, because the host may have created the pool.
        // Reversing the order could leave two pools.
        pool = KxQuillon_DataPool::instance();
        if (!pool) {
            ownPool = std::make_unique<KxQuillon_DataPool>();
            pool = ownPool.get();
        }
        // Start empty, so that every sum comes only from the products the test adds.
        pool->reset();
    }
    ~PoolFixture()
    {
        // Products hold script references: they go before the state.
        ownPool.reset();
        host.reset();
    }

    // Adds one product, with the code also serving as its name, and returns a pointer that stays
    // owned by the pool. It must not be used after the pool is reset.
    KxQuillon_Merp* add(int marketUuid, const QString& code, int allpacknum, qint32 volume, float turnover)
    {
        const int uuid = pool->addMerp(marketUuid, code, code, 0.01, 1, QDateTime::currentDateTime());
        KxQuillon_Merp* merp = pool->merpByUuid(uuid);
        // This becomes the tradable quantity in the totals. It belongs to the product, not to the
        // quote, so it counts even for a product without a quote.
        merp->allpacknum = allpacknum;
        // Cells 6 and 7 of the quote block are the ones the totals read as volume and turnover.
        merp->quote->block.setInteger(6, volume);
        merp->quote->block.setReal(7, turnover);
        return merp;
    }
};

// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    // Returning false passes the event on, so the widget still paints and counting does not alter
    // what is being tested.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

void TestMainWinParts::totalsOverThePool()
{
    PoolFixture f;
    QVERIFY(f.pool);
    const int first = f.pool->addMarket(QStringLiteral("邮票"), "1", 1, QDateTime());
    const int second = f.pool->addMarket(QStringLiteral("钱币"), "2", 1, QDateTime());
    f.add(first, "A01", 1000, 300, 25000.f);
    f.add(first, "A02", 500, 0, 0.f); // no quote yet
    // This product is left out of the watch list below, so its 700 and 1000000 must not show up in
    // the sums.
    f.add(second, "B01", 2000, 700, 1000000.f);

    // Without the quote list the strip sums the watch list; a pair without a
    // product is skipped.
    f.pool->selfSelect = {qMakePair(1, QStringLiteral("A01")), qMakePair(1, QStringLiteral("A02")),
                          qMakePair(9, QStringLiteral("X99"))};
    KxQuillon_MarketTotals totals = KxQuillonUi_TSYTotalInfo::currentTotals();
    // A01 gives 300 and A02 gives 0. The tradable sum is 1000 + 500 = 1500, so the unquoted A02
    // does count there, and a turnover of 25000 shows as 2.
    QCOMPARE(totals.volume, qint64(300));
    QCOMPARE(totals.tradable, qint64(1500));
    QCOMPARE(totals.turnoverInWan(), qint64(2));

    // An empty pool shows zeros.
    f.pool->reset();
    QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().text(),
             QStringLiteral("成交量：   0       盘内可交易量：   0         总成交额： 0万元"));
}

void TestMainWinParts::totalsRepaintCoalesced()
{
    PoolFixture f;
    const int market = f.pool->addMarket(QStringLiteral("邮票"), "1", 1, QDateTime());
    KxQuillon_Merp* merp = f.add(market, "A01", 1000, 300, 25000.f);

    KxQuillonUi_TSYTotalInfo strip;
    // The strip registers itself as the single instance while it is being constructed.
    QCOMPARE(KxQuillonUi_TSYTotalInfo::instance(), &strip);
    strip.resize(600, 23);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    PaintCounter counter;
    strip.installEventFilter(&counter);
    // Lets paints left over from showing the window arrive before the counter is set to zero;
    // otherwise they would be counted with the burst.
    QTest::qWait(20);
    counter.paints = 0;

    // A burst of quotes costs one paint.
    for (int i = 0; i < 200; ++i)
        emit f.pool->signal_PriceDataChanged(1, merp->uuid());
    // Repainting happens in the event loop, so wait for the first paint and then another 50 ms. A
    // second paint from the burst would arrive in that time and break the count of exactly 1.
    QTRY_VERIFY(counter.paints >= 1);
    QTest::qWait(50);
    QCOMPARE(counter.paints, 1);

    // A watch-list change repaints too.
    counter.paints = 0;
    // Puts A01 on the watch list. No main window exists here, so the totals follow that list and
    // become 300.
    f.pool->saveSelfSelect(1, "A01", true);
    QTRY_COMPARE(counter.paints, 1);
    QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, qint64(300));

    // The painted text is green on the dark strip.
    const QImage image = strip.grab().toImage();
    QCOMPARE(QColor(image.pixel(2, 2)), QColor(13, 13, 13));
    // Looks for a single clearly green pixel in the area where the text starts. The loose limits
    // accept antialiased edges, and the scan stops at the first hit.
    bool green = false;
    for (int x = 20; x < 200 && !green; ++x)
        for (int y = 5; y < 22 && !green; ++y)
            green = QColor(image.pixel(x, y)).green() > 150 && QColor(image.pixel(x, y)).red() < 100;
    QVERIFY(green);
}

void TestMainWinParts::totalsFollowTheQuotePage_data()
{
    // The value is pasted into the script as Lua source. The script counts pages from 1 and the
    // C++ side from 0, so "3" means index 2, and "nil" stands for no page.
    QTest::addColumn<QByteArray>("scriptPage");
    QTest::addColumn<qint64>("volume");
    QTest::newRow("first page: all products") << QByteArray("1") << qint64(1000);
    QTest::newRow("page index 2: the watch list") << QByteArray("3") << qint64(300);
    QTest::newRow("page index 3: all products") << QByteArray("4") << qint64(1000);
    QTest::newRow("no page (-1): all products") << QByteArray("nil") << qint64(1000);
}

void TestMainWinParts::totalsFollowTheQuotePage()
{
    QFETCH(QByteArray, scriptPage);
    QFETCH(qint64, volume);
    PoolFixture f;
    const int first = f.pool->addMarket(QStringLiteral("邮票"), "1", 1, QDateTime());
    f.add(first, "A01", 10, 300, 0.f);
    f.add(first, "A02", 20, 700, 0.f);
    // Only A01 is watched, so the two possible sums differ clearly: 300 for the watch list and 300
    // + 700 = 1000 for all products.
    f.pool->selfSelect = {qMakePair(1, QStringLiteral("A01"))};

    // The quote list's script: one hidden widget that tells its page.
    f.host->runString(QStringLiteral("page = %1\n"
                                     "TrendWindow = {}\n"
                                     "function TrendWindow.new()\n"
                                     "  local o = setmetatable({}, {__index = _G['widget.meta']})\n"
                                     "  o.currentPage = function(self) return page end\n"
                                     "  o.setCurrentPage = function(self, p) page = p end\n"
                                     "  return _G['widget.meta'].new(o, nil, true)\n"
                                     "end")
                          .arg(QString::fromLatin1(scriptPage)));
    // Clears whatever the script run left on the Lua stack, so the window is built on an empty
    // one.
    lua_settop(f.host->luaState(), 0);
    {
        // The inner block destroys the window before the last check, which needs the totals
        // without a main window, and before the fixture closes the script state.
        KxQuillonUi_MainWindow window;
        lua_State* L = f.host->luaState();
        // Taken after the window is built, so the comparison below covers only what
        // currentTotals() does to the stack.
        const int top = lua_gettop(L);
        QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, volume);
        // Asking the script for its page leaves the stack as it was.
        QCOMPARE(lua_gettop(L), top);

        // The watch-list button's code switches the page, and the totals follow.
        window.execFunc(2, 2);
        QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, qint64(300));
        // Going back to index 0 shows that the page is asked for on each call and not remembered
        // from the previous one.
        window.execFunc(2, 0);
        QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, qint64(1000));
    }
    // Without the main window: the watch list.
    QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, qint64(300));
}

void TestMainWinParts::totalsOfTheShippedQuoteList_data()
{
    QTest::addColumn<int>("markets");
    QTest::newRow("one market") << 1;
    QTest::newRow("three markets") << 3;
}

// The shipped quote list puts one page per market, then all products, then
// the watch list: the strip sums the watch list on the page the "自选" button
// opens, and all products on every other page.
void TestMainWinParts::totalsOfTheShippedQuoteList()
{
    QFETCH(int, markets);
    ChartScripts::Env env;
    QList<int> ids;
    for (int id = 1; id <= markets; ++id)
        ids << id;
    env.fill(ids, 2);
    qint64 all = 0;
    for (int id : qAsConst(ids)) {
        for (int n = 1; n <= 2; ++n) {
            // Each product gets its own volume, so a wrong selection gives a wrong sum. Market 3
            // has 301 and 302; three markets together give 203 + 403 + 603 = 1209.
            const qint32 volume = 100 * id + n;
            env.putQuote(env.merp(id, n), ChartScripts::quote(10, 10, volume, QDateTime::currentDateTime()));
            all += volume;
        }
    }
    env.pool->selfSelect = {qMakePair(markets, ChartScripts::Env::code(markets, 2))};
    // The volume of the one watched product, the second of the last market: 102 with one market,
    // 302 with three.
    const qint64 watched = 100 * markets + 2;

    KxQuillonUi_MainWindow window;
    KxQuillonUi_TrendWindow* trend = KxQuillonUi_TrendWindow::instance();
    QVERIFY(trend);
    // The market pages come before the watch list, so the list must know its markets before page
    // numbers are compared.
    trend->setMarketsInfo();
    window.initAfterLogin();
    const int watchPage = window.form()->btn_selselect->property("para").toInt();
    // The button's "para" property and the strip's own page number are obtained separately and
    // must agree; otherwise the button would open the watch list while the strip summed all
    // products.
    QCOMPARE(watchPage, KxQuillonUi_TSYTotalInfo::watchListPage());

    window.execFunc(2, watchPage);
    QCOMPARE(trend->currentPage(), watchPage);
    // Script strings are GBK bytes and need converting before they can be compared with a QString.
    // The tab's caption confirms that this page really is the watch list.
    QCOMPARE(KxText::fromGbk(env.eval(trend, "win.tabs[win.page]:__text()").toByteArray()), QString("自选"));
    QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, watched);
    // Covers the market pages and the page of all products. With three markets the watch list is
    // page 4, so pages 0 to 3 are visited, and even a single market's page must show the sum over
    // all markets.
    for (int page = 0; page < watchPage; ++page) {
        window.execFunc(2, page);
        QCOMPARE(trend->currentPage(), page);
        QCOMPARE(KxQuillonUi_TSYTotalInfo::currentTotals().volume, all);
    }
}

// Supplies main() with the application object that widgets and pixmaps need. The moc output is
// included after it because the Q_OBJECT classes are defined in this source file and not in a
// header.
QTEST_MAIN(TestMainWinParts)
#include "tst_mainwin_parts.moc"
