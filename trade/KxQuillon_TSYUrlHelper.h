#pragma once

#include <QObject>
#include <QString>

#include "platform/Singleton.h"

// Builds the addresses of the exchange's web pages from the user name and the
// two page keys of the current login. GUI thread only.
class KxQuillon_TSYUrlHelper : public QObject, public Singleton<KxQuillon_TSYUrlHelper>
{
    Q_OBJECT
public:
    explicit KxQuillon_TSYUrlHelper(QObject* parent = nullptr);
    ~KxQuillon_TSYUrlHelper() override;

    // The user name typed at login ("youke" for the visitor), the "u" value.
    void setUser(const QString& user);

    QString keyL;
    QString keyM;
    QString user;

public slots:
    // The two page keys of a login answer, replacing earlier ones.
    void slot_UrlStr(QString l, QString m);
};
