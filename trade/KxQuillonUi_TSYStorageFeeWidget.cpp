/*
 * Shows the storage-fee balance and handles paying in and turning out. A click runs moneyAction,
 * which prompts for an amount, checks it and sends it; the reply arrives in slot_DataGetted. After
 * a successful transfer the balance is requested afresh, so the label shows the exchange's figure
 * and not one computed here.
 */
#include "trade/KxQuillonUi_TSYStorageFeeWidget.h"

#include <QPointer>
#include <QPushButton>

#include "trade/KxMoneyPanel.h"
#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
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
    KxMoneyPanel::loadOnShow(*this);
    QWidget::showEvent(event);
}

void KxQuillonUi_TSYStorageFeeWidget::requestData()
{
    if (loaded)
        return;
    send({{QStringLiteral("command"), QStringLiteral("StorageFeeBalance")}}, BalanceQuery);
}

void KxQuillonUi_TSYStorageFeeWidget::clearShownData()
{
    ui->label->clear();
}

void KxQuillonUi_TSYStorageFeeWidget::send(QVariantMap request, Context context)
{
    KxMoneyPanel::startRequest(this, *this, request, context);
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
    // sender() is valid only inside a slot run by a signal; moneyAction is called directly from
    // the click slots, so it still yields the clicked button.
    const KxMoneyPanel::Amount prompted = KxMoneyPanel::askAmount(this, sender());
    if (!prompted.accepted)
        return;
    qint64 fen = 0;
    const bool parsed = KxTradeMoney::parseYuan(prompted.text, &fen);
    // Empty text is tested before the parse result, so it gets the zero-amount message and not the
    // bad-amount one.
    if (prompted.text.isEmpty() || (parsed && fen == 0)) {
        inform(this, zeroAmount());
        return;
    }
    if (!parsed) {
        inform(this, badAmount());
        return;
    }
    // The amount is rebuilt from the parsed fen, so the typed text itself is not sent.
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
    // Enabled ahead of the checks below, so each answer of the current session frees the panel,
    // whatever its kind or outcome.
    setEnabled(true);
    const int kind = context.toInt();
    // This range test relies on the Context values running from BalanceQuery to TurnOut without a
    // gap.
    if (kind < BalanceQuery || kind > TurnOut)
        return;
    const bool success = KxTradeAnswer::succeeded(reply);
    if (kind == BalanceQuery) {
        if (!success) {
            inform(this, loadFailed());
            return;
        }
        loaded = true;
        shownSession = answerSession;
        if (reply.isObject())
            ui->label->setText(KxTradeMoney::storageBalanceText(
                KxTradeMoney::fenFromNumber(reply.property(QStringLiteral("payload")))));
        return;
    }
    // Only Pay and TurnOut get this far. A refusal ends here without reloading the balance.
    if (!success) {
        const QString message = KxTradeAnswer::text(reply, QStringLiteral("message"));
        inform(this, message.isEmpty() ? failed() : message);
        return;
    }
    QPointer<KxQuillonUi_TSYStorageFeeWidget> alive(this);
    inform(this, done());
    if (!alive)
        return;
    // requestData returns at once while loaded is set, so the flag must be reset first.
    loaded = false;
    requestData();
}
