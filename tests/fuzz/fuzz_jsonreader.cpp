// Received text through the reader and every script-style conversion.
#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"

#include <QCoreApplication>
#include <QScriptEngine>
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

// A script engine wants an application object.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    new QCoreApplication(*argc, *argv);
    return 0;
}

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

    // The script-value reading accepts exactly what the data reading does.
    static QScriptEngine* engine = new QScriptEngine;
    static int runs = 0;
    const QScriptValue script = KxJsonReader::readScriptValue(engine, KxJsonReader::frameText(bytes));
    if (script.isValid() != ok)
        std::abort();
    if (++runs % 256 == 0)
        engine->collectGarbage();
    return 0;
}
