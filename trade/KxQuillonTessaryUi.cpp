#include "trade/KxQuillonTessaryUi.h"

#include <QDebug>
#include <QScriptEngine>

#include "net/KxJsonReader.h"
#include "net/KxJsonValue.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginInterface.h"

namespace {

// Received data becomes script values by construction, never by evaluation.
QScriptValue toScriptValue(QScriptEngine& engine, const QVariant& value)
{
    if (KxJsonValue::isObject(value)) {
        QScriptValue object = engine.newObject();
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            object.setProperty(it.key(), toScriptValue(engine, it.value()));
        return object;
    }
    if (KxJsonValue::isArray(value)) {
        const QVariantList list = value.toList();
        QScriptValue array = engine.newArray(uint(list.size()));
        for (int i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), toScriptValue(engine, list.at(i)));
        return array;
    }
    if (KxJsonValue::isNull(value))
        return QScriptValue(QScriptValue::NullValue);
    switch (value.userType()) {
    case QMetaType::Bool:
        return QScriptValue(value.toBool());
    case QMetaType::Double:
        return QScriptValue(value.toDouble());
    case QMetaType::QString:
        return QScriptValue(value.toString());
    default:
        return QScriptValue();
    }
}

} // namespace

KxQuillonTessaryUi::KxQuillonTessaryUi(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<QSharedPointer<QString>>("QSharedPointer<QString>");
}

KxQuillonTessaryUi::~KxQuillonTessaryUi() = default;

int KxQuillonTessaryUi::sendRequest(QVariantMap& request, const QVariant& context)
{
    KxQuillon_LoginInterface* link = loginInterface.data();
    if (!link || !link->isConnected())
        return -1;
    const int session = nextSession++;
    requestContexts.insert(session, context);
    request.insert(QStringLiteral("session"), session);
    link->sendRequest(KxQuillon_JsonBuilder::toRequestBytes(request));
    return session;
}

void KxQuillonTessaryUi::slot_StrReceived(QSharedPointer<QString> text)
{
    if (text)
        dispatchMessage(*text);
}

void KxQuillonTessaryUi::dispatchMessage(const QString& text)
{
    const QVariant message = KxJsonReader::read(text);
    qDebug() << "trading message" << text;

    const QString command = KxJsonValue::textOf(message, QStringLiteral("command"));
    if (command == QLatin1String("RepeatLogin")) {
        if (KxQuillon_LoginInterface* link = loginInterface.data()) {
            link->kicked = true;
            link->stop();
        }
        return;
    }

    const QVariant sessionValue = KxJsonValue::member(message, QStringLiteral("session"));
    const int session = KxJsonValue::toInt32(sessionValue);
    if (!KxJsonValue::isNull(sessionValue) && session >= 0) {
        QScriptEngine engine;
        const QScriptValue answer = toScriptValue(engine, message);
        const QVariant context = requestContexts.value(session);
        emit signal_RequestEnd(session, answer, context);
        requestContexts.remove(session);
        return;
    }
    // Pushes: the order and deal notices mark the trading lists stale; the
    // lists come with the trading panels.
}
