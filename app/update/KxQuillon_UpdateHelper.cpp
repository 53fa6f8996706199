// The online update. Both downloads land under temporary names and are
// renamed only when complete (the download pool's rule), so a broken or
// partial descriptor never replaces the kept one, and a background check and
// a user-started dialog never write into the same file at once.
#include "app/update/KxQuillon_UpdateHelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTime>
#include <QTimer>
#include <QUiLoader>

#include "app/instances/KxQuillonUi_TrayIco.h"
#include "app/login/KxQuillonUi_Login.h"
#include "app/mainwindow/KxQuillonUi_MainWindow.h"
#include "app/update/KxUpdateDescriptor.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxPaths.h"
#include "platform/KxVersion.h"
#include "platform/KxWindowsServices.h"
#include "platform/Vy_HttpDownload.h"
#include "platform/Vy_HttpDownloadPool.h"
#include "ui/KxQuillonUi_HelperPi.h"
#include "ui/KxQuillonUi_HelperRaise.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui/KxStyleSheet.h"

tUpdateDialog* activeUpdateDialog = nullptr;

namespace {

// The values are the page indexes of the form's stackedWidget: showPage sets them and
// slot_BtnClicked reads them back, so a page moved in the form must move here too.
enum Page { PageExpired = 0, PageGetSetting = 1, PageReleaseNote = 2, PageProgress = 3, PageFinish = 4 };

QPointer<Vy_HttpDownloadPool>& poolPointer()
{
    // The application object owns the pool, so the guarded pointer turns null when the pool is
    // deleted with it.
    static QPointer<Vy_HttpDownloadPool> pool;
    return pool;
}

template <typename T> T* named(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

} // namespace

Vy_HttpDownloadPool* updateDownloadPool()
{
    QPointer<Vy_HttpDownloadPool>& pool = poolPointer();
    if (!pool)
        pool = new Vy_HttpDownloadPool(QCoreApplication::instance());
    return pool;
}

tUpdateDialog::tUpdateDialog(KxQuillon_UpdateHelper* owner) : owner(owner)
{
    // Set before the form is loaded, so it can point at an object whose dialog is null;
    // execUpdateDialog therefore tests both.
    activeUpdateDialog = this;
    QFile form(QStringLiteral(":/res/ui/KxQuillonUi_UpdateDlg.ui"));
    if (!form.open(QIODevice::ReadOnly))
        return;
    // The form holds plain widgets only. The loader would load every
    // designer plugin of the library paths as it is made (the web view's
    // starts a browser engine): it is made without them.
    const QStringList libraryPaths = QCoreApplication::libraryPaths();
    QCoreApplication::setLibraryPaths(QStringList());
    QUiLoader loader;
    QCoreApplication::setLibraryPaths(libraryPaths);
    QWidget* loaded = loader.load(&form, nullptr);
    dialog = qobject_cast<QDialog*>(loaded);
    // A form whose top widget is not a QDialog is deleted here, and dialog stays null, which
    // callers take as "no dialog".
    if (!dialog) {
        delete loaded;
        return;
    }
    dialog->setFixedSize(dialog->geometry().size());
    // These names must match the object names in the form; findChild gives null for a name or type
    // that does not fit.
    btnLeft = named<QPushButton>(dialog, "btn_left");
    btnRight = named<QPushButton>(dialog, "btn_right");
    progressBar = named<QProgressBar>(dialog, "progressBar");
    reasenote = named<QTextEdit>(dialog, "reasenote");
    stackedWidget = named<QStackedWidget>(dialog, "stackedWidget");
    labFinish = named<QLabel>(dialog, "lab_finish");
    remain = named<QLabel>(dialog, "remain");
    dialog->setWindowTitle(QStringLiteral("Tessary邮币交易专用客户端"));
    pi = new KxQuillonUi_HelperPi(dialog, QStringLiteral("pi"));
    new KxQuillonUi_HelperSelfDialog(dialog);
    KxStyleSheet::apply(dialog, QStringLiteral(":/res/selfbtn.qss"));
}

tUpdateDialog::~tUpdateDialog()
{
    delete dialog;
    // Cleared only while it still points here, so the end of one object cannot wipe the entry of a
    // later one.
    if (activeUpdateDialog == this)
        activeUpdateDialog = nullptr;
}

KxQuillon_UpdateHelper::KxQuillon_UpdateHelper(QObject* parent) : QObject(parent)
{
    QDir().mkdir(folder());
}

KxQuillon_UpdateHelper::~KxQuillon_UpdateHelper() = default;

std::function<void()>& KxQuillon_UpdateHelper::quitProgram()
{
    static std::function<void()> quit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    };
    return quit;
}

