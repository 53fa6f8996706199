/*
 * Exercises small helper objects that attach to a widget and change its behaviour: dragging,
 * dialog decoration, centring, restoring from maximised, a busy animation and raising, plus the
 * resource pictures and style sheets. Qt Test runs the private slots in turn, and a slot with a
 * matching _data function runs once per table row. The test class has no fields, so a slot builds
 * its own widgets and leaves them to the stack. Input is mostly made by hand and sent straight to
 * the widget, while QTRY macros run the event loop where a result may arrive later. Painting is
 * checked through pixels taken with grab().
 */
#include <QDialog>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/KxRecordingWindowsServices.h"
#include "platform/KxText.h"
#include "ui/KxQuillonUi_HelperCenerShow.h"
#include "ui/KxQuillonUi_HelperMover.h"
#include "ui/KxQuillonUi_HelperPi.h"
#include "ui/KxQuillonUi_HelperRaise.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui/KxQuillonUi_HelperWinXP.h"
#include "ui/KxStyleSheet.h"

namespace {

// Sends one mouse event synchronously, so the result can be checked as soon as this returns. The
// button argument is the one that changed, and held is the state after the change: a press
// includes the button, the release of a sole button passes Qt::NoButton.
void mouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent ev(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// A widget that paints itself plain red and counts its own paints.
class RedWidget : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Counted here so that a test can tell whether a paint event reached the widget or was
        // taken by an event filter before it.
        ++paints;
        QPainter(this).fillRect(rect(), Qt::red);
    }
};

} // namespace

