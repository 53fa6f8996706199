#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/Singleton.h"

// Builds the addresses of the exchange's web pages from the user name and the
// two page keys of the current login, and opens them. GUI thread only.
class KxQuillon_TSYUrlHelper : public QObject, public Singleton<KxQuillon_TSYUrlHelper>
{
    Q_OBJECT
public:
    // Pages of `openPage`.
    enum PageKind {
        PageMasonry = 0, // the list of listed stamps and coins
        PageBank = 1,
        PageUserCenter = 2,
        PageFiles = 3,
        PageDeliveryApplication = 4, // values: pack number, quantity
        PageMarket = 5,
    };

    explicit KxQuillon_TSYUrlHelper(QObject* parent = nullptr);
    ~KxQuillon_TSYUrlHelper() override;

    // The user name typed at login ("youke" for the visitor), the "u" value.
    void setUser(const QString& user);

    // The address of a page; empty for an unknown kind or a delivery
    // application without its two values.
    QUrl pageAddress(int kind, const QStringList& values) const;
    // Builds and opens a page: the delivery application in the web-page
    // viewer (the lists reload when it ends), the others in the browser.
    void openPage(int kind, const QStringList& values);

    // The view ("查看提货") or change ("修改提货") page of a delivery request,
    // for the program's current user and page keys.
    static QUrl deliveryRequestAddress(bool change, const QString& requestId, const QString& amount);

    // Starts the web-page viewer on an address with a window title, as a
    // child process of `parent`; where the viewer is not installed the page
    // opens in the browser instead. Null when no viewer process started.
    static QProcess* startViewer(const QUrl& address, const QString& title, QObject* parent);
    // The viewer program: "Pagelet" beside the program unless a test names
    // another; an empty path puts the default back.
    static QString viewerProgram();
    static void setViewerProgram(const QString& path);

    QString keyL;
    QString keyM;
    QString user;

public slots:
    // The two page keys of a login answer, replacing earlier ones.
    void slot_UrlStr(QString l, QString m);
    // A delivery-application viewer ended: the lists show the new request.
    void slot_DeliveryProcessEnd();
};
