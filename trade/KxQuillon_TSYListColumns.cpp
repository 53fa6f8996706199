/*
 * Turns a server row into display texts, one cell per column key. rowTexts walks the keys from
 * left to right and hands cellText the cells built so far, because a product column is computed
 * from finished texts rather than from the row. The two maps are separate tables: one translates
 * server values for display, the other leads from a shown delivery status back to its code.
 */
#include "trade/KxQuillon_TSYListColumns.h"

#include <QDateTime>

#include "trade/KxTradeMoney.h"

namespace KxQuillon_TSYListColumns {

namespace {

// Drops the two-character prefix: "&dprice" reads the member "price".
QScriptValue field(const QScriptValue& row, const QString& key)
{
    return row.property(key.mid(2));
}

// Multiplies two finished cells: with "10.00" and "2.5" in cells 0 and 1, "0,1" gives "25.00". A
// malformed pair, an index at or past the current cell, or a text that is no number gives an empty
// cell.
QString productOfCells(const QString& rest, const QStringList& cells)
{
    const QStringList parts = rest.split(QLatin1Char(','));
    if (parts.size() != 2)
        return QString();
    bool okI = false, okJ = false;
    const int i = parts.at(0).toInt(&okI);
    const int j = parts.at(1).toInt(&okJ);
    if (!okI || !okJ || i < 0 || j < 0 || i >= cells.size() || j >= cells.size())
        return QString();
    bool okA = false, okB = false;
    const double a = cells.at(i).toDouble(&okA);
    const double b = cells.at(j).toDouble(&okB);
    if (!okA || !okB)
        return QString();
    return QString::number(a * b, 'f', 2);
}

} // namespace

// Some codes share a text, such as TransferIn and "1", so this map cannot simply be inverted;
// statusCodeMap lists the delivery states on its own.
const QHash<QString, QString>& valueMap()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("ReceiveMoney"), QStringLiteral("收入")},
        {QStringLiteral("PayMoney"), QStringLiteral("支出")},
        {QStringLiteral("TransferIn"), QStringLiteral("入金")},
        {QStringLiteral("TransferOut"), QStringLiteral("出金")},
        {QStringLiteral("1"), QStringLiteral("入金")},
        {QStringLiteral("2"), QStringLiteral("出金")},
        {QStringLiteral("cancel"), QStringLiteral("已撤销")},
        {QStringLiteral("toFillIn"), QStringLiteral("等待填写提货详情")},
        {QStringLiteral("fillIned"), QStringLiteral("已填写提货详情")},
        {QStringLiteral("comfirmed"), QStringLiteral("已提货")},
        {QStringLiteral("finish"), QStringLiteral("已完成")},
        {QStringLiteral("auto"), QStringLiteral("自动")},
        {QStringLiteral("buy"), QStringLiteral("买")},
        {QStringLiteral("sell"), QStringLiteral("卖")},
    };
    return map;
}

const QHash<QString, QString>& statusCodeMap()
{
    static const QHash<QString, QString> map{
        {QStringLiteral("已撤销"), QStringLiteral("cancel")},
        {QStringLiteral("等待填写提货详情"), QStringLiteral("toFillIn")},
        {QStringLiteral("已填写提货详情"), QStringLiteral("fillIned")},
        {QStringLiteral("已提货"), QStringLiteral("comfirmed")},
        {QStringLiteral("已完成"), QStringLiteral("finish")},
    };
    return map;
}

QString cellText(const QString& key, const QScriptValue& row, const QStringList& cellsSoFar)
{
    if (key.isEmpty())
        return QString();
    // Prefixes are case-sensitive: "&m" and "&M" are different forms, and so are "&d" and "&D".
    if (key.startsWith(QLatin1String("&t"))) {
        bool ok = false;
        qint64 ms = field(row, key).toString().toLongLong(&ok);
        if (!ok)
            ms = 0;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime)
            .toString(QStringLiteral("yyyy/M/d hh:mm:ss"));
    }
    if (key.startsWith(QLatin1String("&m"))) {
        const QString text = field(row, key).toString();
        // A text without an entry is shown unchanged.
        return valueMap().value(text, text);
    }
    // For example, 1234.5 fen rounds to 1235 and shows "12.35".
    if (key.startsWith(QLatin1String("&d")))
        // Amounts arrive as numbers of fen, now and then with a fraction or
        // as a numeric text.
        return KxTradeMoney::yuanDigits(KxTradeMoney::fenFromNumber(field(row, key)));
    if (key.startsWith(QLatin1String("&D")))
        return QString::number(field(row, key).toNumber(), 'f', 2);
    if (key.startsWith(QLatin1String("&M")))
        return productOfCells(key.mid(2), cellsSoFar);
    // A missing member gives an invalid script value, whose text is empty; null gives the text
    // "null", which has to be turned into an empty cell.
    const QString text = row.property(key).toString();
    return text == QLatin1String("null") ? QString() : text;
}

QStringList rowTexts(const QStringList& keys, const QScriptValue& row)
{
    QStringList cells;
    for (const QString& key : keys)
        cells.append(cellText(key, row, cells));
    return cells;
}

} // namespace KxQuillon_TSYListColumns