class TestLoginHelpers : public QObject
{
    Q_OBJECT
private slots:
    void moverStartsOnlyInItsBand_data()
    {
        QTest::addColumn<int>("band");
        QTest::addColumn<int>("pressY");
        // The button travels as an int, which QTest can store without registering a type, and is
        // cast back in the test.
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("drags");
        // A band of -1 means no height limit, so a press at y 150 still starts a drag. With a band
        // of 26 the draggable rows are 0 to 25, hence the pair of rows at 25 and 26 on either side
        // of the edge.
        QTest::newRow("whole window, low point") << -1 << 150 << int(Qt::LeftButton) << true;
        QTest::newRow("band 26, inside") << 26 << 25 << int(Qt::LeftButton) << true;
        QTest::newRow("band 26, just below") << 26 << 26 << int(Qt::LeftButton) << false;
        QTest::newRow("right button never drags") << -1 << 10 << int(Qt::RightButton) << false;
    }
    void moverStartsOnlyInItsBand()
    {
        QFETCH(int, band);
        QFETCH(int, pressY);
        QFETCH(int, button);
        QFETCH(bool, drags);
        QWidget w;
        w.resize(300, 200);
        w.move(100, 100);
        auto* mover = new KxQuillonUi_HelperMover(&w, band);
        const Qt::MouseButton b = Qt::MouseButton(button);
        mouse(&w, QEvent::MouseButtonPress, QPoint(20, pressY), b, b);
        QCOMPARE(mover->isDragging(), drags);

        const QPoint before = w.pos();
        // The local point moves by (30, 0) from the press but the global point by (30, 7). The
        // window is expected to follow by (30, 7), so the mover has to work from global positions;
        // local ones shift under the cursor as the window itself moves.
        QMouseEvent move(QEvent::MouseMove, QPoint(50, pressY),
                         w.mapToGlobal(QPoint(20, pressY)) + QPoint(30, 7), Qt::NoButton, b, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QCOMPARE(w.pos(), drags ? before + QPoint(30, 7) : before);

        mouse(&w, QEvent::MouseButtonRelease, QPoint(20, pressY), b, Qt::NoButton);
        QVERIFY(!mover->isDragging());
    }

    void moverEndsOnAnyRelease()
    {
        QWidget w;
        auto* mover = new KxQuillonUi_HelperMover(&w, -1);
        mouse(&w, QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(mover->isDragging());
        // The right button is released while the left is still held, and the drag must end all the
        // same.
        mouse(&w, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::LeftButton);
        QVERIFY(!mover->isDragging());
        // The widget is the parent and deletes the mover, which is why these tests create it with
        // new and never delete it.
        QCOMPARE(mover->parent(), &w);
    }

    void selfDialogDecoratesItsTarget()
    {
        QDialog d;
        auto* helper = new KxQuillonUi_HelperSelfDialog(&d);
        QPushButton* close = helper->closeButton();
        QCOMPARE(close->objectName(), QString("mCloseBtn"));
        QCOMPARE(close->size(), QSize(21, 26));
        QVERIFY(close->isFlat());
        QCOMPARE(close->focusPolicy(), Qt::NoFocus);
        // The mask strips the hint bits and leaves the window type: a QDialog stays a dialog,
        // whereas a plain widget is turned into a tool tip.
        QCOMPARE(d.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(d.styleSheet().contains("min-width: 65px"));

        d.resize(300, 180);
        d.show();
        // The button sits flush with the top right corner: width 300 less button width 21 gives x
        // 279.
        QTRY_COMPARE(close->pos(), QPoint(279, 0));

        // dragging by the 26-pixel header only
        auto* mover = d.findChild<KxQuillonUi_HelperMover*>();
        QVERIFY(mover);
        // Row 30 lies below the 26-pixel header, so this press must not start a drag.
        mouse(&d, QEvent::MouseButtonPress, QPoint(100, 30), Qt::LeftButton, Qt::LeftButton);
        QVERIFY(!mover->isDragging());
        mouse(&d, QEvent::MouseButtonRelease, QPoint(100, 30), Qt::LeftButton, Qt::NoButton);

        // the painted frame: black outline, header strip on top, light ground below
        const QImage img = d.grab().toImage();
        // Row 179 is the last of 180, where the outline runs; rows 10 and 60 fall inside the
        // header strip and the ground below it.
        QCOMPARE(QColor(img.pixel(150, 179)), QColor(Qt::black));
        QVERIFY(qGray(img.pixel(150, 10)) < 120);
        QVERIFY(qGray(img.pixel(150, 60)) > 180);

        close->click();
        QVERIFY(!d.isVisible());
    }

    void selfDialogOnPlainWidgetIsToolTip()
    {
        QWidget w;
        new KxQuillonUi_HelperSelfDialog(&w);
        QCOMPARE(w.windowFlags() & Qt::WindowType_Mask, Qt::ToolTip);
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    }

    void centreOnScreenWhileMainWindowHidden()
    {
        QMainWindow hiddenMain;
        QWidget w;
        // Odd sizes pin down the rounding. On an area 1920 wide, (1920 - 201) / 2 gives 859, while
        // halving each width first would give 860.
        w.resize(201, 101);
        // QPointer turns null when the helper is destroyed, which shows that it removes itself
        // after the first show.
        QPointer<KxQuillonUi_HelperCenerShow> helper = new KxQuillonUi_HelperCenerShow(&w);
        w.show();
        const QRect ref = QGuiApplication::screens().first()->availableGeometry();
        QCOMPARE(w.pos(), QPoint(ref.x() + (ref.width() - 201) / 2, ref.y() + (ref.height() - 101) / 2));
        QTRY_VERIFY(helper.isNull());
    }

    void centreOnVisibleMainWindow()
    {
        QMainWindow main;
        main.setGeometry(100, 50, 600, 400);
        main.show();
        QWidget w;
        w.resize(200, 100);
        new KxQuillonUi_HelperCenerShow(&w);
        w.show();
        // Read back after show(), since the window manager may have changed the requested
        // geometry. If it is kept, the expected position is 100 + (600 - 200) / 2 = 300 and 50 +
        // (400 - 100) / 2 = 200.
        const QRect ref = main.geometry();
        QCOMPARE(w.pos(), QPoint(ref.x() + (ref.width() - 200) / 2, ref.y() + (ref.height() - 100) / 2));
        // only the first show centres
        w.hide();
        w.move(5, 5);
        w.show();
        QCOMPARE(w.pos(), QPoint(5, 5));
    }

    void winXpRestoresMaximisedWindowWhenMoved_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<bool>("restored");
        QTest::newRow("moved to 10,10") << QPoint(10, 10) << true;
        QTest::newRow("moved to 0,0") << QPoint(0, 0) << false;
    }
    void winXpRestoresMaximisedWindowWhenMoved()
    {
        QFETCH(QPoint, to);
        QFETCH(bool, restored);
        QWidget w;
        new KxQuillonUi_HelperWinXP(&w);
        w.setWindowState(Qt::WindowMaximized);
        // Sending a move event does not move the widget, so if pos() reaches the target the helper
        // has put it there. A move to 0,0 must leave the window maximised.
        QMoveEvent ev(to, QPoint(0, 0));
        QApplication::sendEvent(&w, &ev);
        QCOMPARE(w.isMaximized(), !restored);
        if (restored)
            QTRY_COMPARE(w.pos(), to);
    }

    void piPaintsOnlyWhileRunning()
    {
        QWidget top;
        auto* red = new RedWidget(&top);
        red->setObjectName("pi");
        red->resize(50, 50);
        auto* pi = new KxQuillonUi_HelperPi(&top, "pi");
        QCOMPARE(pi->paintedWidget(), red);
        QCOMPARE(pi->parent(), red);

        // stopped: the widget paints itself
        QImage img = red->grab().toImage();
        QCOMPARE(QColor(img.pixel(24, 24)), QColor(Qt::red));
        // grab() paints the widget even though it is not shown, so the count is taken after it.
        // While the animation runs, a further grab must leave the count unchanged.
        const int ownPaints = red->paints;

        pi->start();
        pi->start(); // one timer only
        img = red->grab().toImage();
        QCOMPARE(red->paints, ownPaints);
        // angle 0: the opaque capsule stands straight above the centre (24, 24)
        QCOMPARE(QColor(img.pixel(24, 12)).rgb(), QColor(Qt::black).rgb());
        QVERIFY(QColor(img.pixel(5, 5)) != QColor(Qt::red));
        // The angle advances by timer, so the event loop has to run before it changes; it moves in
        // steps of 30 degrees.
        QTRY_VERIFY(pi->angle() != 0);
        QVERIFY(pi->angle() % 30 == 0);

        pi->stop();
        const int angle = pi->angle();
        QVERIFY(!pi->isRunning());
        img = red->grab().toImage();
        QCOMPARE(QColor(img.pixel(24, 24)), QColor(Qt::red));
        pi->start(); // the angle is kept
        // No events are processed between start() and this check, so the timer cannot have
        // advanced the angle yet.
        QCOMPARE(pi->angle(), angle);
    }

    void piWithUnknownChildWatchesNothing()
    {
        QWidget top;
        auto* pi = new KxQuillonUi_HelperPi(&top, "nothing");
        QVERIFY(!pi->paintedWidget());
        QVERIFY(!pi->parent());
        pi->start();
        pi->stop();
        // With no child found the helper has no parent to delete it, so the test does.
        delete pi;
    }

    void raiseShowsAndBringsToFront()
    {
        // raiseWindow() takes just the widget, so the recorder must exist before the call for the
        // request to land in its list.
        KxRecordingWindowsServices services;
        QWidget w;
        raiseWindow(&w);
        QVERIFY(w.isVisible());
        QCOMPARE(services.broughtToFront.size(), 1);
        QCOMPARE(services.broughtToFront.first().data(), &w);
        // A null widget is ignored and adds no entry.
        raiseWindow(nullptr);
        QCOMPARE(services.broughtToFront.size(), 1);
    }

    void picturesAndStyleSheets_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("header strip") << ":/res/head_bg.png" << QSize(1, 26);
        QTest::newRow("title") << ":/selfconf/title.png" << QSize(196, 26);
        QTest::newRow("close normal") << ":/res/sd_close_n.png" << QSize(21, 26);
        QTest::newRow("close hover") << ":/res/sd_close_h.png" << QSize(21, 26);
        QTest::newRow("close pressed") << ":/res/sd_close_p.png" << QSize(21, 26);
        QTest::newRow("login logo") << ":/selfconf/lg_title.png" << QSize(35, 21);
        QTest::newRow("advertisement") << ":/res/adv.png" << QSize(437, 357);
        QTest::newRow("login close") << ":/res/lg_close_normal.png" << QSize(12, 12);
        QTest::newRow("login close hover") << ":/res/lg_close_hover.png" << QSize(12, 12);
    }
    void picturesAndStyleSheets()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QImage img(path);
        // A picture missing from the resources loads as a null image of size 0 x 0 and fails here.
        QCOMPARE(img.size(), size);
        // drawn pictures, not one flat colour
        QSet<QRgb> colours;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colours.insert(img.pixel(x, y));
        QVERIFY(colours.size() > 1);
    }

