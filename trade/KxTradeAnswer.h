#pragma once

#include <QScriptValue>
#include <QString>

// Reading a trading answer. The exchange writes "success" as a JSON boolean;
// script truthiness would take the text "false" (and any other non-empty
// text) for success and report a refused order or transfer as done, so only
// JSON true or the text "true" count.
namespace KxTradeAnswer {

bool succeeded(const QScriptValue& answer);

// A member as text: "" when it is missing, the script text otherwise.
QString text(const QScriptValue& answer, const QString& member);

} // namespace KxTradeAnswer
