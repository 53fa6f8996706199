/*
 * Reads trading answers through script values, where looking up a missing member gives an invalid
 * value rather than an error.
 */
#include "trade/KxTradeAnswer.h"

#include "net/KxJsonReader.h"

namespace KxTradeAnswer {

Message read(QScriptEngine* engine, const QString& text)
{
    Message message;
    message.value = KxJsonReader::readScriptValue(engine, text);
    message.command = message.value.property(QStringLiteral("command")).toString();
    const QScriptValue session = message.value.property(QStringLiteral("session"));
    const int number = session.toInt32();
    // Null would convert to 0 as well, so it is tested apart; a negative number keeps the default
    // -1.
    if (!session.isNull() && number >= 0)
        message.session = number;
    return message;
}

bool succeeded(const QScriptValue& answer)
{
    // A number such as 1 or a missing member is no success.
    const QScriptValue success = answer.property(QStringLiteral("success"));
    if (success.isBool())
        return success.toBool();
    return success.isString() && success.toString() == QLatin1String("true");
}

QString text(const QScriptValue& answer, const QString& member)
{
    // JSON null is a valid value and comes back as the text "null".
    const QScriptValue value = answer.property(member);
    return value.isValid() ? value.toString() : QString();
}

} // namespace KxTradeAnswer
