/*
 * Drives the update helper end to end against an HTTP server in the same process: reading the kept
 * descriptor, the delayed background check, and the update dialog in its normal and mandatory
 * forms. A test lays down a descriptor or a server offer, then calls the helper; as the dialog
 * call blocks, clicks come from a timer-driven driver created beforehand. That driver reaches the
 * open dialog through the global activeUpdateDialog, which must be null again when a test ends.
 * Per-test setup gives every case an empty update folder, its own server and main window, and a
 * quit hook that counts instead of ending the process.
 */
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

#include "app/instances/KxQuillonUi_TrayIco.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/login/KxQuillonUi_LoginRoad.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/update/KxQuillon_UpdateHelper.h"
#include "app/update/KxUpdateDescriptor.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxRecordingWindowsServices.h"
#include "platform/KxText.h"
#include "tools/kxsim/KxSim_HttpServer.h"
#include "ui_KxQuillonUi_MainWindow.h"

using Helper = KxQuillon_UpdateHelper;

namespace {

// The dialog test compares the downloaded file with these bytes and hashes them for the capitals
// row, so the offer and the expectation must both use this constant.
const QByteArray kInstaller = "MZ installer of version 32\n" + QByteArray(4096, 'x');

// Leaves a kept descriptor as an earlier download would: encoded in GBK, with the folder made
// first because the per-test setup removes it. An existing descriptor is overwritten.
void writeDescriptor(const QString& ini)
{
    QDir().mkpath(Helper::folder());
    QFile file(Helper::descriptorPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(KxText::toGbk(ini));
}

// Acts on the update dialog while it runs: each step waits for its page (and,
// for "下一步", for the button to be enabled), then clicks.
class DialogDriver : public QObject
{
public:
    // One expected page and the button to press there. Steps are used up strictly in order; a page
    // that is not the first step's is waited out, not skipped.
    struct Step
    {
        // Index in the dialog's stacked widget.
        int page;
        // True clicks btnLeft, false clicks btnRight.
        bool left;
        // Optional; runs just before the click, with the dialog still open on the page.
        std::function<void()> before;
    };

    // The timer starts here but ticks only inside an event loop, so the driver has to exist before
    // the blocking execUpdateDialog or showLoginDialog call whose loop will serve it.
    explicit DialogDriver(QVector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    QStringList trayStates;  // relogin and update entries while the dialog runs
    QString releaseNote;     // as shown on the release-note page
    QString finishText;      // the last finish text seen
    QList<int> progressSeen; // pages passed

private:
    // One tick does at most one step. What the dialog shows is recorded first, so texts are also
    // collected on pages without a step.
    void poll()
    {
        tUpdateDialog* d = activeUpdateDialog;
        // Ticks come before the dialog is built and after it is gone; both are ignored, and the
        // steps stay queued.
        if (!d || !d->dialog || !d->dialog->isVisible())
            return;
        // Taken once, on the first tick that sees the dialog: "e" for enabled, "d" for disabled,
        // relogin first. Both entries locked gives "d", "d".
        if (trayStates.isEmpty() && KxQuillonUi_TrayIco::instance()) {
            for (int act : {KxQuillonUi_TrayIco::ActRelogin, KxQuillonUi_TrayIco::ActUpdate})
                trayStates << (KxQuillonUi_TrayIco::instance()->action(act)->isEnabled() ? "e" : "d");
        }
        // Read before any click, since the click may change the page or close the dialog.
        const int page = d->stackedWidget->currentIndex();
        if (page == 2)
            releaseNote = d->reasenote->toPlainText();
        if (page == 4)
            finishText = d->labFinish->text();
        if (m_steps.isEmpty() || page != m_steps.first().page)
            return;
        // Taken off the list before anything runs: the callback or the click may enter a nested
        // event loop, and a tick arriving there must not find the same step again.
        const Step step = m_steps.takeFirst();
        // A disabled left button puts the step back for the next tick, for example while a
        // download is still going on. The right button is clicked without this wait.
        if (step.left && !d->btnLeft->isEnabled()) {
            m_steps.prepend(step);
            return;
        }
        // The callback must leave this dialog alive, because d is used again for the click.
        if (step.before)
            step.before();
        (step.left ? d->btnLeft : d->btnRight)->click();
    }

    // Steps still to do; once empty, the driver goes on recording but clicks nothing more.
    QVector<Step> m_steps;
    QTimer m_timer;
};

} // namespace

// The helper's quit hook, the build settings and activeUpdateDialog are global to the process, so
// each test depends on init and cleanup to reset them.
class TestUpdate : public QObject
{
    Q_OBJECT

    KxSim_HttpServer* m_http = nullptr;
    KxQuillonUi_MainWindow* m_window = nullptr;
    // Calls of the quit hook in the current test; the replacement hook in the last test does not
    // count here.
    int m_quits = 0;

private slots:
    void init()
    {
        // A descriptor left by the previous row would change both the version flags and the
        // decision to fetch.
        QDir(Helper::folder()).removeRecursively();
        m_http = new KxSim_HttpServer;
        QVERIFY(m_http->listen());
        // The port is known only once the server listens, so the host is redirected after
        // listen().
        KxBuildSettings::setOverride(KxBuildSettings::kUpdateHost,
                                     QStringLiteral("127.0.0.1:%1").arg(m_http->port()));
        m_quits = 0;
        // As the program's queued quit would, the end also closes a dialog
        // still open.
        Helper::quitProgram() = [this] {
            ++m_quits;
            // The reject is queued so that the handler that asked to quit can return first. With
            // the dialog as context object, the call is dropped if the dialog is destroyed before
            // it runs.
            if (activeUpdateDialog)
                QTimer::singleShot(0, activeUpdateDialog->dialog, &QDialog::reject);
        };
        m_window = new KxQuillonUi_MainWindow;
    }

    // The check comes last because a failing QVERIFY returns at once and would otherwise skip the
    // deletes and leave the overrides set.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        delete m_http;
        m_http = nullptr;
        KxBuildSettings::clearOverrides();
        QVERIFY(!activeUpdateDialog);
    }

    // All rows are measured against the program's own version, 31. Below the minimum means 31 <
    // minversion, newer means version > 31.
    void versions_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("belowMinimum");
        QTest::addColumn<bool>("newer");

        // A null string, as opposed to an empty one, means that no file is written at all.
        QTest::newRow("no descriptor kept") << QString() << false << false;
        QTest::newRow("newer version, still allowed") << "[update]\nversion=32\nminversion=31\n"
                                                      << false << true;
        // 31 is less than 32 on both counts, so both flags are set; with minversion=31 in the row
        // before, 31 is not below 31 and only the newer flag remains.
        QTest::newRow("below the minimum") << "[update]\nversion=32\nminversion=32\n" << true << true;
        QTest::newRow("same version") << "[update]\nversion=31\nminversion=0\n" << false << false;
        // Taking the last part would give 32 and 40 and set both flags; as 0, neither is set.
        QTest::newRow("version with dots reads as 0") << "[update]\nversion=0.0.32\nminversion=0.0.40\n"
                                                      << false << false;
        QTest::newRow("malformed version") << "[update]\nversion=3.1\n" << false << false;
        // Reading just the leading digits would give 32 and report a newer version; the letter
        // makes the whole value not count.
        QTest::newRow("version with letters") << "[update]\nversion=32a\n" << false << false;
    }