QString KxQuillon_UpdateHelper::folder()
{
    return KxPaths::dirBase() + QStringLiteral("update_temp/");
}

QString KxQuillon_UpdateHelper::descriptorPath()
{
    return folder() + QStringLiteral("settings.ini");
}

QString KxQuillon_UpdateHelper::installerPath()
{
    return folder() + QStringLiteral("Setup.exe");
}

qint64 KxQuillon_UpdateHelper::versionValue(const QString& text)
{
    return KxUpdateDescriptor::versionValue(text);
}

qint64 KxQuillon_UpdateHelper::programVersion()
{
    // A version text 1.2.3 becomes 123. The descriptor must write its numbers without dots as
    // well, because "1.2.3" there does not parse and reads as 0.
    return versionValue(QString::fromLatin1(kQuillonVersion).remove(QLatin1Char('.')));
}

int KxQuillon_UpdateHelper::progressValue(quint64 done, quint64 total)
{
    // Whole percent, rounded down: 199 of 200 gives 99. A total of 0 gives 0 instead of a division
    // by zero.
    return total == 0 ? 0 : int(done * 100 / total);
}

QString KxQuillon_UpdateHelper::remainText(quint64 done, quint64 total, quint32 speed)
{
    if (speed == 0)
        return QString();
    // Whole seconds left. With 7300000 bytes to go at 1000 a second, s is 7300, which is shown as
    // 02:01:40.
    const quint64 s = (total - done) / speed;
    // A day or more is no time of day: the text stays empty.
    if (s >= 24 * 3600)
        return QString();
    return QTime(int(s / 3600), int((s % 3600) / 60), int(s % 60))
        .toString(QStringLiteral("剩余时间: hh:mm:ss"));
}

QSettings* KxQuillon_UpdateHelper::descriptor()
{
    if (!m_descriptor) {
        m_descriptor = std::make_unique<QSettings>(descriptorPath(), QSettings::IniFormat);
        // The codec has to be set before the first value is read, or the text would be decoded
        // with the default one.
        KxUpdateDescriptor::configure(m_descriptor.get());
    }
    return m_descriptor.get();
}

void KxQuillon_UpdateHelper::reopenDescriptor()
{
    // Dropping the old object makes the next reads come from the newly fetched file.
    m_descriptor.reset();
    descriptor();
}

QString KxQuillon_UpdateHelper::descriptorText(const QString& key, const QString& fallback)
{
    return KxUpdateDescriptor::text(*descriptor(), key, fallback);
}

bool KxQuillon_UpdateHelper::descriptorVersionAbove(const QString& key, Flag found)
{
    // Only a positive finding is kept; a negative one is worked out again on each call, since a
    // fetch may bring a higher number. For program 123, "124" is above, while "123" or a missing
    // key (0) is not.
    if (m_flags & found)
        return true;
    if (versionValue(descriptorText(key)) > programVersion()) {
        m_flags |= found;
        return true;
    }
    return false;
}

bool KxQuillon_UpdateHelper::isBelowMinVersion()
{
    // A finding sets the Mandatory bit itself, so the program then ends when this object's update
    // dialog closes, even if it was opened with mandatory false.
    return descriptorVersionAbove(QStringLiteral("update/minversion"), Mandatory);
}

bool KxQuillon_UpdateHelper::hasNewerVersion()
{
    return descriptorVersionAbove(QStringLiteral("update/version"), NewerFound);
}

bool KxQuillon_UpdateHelper::scheduleCheck()
{
    const QFileInfo kept(descriptorPath());
    // Modification time: the time the kept descriptor was last fetched.
    if (kept.isFile() && kept.lastModified().addDays(kFreshDays) >= QDateTime::currentDateTime())
        return false;
    // With this object as the timer's context, the fetch is dropped if the object is destroyed
    // during the delay.
    QTimer::singleShot(checkDelayMs, this, &KxQuillon_UpdateHelper::slot_Start);
    return true;
}

