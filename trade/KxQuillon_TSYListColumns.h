#pragma once

#include <QHash>
#include <QScriptValue>
#include <QString>
#include <QStringList>

// The small column language of the trading lists: each column of a list is
// one key, and a key turns a row object of the server's answer into the
// cell's text. Forms, tested by their two-character prefix in this order:
//   "&t"+field  milliseconds since the epoch, shown in local time
//   "&m"+field  the field's text through the value map ("buy" shows 买)
//   "&d"+field  an amount in fen, shown in yuan with two decimals
//   "&D"+field  a number with two decimals
//   "&M"+i,j    the product of the texts already in cells i and j
//   other       the field named by the whole key; null shows empty
// Widget-free.
namespace KxQuillon_TSYListColumns {

// The text of one cell. `cellsSoFar` are the texts of the row's cells to the
// left of this one (read by "&M").
QString cellText(const QString& key, const QScriptValue& row, const QStringList& cellsSoFar);

// A row's texts for every key, left to right.
QStringList rowTexts(const QStringList& keys, const QScriptValue& row);

// Shown text of a server value (buy → 买, toFillIn → 等待填写提货详情, ...).
const QHash<QString, QString>& valueMap();
// A delivery's shown status back to its code (已撤销 → cancel, ...).
const QHash<QString, QString>& statusCodeMap();

} // namespace KxQuillon_TSYListColumns