    void versions()
    {
        QFETCH(QString, ini);
        QFETCH(bool, belowMinimum);
        QFETCH(bool, newer);
        if (!ini.isNull())
            writeDescriptor(ini);
        Helper helper;
        QCOMPARE(Helper::programVersion(), qint64(31));
        QCOMPARE(helper.isBelowMinVersion(), belowMinimum);
        QCOMPARE(helper.hasNewerVersion(), newer);
        // The flags are a bit set of the two answers above, so the below-minimum row expects
        // Mandatory and NewerFound together.
        QCOMPARE(helper.flags(),
                 (belowMinimum ? int(Helper::Mandatory) : 0) | (newer ? int(Helper::NewerFound) : 0));
    }

    // QSettings splits an unquoted INI value at its commas into a list, which loses the blanks
    // around them. These rows fix the note as the text that was written.
    void releaseNote_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("note");
        QTest::newRow("blanks next to commas") << "[update]\nreleasenote=a , b,  c\n"
                                               << "a , b,  c";
        QTest::newRow("semicolon is text") << "[update]\nreleasenote=一; 二\n"
                                           << "一; 二";
        QTest::newRow("blanks around the value dropped") << "[update]\nreleasenote=  a, b  \r\n"
                                                         << "a, b";
        QTest::newRow("quotes keep their blanks") << "[update]\nreleasenote=\"  a, \" b\n"
                                                  << "  a, b";
        // The doubled backslashes are C++ escapes: the file holds a backslash and an n, which the
        // reader turns into a line break.
        QTest::newRow("escapes: line break, tab, quote, backslash")
            << "[update]\nreleasenote=1\\n2\\t\\\"q\\\", c:\\\\d\n"
            << "1\n2\t\"q\", c:\\d";
        // Hex 41 and octal 101 are both 65, the letter A.
        QTest::newRow("hex and octal escapes") << "[update]\nreleasenote=\\x41\\101, b\n"
                                               << "AA, b";
        QTest::newRow("a quote never closed keeps its blanks") << "[update]\nreleasenote=\"a,  b \n"
                                                               << "a,  b ";
        // The backslash and the line break vanish but the next line's indent stays: one blank
        // after the comma plus two makes three. The version key after it must not be drawn into
        // the note.
        QTest::newRow("continued on the next line") << "[update]\nreleasenote=a, \\\n  b\nversion=1\n"
                                                    << "a,   b";
        QTest::newRow("the last one counts") << "[update]\nreleasenote=x\nreleasenote=y, z\n"
                                             << "y, z";
        QTest::newRow("another section's key") << "[other]\nreleasenote=x, y\n[update]\nversion=1\n"
                                               << "";
        QTest::newRow("missing") << "[update]\nversion=32\n"
                                 << "";
        QTest::newRow("empty") << "[update]\nreleasenote=\n"
                               << "";
    }

    void releaseNote()
    {
        QFETCH(QString, ini);
        QFETCH(QString, note);
        writeDescriptor(ini);
        QSettings descriptor(Helper::descriptorPath(), QSettings::IniFormat);
        // The settings object is configured before its first read, and the file must already be
        // written when it is opened.
        KxUpdateDescriptor::configure(&descriptor);
        QCOMPARE(KxUpdateDescriptor::releaseNote(descriptor), note);
    }

    void progress_data()
    {
        QTest::addColumn<quint64>("done");
        QTest::addColumn<quint64>("total");
        QTest::addColumn<quint32>("speed");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("remain");

        // A total of 0 must not be divided by.
        QTest::newRow("unknown total shows 0 %") << quint64(500) << quint64(0) << quint32(0) << 0 << "";
        QTest::newRow("no speed yet: no remaining time")
            << quint64(25) << quint64(100) << quint32(0) << 25 << "";
        // 3725 left at speed 1 is 3725 seconds: 3600 + 2 * 60 + 5.
        QTest::newRow("an hour, two minutes, five seconds")
            << quint64(0) << quint64(3725) << quint32(1) << 0 << "剩余时间: 01:02:05";
        // 3 of 4 million million is 75 %, with values far beyond 32 bits. The rest, 10^12 at 10^9
        // a second, takes 1000 seconds, which is 16:40.
        QTest::newRow("large files do not overflow the percentage")
            << quint64(3) * 1000000000000ULL << quint64(4) * 1000000000000ULL << quint32(1000000000) << 75
            << "剩余时间: 00:16:40";
        // 86400 seconds is the first value the hh:mm:ss form leaves out; the next row, one second
        // less, is the largest it shows.
        QTest::newRow("a day or more shows nothing") << quint64(0) << quint64(86400) << quint32(1) << 0 << "";
        QTest::newRow("just under a day")
            << quint64(0) << quint64(86399) << quint32(1) << 0 << "剩余时间: 23:59:59";
    }

    void progress()
    {
        QFETCH(quint64, done);
        QFETCH(quint64, total);
        QFETCH(quint32, speed);
        QFETCH(int, value);
        QFETCH(QString, remain);
        QCOMPARE(Helper::progressValue(done, total), value);
        QCOMPARE(Helper::remainText(done, total, speed), remain);
    }

    // Four and six days lie on either side of the age limit; exactly five days is left untested.
    void backgroundCheck_data()
    {
        QTest::addColumn<int>("ageDays"); // -1: no descriptor kept
        QTest::addColumn<bool>("fetches");
        QTest::newRow("no descriptor: fetched later") << -1 << true;
        QTest::newRow("four days old: kept") << 4 << false;
        QTest::newRow("six days old: fetched later") << 6 << true;
    }

    void backgroundCheck()
    {
        QFETCH(int, ageDays);
        QFETCH(bool, fetches);
        // The age is faked through the file's modification time. setFileTime needs an open file,
        // and ReadWrite opens it without truncating the content.
        if (ageDays >= 0) {
            writeDescriptor("[update]\nversion=31\n");
            QFile file(Helper::descriptorPath());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-ageDays),
                                     QFileDevice::FileModificationTime));
        }
        KxSim_UpdateOffer offer;
        offer.version = "32";
        offer.installer = kInstaller;
        m_http->serveUpdate(offer);

        // On the heap because the helper deletes itself after a fetch; the QPointer then turns
        // null, which is what the wait below looks for. When nothing is scheduled, the test has to
        // delete it.
        QPointer<Helper> helper = new Helper(m_window);
        // The default of five minutes is checked before it is set to 0, which lets the check start
        // as soon as the event loop runs.
        QCOMPARE(helper->checkDelayMs, 300000);
        helper->checkDelayMs = 0;
        QCOMPARE(helper->scheduleCheck(), fetches);
        if (!fetches) {
            delete helper;
            return;
        }
        // scheduleCheck returns before anything is fetched, so the button must still be hidden
        // here.
        QVERIFY(m_window->form()->btn_update->isHidden());
        // The helper goes once the descriptor is in; a newer version shows
        // the head's update button.
        QTRY_VERIFY(!helper);
        QCOMPARE(m_http->requestCount(KxSim_HttpServer::updateDescriptorPath()), 1);
        QVERIFY(!m_window->form()->btn_update->isHidden());
        // A new helper sees the descriptor just stored: 32 is newer than 31, and the file is too
        // young to be fetched again.
        Helper fresh;
        QVERIFY(fresh.hasNewerVersion());
        QVERIFY(!fresh.scheduleCheck());
    }

    void backgroundCheckFailureKeepsTheDescriptor()
    {
        writeDescriptor("[update]\nversion=31\n");
        m_http->setReply(KxSim_HttpServer::updateDescriptorPath(), 200, "[update]\nversion=32\n");
        KxSim_HttpReply cut;
        // The error reply carries a well-formed descriptor with version 99. If its body were
        // stored despite status 500, the fresh helper below would report a newer version.
        cut.status = 500;
        cut.body = "[update]\nversion=99\n";
        m_http->setReply(KxSim_HttpServer::updateDescriptorPath(), cut);
        QPointer<Helper> helper = new Helper(m_window);
        // Starts the fetch directly, without the delay of scheduleCheck. The helper removes itself
        // after a failure too.
        helper->slot_Start();
        QTRY_VERIFY(!helper);
        QVERIFY(m_window->form()->btn_update->isHidden());
        Helper fresh;
        QVERIFY(!fresh.hasNewerVersion());
    }

    // As the rows use them, page 0 opens the mandatory form, page 2 shows the release note and
    // page 4 the finish text. A failure also ends on page 4, with its reason as text.
    void dialog_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("md5");
        QTest::addColumn<int>("missing");   // 0 none, 1 descriptor, 2 installer
        // For example "0L 2R" clicks left on page 0, then right on page 2.
        QTest::addColumn<QString>("steps"); // page and button: "2L 4L"
        QTest::addColumn<QString>("finish");
        QTest::addColumn<int>("quits");
        QTest::addColumn<bool>("installerShown");

        const QString verified = "点击\"完成\"按钮启动更新程序\n"
                                 "安装文件所在的文件夹随后打开,请运行其中的 Setup.exe 完成升级。";
        const QString slash = "/dl/QuillonSetup.exe";
        QTest::newRow("normal form: release note, installer checked, finish")
            << false << "32" << slash << "" << 0 << "2L 4L" << verified << 1 << true;
        // The offer equals our own 31, so the dialog goes to the finish page without showing a
        // release note.
        QTest::newRow("already the newest version") << false << "31" << slash << "" << 0 << "4L"
                                                    << "您的版本已经是最新的" << 0 << false;
        QTest::newRow("descriptor missing on the server") << false << "32" << slash << "" << 1 << "4L"
                                                          << "获取描述文件失败" << 0 << false;
        QTest::newRow("installer missing on the server") << false << "32" << slash << "" << 2 << "2L 4L"
                                                         << "获取安装文件失败" << 0 << false;
        // The digest is the right one apart from its letter case, so this row fixes the comparison
        // as case-sensitive.
        QTest::newRow("digest in capitals does not match")
            << false << "32" << slash << "UPPER" << 0 << "2L 4L"
            << "安装文件损坏" << 0 << false;
        QTest::newRow("digest of another file")
            << false << "32" << slash << "0123456789abcdef0123456789abcdef" << 0 << "2L 4L"
            << "安装文件损坏" << 0 << false;
        QTest::newRow("no file name") << false << "32"
                                      << ""
                                      << "" << 0 << "2L 4L"
                                      << "配置文件解析失败" << 0 << false;
        // Put straight after the host, the @ would turn the host into the user part of the URL and
        // what follows into the server. Such a name is refused like an empty one.
        QTest::newRow("file name that would change the server") << false << "32"
                                                                << "@evil.example/x"
                                                                << "" << 0 << "2L 4L"
                                                                << "配置文件解析失败" << 0 << false;
        QTest::newRow("normal form cancelled on the release note")
            << false << "32" << slash << "" << 0 << "2R"
            << "" << 0 << false;
        // The installer is downloaded and verified, but the right button neither starts it nor
        // quits.
        QTest::newRow("normal form cancelled on the finish page")
            << false << "32" << slash << "" << 0 << "2L 4R" << verified << 0 << false;
        QTest::newRow("mandatory form: next, then cancel ends the program")
            << true << "32" << slash << "" << 0 << "0L 2R"
            << "" << 1 << false;
        QTest::newRow("mandatory form cancelled at once ends the program")
            << true << "32" << slash << "" << 0 << "0R"
            << "" << 1 << false;
        // In the mandatory form even the left button on a failed finish page quits; the same
        // failure in the normal form gives 0 quits.
        QTest::newRow("mandatory form after a failure ends the program")
            << true << "32" << slash << "" << 1 << "0L 4L"
            << "获取描述文件失败" << 1 << false;
    }

    // Runs one row: prepare the offer, queue the clicks, block in execUpdateDialog until the
    // driver has closed the dialog, then compare what was recorded.
    void dialog()
    {
        QFETCH(bool, mandatory);
        QFETCH(QString, version);
        QFETCH(QString, filename);
        QFETCH(QString, md5);
        QFETCH(int, missing);
        QFETCH(QString, steps);
        QFETCH(QString, finish);
        QFETCH(int, quits);
        QFETCH(bool, installerShown);

        // Not passed to anyone: it receives the helper's system calls by being alive, so it must
        // be created before the dialog runs.
        KxRecordingWindowsServices services;
        KxSim_UpdateOffer offer;
        offer.version = version;
        offer.minVersion = "31";
        offer.filename = filename;
        offer.installer = kInstaller;
        offer.releaseNote = "修复问题, 提升速度 ,<b>x</b>; 更稳定";
        // UPPER is a marker, replaced by the real MD5 of the installer in capitals; other values
        // are offered as they stand.
        if (md5 == QLatin1String("UPPER"))
            offer.md5 =
                QString::fromLatin1(QCryptographicHash::hash(kInstaller, QCryptographicHash::Md5).toHex())
                    .toUpper();
        else
            offer.md5 = md5;
        m_http->serveUpdate(offer);
        // Replies are removed after serveUpdate, which registers them.
        if (missing == 1)
            m_http->removeReply(KxSim_HttpServer::updateDescriptorPath());
        if (missing == 2)
            m_http->removeReply(filename);

        QVector<DialogDriver::Step> driven;
        // The page is a single digit, and any ending other than L means the right button.
        for (const QString& s : steps.split(' '))
            driven.append({s.left(1).toInt(), s.endsWith('L'), {}});
        DialogDriver driver(driven);
        Helper helper;
        helper.execUpdateDialog(mandatory);

        QVERIFY(!activeUpdateDialog);
        // Both tray entries are locked while the dialog is open and must be usable again once it
        // has closed.
        QCOMPARE(driver.trayStates, (QStringList{"d", "d"}));
        QCOMPARE(KxQuillonUi_TrayIco::instance()->action(KxQuillonUi_TrayIco::ActRelogin)->isEnabled(), true);
        QCOMPARE(KxQuillonUi_TrayIco::instance()->action(KxQuillonUi_TrayIco::ActUpdate)->isEnabled(), true);
        // Rows that never reach page 4 leave finishText null, which compares equal to the empty
        // text they expect.
        QCOMPARE(driver.finishText, finish);
        QCOMPARE(m_quits, quits);
        QCOMPARE(services.startedInstallers,
                 installerShown ? QStringList{Helper::installerPath()} : QStringList());
        // Only rows with a step on page 2 have a note to compare; for "4L" it was never shown.
        if (steps.startsWith(QLatin1String("2")) || steps.contains(QLatin1String(" 2"))) {
            // As written: commas with their blanks, semicolons, markup shown
            // as text.
            QCOMPARE(driver.releaseNote, QStringLiteral("修复问题, 提升速度 ,<b>x</b>; 更稳定"));
        }
        // Also covers the row cancelled on the finish page: the file stays on disk and the update
        // button stays visible.
        if (finish.startsWith(QStringLiteral("点击"))) {
            QFile installer(Helper::installerPath());
            QVERIFY(installer.open(QIODevice::ReadOnly));
            QCOMPARE(installer.readAll(), kInstaller);
            QVERIFY(!m_window->form()->btn_update->isHidden());
        }
    }

    void secondRequestOnlyRaisesTheOpenDialog_data()
    {
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("a normal request") << false;
        QTest::newRow("a mandatory request ends the program after the open dialog") << true;
    }

    // The second request is made from inside the first dialog's event loop, on its release-note
    // page; the driver then cancels the first dialog with the right button.
    void secondRequestOnlyRaisesTheOpenDialog()
    {
        QFETCH(bool, mandatory);
        KxRecordingWindowsServices services;
        KxSim_UpdateOffer offer;
        offer.version = "32";
        offer.installer = kInstaller;
        m_http->serveUpdate(offer);
        tUpdateDialog* seen = nullptr;
        DialogDriver driver({{2, false, [&] {
                                  seen = activeUpdateDialog;
                                  Helper second;
                                  second.execUpdateDialog(mandatory);
                              }}});
        Helper helper;
        helper.execUpdateDialog(false);
        // Shows that the callback really ran; without it the counts below would prove nothing
        // about a second request.
        QVERIFY(seen);
        QCOMPARE(services.broughtToFront.size(), 1);
        // The normal form cancelled alone gives 0 quits, so the one quit here comes from the
        // second, mandatory request.
        QCOMPARE(m_quits, mandatory ? 1 : 0);
    }

    void reloginClosesTheDialog()
    {
        KxQuillon_DataManager manager;
        // Takes no argument, so the manager has to exist before this call for its hooks to be
        // filled in.
        KxQuillonUi_LoginRoad::wireDataManager();
        QVERIFY(manager.hooks.closeUpdateDialog);
        m_http->setReply(KxSim_HttpServer::updateDescriptorPath(),
                         KxSim_HttpReply{200, "", "text/plain", 0, 0, true});
        // Runs inside the dialog's own event loop, since execUpdateDialog blocks below. It waits
        // until the dialog is visible, then closes it through the hook as a relogin would.
        QTimer::singleShot(0, [&manager] {
            QTRY_VERIFY(activeUpdateDialog && activeUpdateDialog->dialog->isVisible());
            manager.hooks.closeUpdateDialog();
        });
        Helper helper;
        helper.execUpdateDialog(false);
        QVERIFY(!activeUpdateDialog);
        // Closing through the hook is not a cancel of a mandatory update, so it must not end the
        // program.
        QCOMPARE(m_quits, 0);
    }

    // Last: the real end of the program ends every event loop of the process.
    void mandatoryUpdateFromALoginAnswerEndsTheProgram()
    {
        // Replaces the counting hook from init with a real quit. Queued, it lets the login
        // answer's handler return before the event loops end.
        Helper::quitProgram() = [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
        };
        KxQuillon_DataManager manager;
        KxQuillonUi_LoginRoad::wireDataManager();
        KxSim_UpdateOffer offer;
        offer.version = "32";
        m_http->serveUpdate(offer);

        auto answer = QSharedPointer<KxQuillonUi_LoginResult>::create();
        // The login itself succeeds; needUpdate alone leads to the mandatory dialog.
        answer->rst = 0;
        answer->needUpdate = true;
        bool answered = false;
        // Fires once showLoginDialog below runs its event loop, when the login instance exists.
        // slot_LoginEnd returns after the driver has cancelled the update, so answered also shows
        // that the nested dialog ended.
        QTimer::singleShot(0, [&] {
            // The login answer arrives while the dialog waits for it.
            KxQuillonUi_Login::instance()->slot_LoginEnd(answer);
            answered = true;
        });
        // Cancels on page 0, the first page of the mandatory form.
        DialogDriver driver({{0, false, {}}});
        manager.showLoginDialog(1, QString());
        QVERIFY(answered);
        QVERIFY(!KxQuillonUi_Login::instance());
        // Although the answer reported success, a cancelled mandatory update must leave the
        // manager logged out and without links.
        QVERIFY(!manager.loggedIn);
        QVERIFY(!manager.priceLink);
        QVERIFY(!manager.graphLink);
    }
};

// Creates a full application object, which the widgets need. Qt Test runs the slots in the order
// they are declared, so a new test belongs above the last one.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
