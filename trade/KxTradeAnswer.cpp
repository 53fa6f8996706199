#include "trade/KxTradeAnswer.h"

namespace KxTradeAnswer {

bool succeeded(const QScriptValue& answer)
{
    const QScriptValue success = answer.property(QStringLiteral("success"));
    if (success.isBool())
        return success.toBool();
    return success.isString() && success.toString() == QLatin1String("true");
}

QString text(const QScriptValue& answer, const QString& member)
{
    const QScriptValue value = answer.property(member);
    return value.isValid() ? value.toString() : QString();
}

} // namespace KxTradeAnswer
