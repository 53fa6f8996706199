#include "trade/KxQuillonUi_TSYStorageFeeWidget.h"

#include <QPointer>
#include <QPushButton>

#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYInOutPopUpDialog.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"
#include "ui_KxQuillonUi_TSYStorageFeeWidget.h"

using namespace KxMoneyPanelTexts;

KxQuillonUi_TSYStorageFeeWidget::KxQuillonUi_TSYStorageFeeWidget(QWidget* parent)
    : QWidget(parent), tTSYPanData(3), ui(std::make_unique<Ui::KxQuillonUi_TSYStorageFeeWidget>())
{
    ui->setupUi(this);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYStorageFeeWidget::slot_DataGetted);
}

KxQuillonUi_TSYStorageFeeWidget::~KxQuillonUi_TSYStorageFeeWidget() = default;

void KxQuillonUi_TSYStorageFeeWidget::showEvent(QShowEvent* event)
{
    // Cleared after the request: the showing after a successful load sends
    // nothing, the one after that reloads.
    requestData();
    QWidget::showEvent(event);
    loaded = false;
}

void KxQuillonUi_TSYStorageFeeWidget::requestData()
{
    if (loaded)
        return;
    send({{QStringLiteral("command"), QStringLiteral("StorageFeeBalance")}}, BalanceQuery);
}

void KxQuillonUi_TSYStorageFeeWidget::send(QVariantMap request, Context context)
{
    setEnabled(false);
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    session = trading ? trading->sendRequest(request, int(context)) : -1;
    if (session < 0) {
        // No answer can come for a request that never left.
        setEnabled(true);
        inform(this, notSent());
    }
}

void KxQuillonUi_TSYStorageFeeWidget::on_PayStorageFee_clicked()
{
    moneyAction(Pay);
}

void KxQuillonUi_TSYStorageFeeWidget::on_OutStorageFee_clicked()
{
    moneyAction(TurnOut);
}

void KxQuillonUi_TSYStorageFeeWidget::moneyAction(Context kind)
{
    KxQuillonUi_TSYInOutPopUpDialog prompt(this);
    if (auto* button = qobject_cast<QWidget*>(sender()))
        prompt.setWindowTitle(button->windowTitle());
    if (prompt.exec() != QDialog::Accepted)
        return;
    qint64 fen = 0;
    const bool parsed = KxTradeMoney::parseYuan(prompt.amountText, &fen);
    if (prompt.amountText.isEmpty() || (parsed && fen == 0)) {
        inform(this, zeroAmount());
        return;
    }
    if (!parsed) {
        inform(this, badAmount());
        return;
    }
    send({{QStringLiteral("command"),
           kind == Pay ? QStringLiteral("PayStorageFee") : QStringLiteral("TurnOutFee")},
          {QStringLiteral("money"), KxTradeMoney::yuanDigits(fen)},
          {QStringLiteral("catalogId"), 48}},
         kind);
}

void KxQuillonUi_TSYStorageFeeWidget::slot_DataGetted(int answerSession, QScriptValue reply, QVariant context)
{
    if (answerSession != session)
        return;
    setEnabled(true);
    const int kind = context.toInt();
    if (kind < BalanceQuery || kind > TurnOut)
        return;
    const bool success = KxTradeAnswer::succeeded(reply);
    if (kind == BalanceQuery) {
        if (!success) {
            inform(this, loadFailed());
            return;
        }
        loaded = true;
        if (reply.isObject())
            ui->label->setText(KxTradeMoney::storageBalanceText(
                KxTradeMoney::fenFromNumber(reply.property(QStringLiteral("payload")))));
        return;
    }
    if (!success) {
        const QString message = KxTradeAnswer::text(reply, QStringLiteral("message"));
        inform(this, message.isEmpty() ? failed() : message);
        return;
    }
    QPointer<KxQuillonUi_TSYStorageFeeWidget> alive(this);
    inform(this, done());
    if (!alive)
        return;
    loaded = false;
    requestData();
}
