// Received text through the reader and every script-style conversion.
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"

#include <QVariantList>
#include <QVariantMap>
#include <cstdlib>

namespace {

void walk(const QVariant& value)
{
    KxJsonValue::toText(value);
    KxJsonValue::toInt32(value);
    KxJsonValue::isTruthy(value);
    if (KxJsonValue::isObject(value)) {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            walk(it.value());
    } else if (KxJsonValue::isArray(value)) {
        for (const QVariant& element : value.toList())
            walk(element);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QVariant value;
    QString error;
    const bool ok = KxJsonReader::read(KxJsonReader::frameText(bytes), &value, &error);
    if (ok == value.isValid() && ok == error.isEmpty())
        walk(value);
    else
        std::abort(); // a result must be either a value or an error, never both or neither
    KxJsonValue::textToNumber(QString::fromLatin1(bytes));
    return 0;
}
