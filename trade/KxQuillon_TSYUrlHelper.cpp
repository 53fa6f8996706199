#include "trade/KxQuillon_TSYUrlHelper.h"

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
