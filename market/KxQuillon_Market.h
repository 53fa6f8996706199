#pragma once

#include "script/KxQuillonLua_UuidObject.h"

#include <QDateTime>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class KxQuillon_Merp;

// A market of the exchange. Its script table carries the metatable "market.meta"
// and a "merps" table listing its products.
class KxQuillon_Market : public KxQuillonLua_UuidObject
{
public:
    KxQuillon_Market() = default;

    // The product with that uuid in this market, or null.
    KxQuillon_Merp* product(int merpUuid) const
    {
        const auto found = products.constFind(merpUuid);
        return found == products.constEnd() ? nullptr : found->data();
    }

    QMap<int, QSharedPointer<KxQuillon_Merp>> products; // by product uuid
    QMap<QString, int> productUuids;                    // code -> product uuid (the later of equal codes)
    QString name;
    int id = 0; // the exchange's market number
    QDateTime expireTime;
    int type = 0; // type 2 fills an empty second price from the last price
};