void KxQuillon_UpdateHelper::execUpdateDialog(bool mandatory)
{
    if (activeUpdateDialog && activeUpdateDialog->dialog) {
        // A mandatory update is not lost on an open dialog: the program ends
        // when that dialog closes.
        if (mandatory && activeUpdateDialog->owner)
            activeUpdateDialog->owner->m_flags |= Mandatory;
        raiseWindow(activeUpdateDialog->dialog);
        return;
    }
    if (mandatory)
        m_flags |= Mandatory;

    m_dialog = std::make_unique<tUpdateDialog>(this);
    if (m_dialog->dialog) {
        connect(m_dialog->btnLeft, &QPushButton::clicked, this, &KxQuillon_UpdateHelper::slot_BtnClicked);
        connect(m_dialog->btnRight, &QPushButton::clicked, this, &KxQuillon_UpdateHelper::slot_BtnClicked);
        // A mandatory update waits on the first page for a click. Otherwise the fetch begins at
        // once, and its result is handled inside the event loop of exec() below.
        if (mandatory) {
            showPage(PageExpired);
        } else {
            showPage(PageGetSetting);
            m_dialog->pi->start();
            slot_Start();
        }
        // The login window may be destroyed while the dialog's nested event loop runs, hence the
        // guarded pointer.
        const QPointer<KxQuillonUi_Login> login = KxQuillonUi_Login::instance();
        const QList<QAction*> greyed = KxQuillonUi_TrayIco::disableActions(
            {KxQuillonUi_TrayIco::ActRelogin, KxQuillonUi_TrayIco::ActUpdate});
        m_dialog->dialog->exec();
        if (login)
            raiseWindow(login);
        m_dialog.reset();
        // The flag is tested, not the parameter: another helper's mandatory request may have set
        // it while this dialog was open. The default quit is only queued, so the lines after it
        // still run.
        if (m_flags & Mandatory)
            quitProgram()();
        updateDownloadPool()->setAllExitFlag();
        KxQuillonUi_TrayIco::enableActions(greyed);
        return;
    }
    // Without its form the dialog cannot run; a mandatory update still ends
    // the program.
    m_dialog.reset();
    if (m_flags & Mandatory)
        quitProgram()();
}

void KxQuillon_UpdateHelper::setState(int s)
{
    const int old = m_state;
    m_state = s;
    // Sent after the member is set, so a receiver that asks state() sees the new value. It is also
    // sent when both values are equal.
    emit signal_StateChange(old, s);
}

void KxQuillon_UpdateHelper::showPage(int i)
{
    m_dialog->stackedWidget->setCurrentIndex(i);
    m_dialog->btnLeft->setText(i == PageFinish ? QStringLiteral("完成") : QStringLiteral("下一步"));
}

void KxQuillon_UpdateHelper::showFinish(const QString& text)
{
    // Starting a download disables the button, so each finish page, failures included, has to
    // enable it again.
    m_dialog->btnLeft->setEnabled(true);
    showPage(PageFinish);
    m_dialog->labFinish->setText(text);
}

void KxQuillon_UpdateHelper::startDownload(const QUrl& url, const QString& localFile)
{
    Vy_HttpDownloadPool* pool = updateDownloadPool();
    // A helper follows one download at a time: the previous one is told to stop before its pointer
    // is replaced.
    pool->setExitFlag(m_currentDownload);
    Vy_HttpDownload* download = pool->newHttp();
    m_currentDownload = download;
    // Connected before the start, so that no early report is missed.
    connect(download, &Vy_HttpDownload::progress, this, &KxQuillon_UpdateHelper::slot_HttpProcess);
    connect(download, &Vy_HttpDownload::done, this, &KxQuillon_UpdateHelper::slot_HttpDone);
    download->startGetFile(url.toString(), quint16(url.port(80)), localFile, 0);
}

void KxQuillon_UpdateHelper::slot_Start()
{
    startDownload(QUrl(QStringLiteral("http://") + KxBuildSettings::updateHost() +
                       QStringLiteral("/vorl/plugins/disp.txt")),
                  descriptorPath());
    // The state decides which handler slot_HttpDone calls; the download's id is not looked at.
    setState(FetchingDescriptor);
    if (m_dialog && m_dialog->dialog)
        m_dialog->btnLeft->setEnabled(false);
}

void KxQuillon_UpdateHelper::startInstallerDownload()
{
    const QUrl url = KxUpdateDescriptor::installerUrl(*descriptor());
    // The URL is empty when the descriptor gives no usable file name or host, and the dialog then
    // ends on its finish page without a download.
    if (url.isEmpty()) {
        showFinish(QStringLiteral("配置文件解析失败"));
        return;
    }
    startDownload(url, installerPath());
    showPage(PageProgress);
    m_dialog->progressBar->setValue(0);
    setState(FetchingInstaller);
    m_dialog->btnLeft->setEnabled(false);
    m_dialog->btnRight->setFocus();
}

