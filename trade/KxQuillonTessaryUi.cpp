#include "trade/KxQuillonTessaryUi.h"

#include <QDebug>
#include <QMessageBox>
#include <QScriptEngine>

#include "market/KxQuillon_DataPool.h"

#include "net/KxJsonReader.h"
#include "net/KxQuillon_Globals.h"
#include "net/KxQuillon_JsonBuilder.h"
#include "net/KxQuillon_LoginInterface.h"
#include "trade/KxQuillonUi_TSYTradeDialog.h"

KxQuillonTessaryUi::KxQuillonTessaryUi(QWidget* parent) : QWidget(parent)
{
    qRegisterMetaType<QSharedPointer<QString>>("QSharedPointer<QString>");
    // Buying and selling from the charts and the quote list.
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.openTradeDialog = [this](bool buy, KxQuillon_Merp* merp) { openTradeDialog(merp, buy); };
}

KxQuillonTessaryUi::~KxQuillonTessaryUi()
{
    if (KxQuillon_DataPool* pool = KxQuillon_DataPool::instance())
        pool->hooks.openTradeDialog = nullptr;
}

void KxQuillonTessaryUi::openTradeDialog(KxQuillon_Merp* merp, bool buy)
{
    const QString title = QStringLiteral("Tessary邮币交易专用客户端");
    if (!merp) {
        QMessageBox::about(this, title, QStringLiteral("商品不在交易时间内。"));
        return;
    }
    if (buy && accountRole == QLatin1String("publisher")) {
        QMessageBox::about(this, title, QStringLiteral("挂牌交易帐户只可操作邮币的挂牌卖出，不可买入。"));
        return;
    }
    if (!tradeDialog)
        tradeDialog = new KxQuillonUi_TSYTradeDialog(this);
    tradeDialog->setProduct(merp);
    tradeDialog->show();
    tradeDialog->setDirection(buy);
    tradeDialog->setEnabled(true);
}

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
