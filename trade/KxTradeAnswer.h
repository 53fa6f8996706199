#pragma once

#include <QScriptValue>
#include <QString>

class QScriptEngine;

// Reading a trading answer. The exchange writes "success" as a JSON boolean;
// script truthiness would take the text "false" (and any other non-empty
// text) for success and report a refused order or transfer as done, so only
// JSON true or the text "true" count.
namespace KxTradeAnswer {

// One received text of the trading channel read into the engine's values: the
// forced logout, an answer or a push.
struct Message
{
    QScriptValue value; // invalid when the text is no JSON
    QString command;    // "" when none
    // The request it answers; -1 for a push. Script conversions: a numeric
    // text counts as its number, a missing member as 0; null is a push.
    int session = -1;
};
Message read(QScriptEngine* engine, const QString& text);

bool succeeded(const QScriptValue& answer);

// A member as text: "" when it is missing, the script text otherwise.
QString text(const QScriptValue& answer, const QString& member);

} // namespace KxTradeAnswer