    void styleSheetsAreGbkText()
    {
        QFile login(":/res/login.qss");
        QVERIFY(login.open(QIODevice::ReadOnly));
        const QString qss = KxText::fromGbk(login.readAll());
        QVERIFY(qss.contains("font-family: \"宋体\""));
        QVERIFY(qss.contains("#UserLoginBtn"));
        QFile a(":/res/selfdialog.qss"), b(":/res/selfbtn.qss");
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        // The two sheets must stay byte for byte the same, so an edit to one has to be made in the
        // other.
        QCOMPARE(a.readAll(), b.readAll());
    }

    void styleSheetReadAsGbkCString_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("sheet");
        const QString chinese = "QLabel{font-family: \"宋体\";}";
        QTest::newRow("GBK text") << true << KxText::toGbk(chinese) << true << chinese;
        // The length is given because the QByteArray constructor would otherwise stop at the zero
        // byte: 19 bytes, the zero and 20 more make 40. The second rule must not reach the widget.
        QTest::newRow("ends at the first zero byte")
            << true << QByteArray("QLabel{color: red;}\0QLabel{color: blue;}", 40) << true
            << "QLabel{color: red;}";
        // An empty file still counts as applied and clears the sheet set beforehand, unlike a
        // missing file, which leaves it alone.
        QTest::newRow("empty sheet") << true << QByteArray() << true << "";
        QTest::newRow("missing file keeps the widget's sheet")
            << false << QByteArray() << false << "QWidget{}";
    }
    void styleSheetReadAsGbkCString()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, applied);
        QFETCH(QString, sheet);
        QTemporaryDir dir;
        const QString path = dir.filePath("sheet.qss");
        // The block closes the file, and so flushes it, before apply() reads it.
        if (fileExists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QWidget w;
        w.setStyleSheet("QWidget{}");
        QCOMPARE(KxStyleSheet::apply(&w, path), applied);
        QCOMPARE(w.styleSheet(), sheet);
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestLoginHelpers)
#include "tst_loginhelpers.moc"