void KxQuillon_UpdateHelper::slot_BtnClicked()
{
    if (!m_dialog || !m_dialog->dialog)
        return;
    // Whatever is not the left button cancels. That includes a direct call, where sender() is
    // null.
    if (sender() != m_dialog->btnLeft) {
        updateDownloadPool()->setExitFlag(m_currentDownload);
        // Ends exec(), after which execUpdateDialog does the cleaning up.
        m_dialog->dialog->reject();
        return;
    }
    switch (m_dialog->stackedWidget->currentIndex()) {
    case PageExpired:
        showPage(PageGetSetting);
        m_dialog->pi->start();
        slot_Start();
        break;
    case PageReleaseNote:
        startInstallerDownload();
        break;
    case PageFinish:
        // The finish page also reports failures and "already up to date"; without the flag the
        // button just closes the dialog.
        if (m_flags & InstallerVerified) {
            // Never executed by us: the platform shows the checked installer
            // to the user, and the program ends as for an update.
            KxWindowsServices::current()->startInstaller(installerPath());
            quitProgram()();
            return;
        }
        m_dialog->dialog->reject();
        break;
    default:
        break;
    }
}

void KxQuillon_UpdateHelper::slot_HttpDone(int, bool error, QString)
{
    m_currentDownload = nullptr;
    if (m_state == FetchingDescriptor)
        descriptorDone(error);
    else if (m_state == FetchingInstaller)
        installerDone(error);
}

void KxQuillon_UpdateHelper::descriptorDone(bool error)
{
    // Moved on even after an error, so a repeated done signal matches neither branch of
    // slot_HttpDone.
    setState(DescriptorFetched);
    // With no dialog, errors stay silent and a newer version only brings up the main window's
    // update button.
    if (!m_dialog || !m_dialog->dialog) {
        // The background check of the start.
        if (!error) {
            reopenDescriptor();
            if (hasNewerVersion())
                if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
                    window->showUpdateButton();
        }
        // The helper of a background check deletes itself, so it must be made with new and not be
        // used afterwards. The deletion is deferred because its own slot is still running.
        deleteLater();
        return;
    }
    if (error) {
        showFinish(QStringLiteral("获取描述文件失败"));
        return;
    }
    reopenDescriptor();
    if (!hasNewerVersion()) {
        showFinish(QStringLiteral("您的版本已经是最新的"));
        return;
    }
    // Plain text: the note is the server's, never markup.
    m_dialog->reasenote->setPlainText(KxUpdateDescriptor::releaseNote(*descriptor()));
    showPage(PageReleaseNote);
    if (KxQuillonUi_MainWindow* window = KxQuillonUi_MainWindow::instance())
        window->showUpdateButton();
    // Pressing the button on this page starts the installer download; it was disabled by
    // slot_Start.
    m_dialog->btnLeft->setEnabled(true);
}

void KxQuillon_UpdateHelper::installerDone(bool error)
{
    // If the dialog has closed meanwhile, the result is dropped and the file is never marked as
    // verified.
    if (!m_dialog || !m_dialog->dialog)
        return;
    if (error) {
        showFinish(QStringLiteral("获取安装文件失败"));
        return;
    }
    // The digest is taken from the file on disk, the same one that is later shown to the user. It
    // stays empty if the file cannot be opened.
    QFile installer(installerPath());
    QByteArray digest;
    if (installer.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&installer);
        digest = hash.result().toHex();
    }
    // The empty test matters: a descriptor without an md5 entry gives an empty text, which would
    // equal the digest of an unreadable file. toHex writes lower case and the comparison is exact,
    // so the descriptor's digest must be lower case too.
    if (digest.isEmpty() || QString::fromLatin1(digest) != descriptorText(QStringLiteral("update/md5"))) {
        showFinish(QStringLiteral("安装文件损坏"));
        return;
    }
    showFinish(QStringLiteral("点击\"完成\"按钮启动更新程序\n"
                              "安装文件所在的文件夹随后打开,请运行其中的 Setup.exe 完成升级。"));
    // Set only after the digest has matched; from here on the finish button leads to the installer
    // and ends the program.
    m_flags |= InstallerVerified;
    m_dialog->btnLeft->setEnabled(true);
}

void KxQuillon_UpdateHelper::slot_HttpProcess(quint64 done, quint64 total, quint32 speed)
{
    // The bar is visible only on its own page, so reports from the descriptor's fetch are ignored.
    if (!m_dialog || !m_dialog->dialog || !m_dialog->progressBar->isVisible())
        return;
    m_dialog->progressBar->setValue(progressValue(done, total));
    m_dialog->remain->setText(remainText(done, total, speed));
}
