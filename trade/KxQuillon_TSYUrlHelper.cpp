/*
 * Builds page addresses for the exchange's web site and hands them to the browser or to a separate
 * viewer process. openPage uses the user name and keys stored in the object, so setUser and
 * slot_UrlStr have to run before it for the address to carry the current login.
 * deliveryRequestAddress is static and takes the same three values from program-wide variables
 * instead. When a viewer started by openPage ends, the trading panels are refreshed.
 */
#include "trade/KxQuillon_TSYUrlHelper.h"

#include <QFileInfo>

#include "net/KxQuillon_Globals.h"
#include "platform/KxBuildSettings.h"
#include "platform/KxPaths.h"
#include "platform/KxWebAddress.h"
#include "platform/KxWindowsServices.h"
#include "trade/tTSYPanData.h"

namespace {

// Query values are percent-encoded: the user name and keys are outside text
// and must not add members of their own to the address.
QString encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Ends with "?", so callers append the query directly.
QString jumpPage()
{
    return webServerAddress(KxBuildSettings::clientWebHost()) +
           QStringLiteral("/vorl/KxClientService/jump.jsp?");
}

QString& viewerOverride()
{
    static QString path;
    return path;
}

} // namespace

KxQuillon_TSYUrlHelper::KxQuillon_TSYUrlHelper(QObject* parent) : QObject(parent) {}

KxQuillon_TSYUrlHelper::~KxQuillon_TSYUrlHelper() = default;

void KxQuillon_TSYUrlHelper::setUser(const QString& name)
{
    user = name;
}

void KxQuillon_TSYUrlHelper::slot_UrlStr(QString l, QString m)
{
    keyL = l;
    keyM = m;
}

QUrl KxQuillon_TSYUrlHelper::pageAddress(int kind, const QStringList& values) const
{
    // The market page has its own host and no entry in the table below, so it is handled before
    // the range check, which would refuse its value 5.
    if (kind == PageMarket)
        return QUrl(webServerAddress(KxBuildSettings::marketWebHost()) + QStringLiteral("/market/s/48/"));
    // Indexed by PageKind 0 to 4, so the order must match the enum.
    static const char* const functions[] = {"Masonry", "Bank", "UCenter", "File", "PickUpGoodsAdd"};
    if (kind < 0 || kind > PageDeliveryApplication)
        return QUrl();
    if (kind == PageDeliveryApplication && values.size() < 2)
        return QUrl();
    QString query = QStringLiteral("fun=") + QLatin1String(functions[kind]) + QStringLiteral("&u=") +
                    encoded(user) + QStringLiteral("&l=") + encoded(keyL) + QStringLiteral("&m=") +
                    encoded(keyM);
    if (kind == PageDeliveryApplication)
        query += QStringLiteral("&packId=") + encoded(values.at(0)) + QStringLiteral("&totalAmount=") +
                 encoded(values.at(1));
    return QUrl(jumpPage() + query, QUrl::StrictMode);
}

// "packId" carries the request id here, but the pack number in pageAddress.
QUrl KxQuillon_TSYUrlHelper::deliveryRequestAddress(bool change, const QString& requestId,
                                                    const QString& amount)
{
    const QString query =
        QStringLiteral("u=") + encoded(currentUserName) + QStringLiteral("&l=") + encoded(pageKeyL) +
        QStringLiteral("&m=") + encoded(pageKeyM) + QStringLiteral("&fun=") +
        (change ? QStringLiteral("PickUpGoodsEdit") : QStringLiteral("PickUpGoodsView")) +
        QStringLiteral("&packId=") + encoded(requestId) + QStringLiteral("&totalAmount=") + encoded(amount);
    return QUrl(jumpPage() + query, QUrl::StrictMode);
}

QString KxQuillon_TSYUrlHelper::viewerProgram()
{
    if (!viewerOverride().isEmpty())
        return viewerOverride();
    return KxPaths::pageletProgram();
}

void KxQuillon_TSYUrlHelper::setViewerProgram(const QString& path)
{
    viewerOverride() = path;
}

QProcess* KxQuillon_TSYUrlHelper::startViewer(const QUrl& address, const QString& title, QObject* parent)
{
    // An address that isWebAddress refuses reaches neither the viewer nor the browser.
    if (!isWebAddress(address))
        return nullptr;
    // The viewer beside the program, never one found in the working folder.
    const QString program = viewerProgram();
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        // Null is returned although the page was handed to the browser: there is no process to
        // wait for, so openPage connects no refresh in this case.
        KxWindowsServices::current()->openWebPage(address);
        return nullptr;
    }
    // start returns without waiting for the viewer to end, so the caller can still connect to
    // finished afterwards. Each list entry is one argument, even when the title contains spaces.
    auto* process = new QProcess(parent);
    // The viewer's command line: "/" + address, then "/" + window title.
    process->start(program,
                   {QStringLiteral("/") + address.toString(QUrl::FullyEncoded), QStringLiteral("/") + title},
                   QIODevice::ReadWrite);
    return process;
}

void KxQuillon_TSYUrlHelper::openPage(int kind, const QStringList& values)
{
    const QUrl address = pageAddress(kind, values);
    if (address.isEmpty())
        return;
    if (kind != PageDeliveryApplication) {
        KxWindowsServices::current()->openWebPage(address);
        return;
    }
    QProcess* viewer = startViewer(address, QStringLiteral("提货申请"), this);
    if (!viewer)
        return;
    // The process is its own context object here and is deleted once it has finished; QOverload
    // picks the signal form that carries the exit status.
    connect(viewer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), viewer,
            &QObject::deleteLater);
    connect(viewer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &KxQuillon_TSYUrlHelper::slot_DeliveryProcessEnd);
}

// Runs whatever the exit code was, since the viewer's result is not read.
void KxQuillon_TSYUrlHelper::slot_DeliveryProcessEnd()
{
    tTSYPanData::refreshAll(-1);
}
