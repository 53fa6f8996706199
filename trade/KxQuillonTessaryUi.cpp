#include "trade/KxQuillonTessaryUi.h"

#include <QDebug>
#include <QScriptEngine>

#include "net/KxJsonReader.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginInterface.h"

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
    // Parsed as data into an engine of this message alone: receivers read the
    // answer during the emission and keep nothing of it.
    QScriptEngine engine;
    const QScriptValue message = KxJsonReader::readScriptValue(&engine, text);
    qDebug() << "trading message" << text;

    const QString command = message.property(QStringLiteral("command")).toString();
    if (command == QLatin1String("RepeatLogin")) {
        if (KxQuillon_LoginInterface* link = loginInterface.data()) {
            link->kicked = true;
            link->stop();
        }
        return;
    }

    const QScriptValue sessionValue = message.property(QStringLiteral("session"));
    // Script conversions: a numeric text counts as its number, a missing member as 0.
    const int session = sessionValue.toInt32();
    if (!sessionValue.isNull() && session >= 0) {
        const QVariant context = requestContexts.value(session);
        emit signal_RequestEnd(session, message, context);
        requestContexts.remove(session);
        return;
    }
    // Pushes: the order and deal notices mark the trading lists stale; the
    // lists come with the trading panels.
}
