#include "app/login/KxQuillonUi_LoginAdvHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMutex>
#include <QSaveFile>

#include "app/login/KxAdvertisementSum.h"
#include "app/login/KxQuillonUi_Login.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxPaths.h"
#include "platform/Vy_Http.h"
#include "ui_KxQuillonUi_Login.h"

namespace {

// Held by the one worker that refreshes the files: two at once would write
// the same two files.
QMutex refreshing;
// Counts the new pictures stored, so that a worker that waited for another
// learns that the other's picture serves it too.
std::atomic<int> picturesStored{0};

QString serverUrl(const char* file)
{
    return QStringLiteral("http://") + KxBuildSettings::advertisementHost() +
           QStringLiteral("/quillon/tessary/") + QLatin1String(file);
}

// Every helper alive, in the order made (GUI thread only).
QList<KxQuillonUi_LoginAdvHelper*>& liveHelpers()
{
    static QList<KxQuillonUi_LoginAdvHelper*> helpers;
    return helpers;
}

// Run by the application's destructor before it stops delivering events. A
// helper still alive then (one owned by the application itself) is ended
// here: destroyed later, as one of the application's children, it would wait
// for ever for a worker whose request can no longer end.
void endLiveHelpers()
{
    while (!liveHelpers().isEmpty())
        delete liveHelpers().constFirst();
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

KxQuillonUi_LoginAdvHelper::KxQuillonUi_LoginAdvHelper(QObject* parent) : QThread(parent)
{
    connect(this, &QThread::finished, this, &KxQuillonUi_LoginAdvHelper::slot_TreadEnd);
    liveHelpers().append(this);
    // Once for each application: the destructor runs its routines only once.
    qRemovePostRoutine(endLiveHelpers);
    qAddPostRoutine(endLiveHelpers);
}

KxQuillonUi_LoginAdvHelper::~KxQuillonUi_LoginAdvHelper()
{
    liveHelpers().removeOne(this);
    stopFlag = true;
    wait();
}

QString KxQuillonUi_LoginAdvHelper::folder()
{
    return KxPaths::dirBase() + QStringLiteral("update_temp/");
}

QString KxQuillonUi_LoginAdvHelper::pictureStyle(const QString& path)
{
    return QStringLiteral("border-image:url(%1)")
        .arg(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

void KxQuillonUi_LoginAdvHelper::run()
{
    // A refresh asked for while another runs waits for it, then runs too:
    // mostly it finds the files current and asks nothing, and whatever the
    // other one stored meanwhile is shown by this one as well.
    const int storedBefore = picturesStored.load();
    while (!refreshing.tryLock(kWaitSliceMs)) {
        if (stopFlag)
            return;
    }
    if (!stopFlag)
        refresh();
    refreshing.unlock();
    if (picturesStored.load() != storedBefore)
        pictureReady = true;
}

void KxQuillonUi_LoginAdvHelper::refresh()
{
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString md5Path = dir + QStringLiteral("md5.txt");
    const QString picturePath = dir + QStringLiteral("adv.png");

    QByteArray expected;
    const QFileInfo md5Info(md5Path);
    if (md5Info.isFile() && md5Info.lastModified().addDays(1) >= QDateTime::currentDateTime()) {
        QFile file(md5Path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        expected = file.readAll();
    } else {
        QFile::remove(md5Path);
        expected = KxAdvertisementSum::fromAnswer(Vy_Http(&stopFlag).getHttpResult(serverUrl("md5.txt")));
        if (expected.isEmpty())
            return;
        writeWhole(md5Path, expected); // without it, the sum is fetched again next time
    }

    QFile stored(picturePath);
    if (stored.open(QIODevice::ReadOnly) && KxAdvertisementSum::of(stored.readAll()) == expected)
        return;
    stored.close();

    const QByteArray picture = Vy_Http(&stopFlag).getHttpResult(serverUrl("adv.png"));
    if (!KxAdvertisementSum::matches(picture, expected))
        return;
    if (writeWhole(picturePath, picture))
        ++picturesStored;
}

void KxQuillonUi_LoginAdvHelper::slot_TreadEnd()
{
    deleteLater();
    KxQuillonUi_Login* dialog = KxQuillonUi_Login::instance();
    if (pictureReady && dialog)
        dialog->form()->lab_img->setStyleSheet(pictureStyle(folder() + QStringLiteral("adv.png")));
}
