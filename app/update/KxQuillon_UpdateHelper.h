#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QStackedWidget;
class QTextEdit;
class KxQuillonUi_HelperPi;
class KxQuillon_UpdateHelper;
class Vy_HttpDownload;
class Vy_HttpDownloadPool;

// The update dialog, built at run time from the form resource, and the
// widgets the update object drives. At most one exists; activeUpdateDialog
// points at it while it lives.
struct tUpdateDialog
{
    explicit tUpdateDialog(KxQuillon_UpdateHelper* owner);
    ~tUpdateDialog();
    tUpdateDialog(const tUpdateDialog&) = delete;
    tUpdateDialog& operator=(const tUpdateDialog&) = delete;

    KxQuillon_UpdateHelper* owner;
    QDialog* dialog = nullptr;
    QPushButton* btnLeft = nullptr;
    QPushButton* btnRight = nullptr;
    QProgressBar* progressBar = nullptr;
    QTextEdit* reasenote = nullptr;
    QStackedWidget* stackedWidget = nullptr;
    QLabel* labFinish = nullptr;
    QLabel* remain = nullptr;
    KxQuillonUi_HelperPi* pi = nullptr;
};

extern tUpdateDialog* activeUpdateDialog;
// Every download of the online update comes from this pool (made on first
// use, a child of the application object).
Vy_HttpDownloadPool* updateDownloadPool();

// Keeps the program current: reads the update descriptor (an INI file from
// the update server, kept between runs in DIRBASE/update_temp/settings.ini),
// compares its versions with ours, runs the five-page update dialog,
// downloads the installer the descriptor names and checks its MD5 digest.
// The installer is never run by us: the platform layer shows it to the user.
// GUI thread only; downloads report through the pool's signals.
class KxQuillon_UpdateHelper : public QObject
{
    Q_OBJECT
public:
    enum Flag { Mandatory = 1, NewerFound = 2, InstallerVerified = 4 };
    enum State { Idle = 0, FetchingDescriptor = 1, DescriptorFetched = 2, FetchingInstaller = 3 };
    static constexpr int kCheckDelayMs = 300000;
    static constexpr int kFreshDays = 5;

    explicit KxQuillon_UpdateHelper(QObject* parent = nullptr);
    ~KxQuillon_UpdateHelper() override;

    bool isBelowMinVersion();
    bool hasNewerVersion();
    // Fetches the descriptor checkDelayMs from now, unless the kept one is
    // younger than five days (by its modification time). True when a fetch
    // was scheduled.
    bool scheduleCheck();
    void execUpdateDialog(bool mandatory);

    int flags() const { return m_flags; }
    int state() const { return m_state; }
    int checkDelayMs = kCheckDelayMs;

    // The program version as a number: the version text without its dots.
    static qint64 programVersion();
    // A descriptor number: decimal digits only, anything else reads as 0.
    static qint64 versionValue(const QString& text);
    // The progress bar's value and the remaining-time text of a download.
    static int progressValue(quint64 done, quint64 total);
    static QString remainText(quint64 done, quint64 total, quint32 speed);
    // DIRBASE/update_temp/ and the two files in it.
    static QString folder();
    static QString descriptorPath();
    static QString installerPath();

    // Ends the program after an update (queued, so that every nested event
    // loop ends and main tears down). Tests install their own.
    static std::function<void()>& quitProgram();

signals:
    void signal_StateChange(int oldState, int newState);

public slots:
    void slot_Start();
    void slot_HttpDone(int id, bool error, QString text);
    void slot_HttpProcess(quint64 done, quint64 total, quint32 speed);
    void slot_BtnClicked();

private:
    QSettings* descriptor();
    void reopenDescriptor();
    QString descriptorText(const QString& key, const QString& fallback = QString());
    // Whether the descriptor's version under `key` is above the program's; a
    // finding is kept in `found` for the rest of the run.
    bool descriptorVersionAbove(const QString& key, Flag found);
    void setState(int s);
    void showPage(int i);
    void showFinish(const QString& text);
    void startDownload(const QUrl& url, const QString& localFile);
    void startInstallerDownload();
    void descriptorDone(bool error);
    void installerDone(bool error);

    int m_flags = 0;
    QPointer<Vy_HttpDownload> m_currentDownload;
    std::unique_ptr<QSettings> m_descriptor;
    std::unique_ptr<tUpdateDialog> m_dialog;
    int m_state = Idle;
};
