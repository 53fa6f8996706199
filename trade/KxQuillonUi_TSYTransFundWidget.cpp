/*
 * Shows five fund balances and starts transfers to and from the bank, over one asynchronous
 * request path. Each request leaves through send with a Context value; slot_DataGetted uses the
 * session to recognise its own answer and the Context to tell a balance load from a transfer. A
 * balance load fills the labels, while a transfer answer shows a message and then starts a new
 * load.
 */
#include "trade/KxQuillonUi_TSYTransFundWidget.h"

#include <QPointer>
#include <cmath>

#include "trade/KxMoneyPanel.h"
#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"
#include "ui_KxQuillonUi_TSYTransFundWidget.h"

using namespace KxMoneyPanelTexts;

KxQuillonUi_TSYTransFundWidget::KxQuillonUi_TSYTransFundWidget(QWidget* parent)
    : QWidget(parent), tTSYPanData(3), ui(std::make_unique<Ui::KxQuillonUi_TSYTransFundWidget>())
{
    ui->setupUi(this);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYTransFundWidget::slot_DataGetted);
}

KxQuillonUi_TSYTransFundWidget::~KxQuillonUi_TSYTransFundWidget() = default;

void KxQuillonUi_TSYTransFundWidget::showEvent(QShowEvent* event)
{
    KxMoneyPanel::loadOnShow(*this);
    QWidget::showEvent(event);
}

// slot_DataGetted sets loaded after a successful funds answer but not after a failed one, so a
// failed load is tried again at the next call.
void KxQuillonUi_TSYTransFundWidget::requestData()
{
    if (!loaded)
        reloadFunds();
}

void KxQuillonUi_TSYTransFundWidget::clearShownData()
{
    for (QLabel* label :
         {ui->currentBalance, ui->useBalance, ui->fetchBalance, ui->lockedBalance, ui->freezingBalance})
        label->clear();
}

void KxQuillonUi_TSYTransFundWidget::reloadFunds()
{
    send({{QStringLiteral("command"), QStringLiteral("TransFund")}}, FundsQuery);
}

void KxQuillonUi_TSYTransFundWidget::send(QVariantMap request, Context context)
{
    KxMoneyPanel::startRequest(this, *this, request, context);
}

void KxQuillonUi_TSYTransFundWidget::on_input_clicked()
{
    askAndTransfer(true);
}

void KxQuillonUi_TSYTransFundWidget::on_output_clicked()
{
    askAndTransfer(false);
}

void KxQuillonUi_TSYTransFundWidget::on_refresh_clicked()
{
    reloadFunds();
}

void KxQuillonUi_TSYTransFundWidget::askAndTransfer(bool deposit)
{
    // sender() identifies the clicked button only while its slot is running, so this method has to
    // be called straight from the click slots.
    const KxMoneyPanel::Amount prompted = KxMoneyPanel::askAmount(this, sender());
    if (!prompted.accepted)
        return;
    qint64 fen = 0;
    if (!prompted.text.isEmpty() && !KxTradeMoney::parseYuan(prompted.text, &fen)) {
        inform(this, badAmount());
        return;
    }
    sendTransfer(prompted.amount, deposit);
}

void KxQuillonUi_TSYTransFundWidget::sendTransfer(double amount, bool deposit)
{
    // The upper limit below, 1e12 fen, is 10,000,000,000 yuan, just above the largest amount of
    // ten digits that can be typed, 9,999,999,999.99.
    const double fenValue = amount * 100;
    if (fenValue == 0)
        return;
    // A negative deposit would be a withdrawal in disguise.
    if (!std::isfinite(fenValue) || fenValue < 0 || fenValue > 1e12) {
        inform(this, badAmount());
        return;
    }
    // Rounding removes the binary error of the product: 0.29 * 100 gives 28.999999999999996, which
    // becomes 29 fen and goes out as "0.29".
    const qint64 fen = qRound64(fenValue);
    send({{QStringLiteral("command"), QStringLiteral("TransferMoney")},
          {QStringLiteral("money"), KxTradeMoney::yuanDigits(fen)},
          {QStringLiteral("orderType"), deposit ? QStringLiteral("1") : QStringLiteral("2")}},
         deposit ? Deposit : Withdrawal);
}

void KxQuillonUi_TSYTransFundWidget::slot_DataGetted(int answerSession, QScriptValue reply, QVariant context)
{
    if (answerSession != session)
        return;
    // Enabled before the kind is checked, so an unknown context cannot leave the panel locked.
    setEnabled(true);
    const int kind = context.toInt();
    if (kind < FundsQuery || kind > Withdrawal)
        return;
    const bool success = KxTradeAnswer::succeeded(reply);
    if (kind == FundsQuery) {
        if (!success) {
            inform(this, loadFailed());
            return;
        }
        // Set before the payload test: a successful answer without a payload object counts as
        // loaded and leaves the labels as they were.
        loaded = true;
        const QScriptValue payload = reply.property(QStringLiteral("payload"));
        if (!payload.isObject())
            return;
        shownSession = answerSession;
        const struct
        {
            QLabel* label;
            const char* member;
        } values[] = {{ui->currentBalance, "currentBalance"},
                      {ui->useBalance, "useBalance"},
                      {ui->fetchBalance, "fetchBalance"},
                      {ui->lockedBalance, "lockedBalance"},
                      {ui->freezingBalance, "freezingBalance"}};
        for (const auto& v : values)
            v.label->setText(KxTradeMoney::yuanText(
                KxTradeMoney::fenFromIntegerText(payload.property(QString::fromLatin1(v.member)))));
        return;
    }
    // The widget may be destroyed while the message is shown; the QPointer then turns null and the
    // reload is skipped.
    QPointer<KxQuillonUi_TSYTransFundWidget> alive(this);
    inform(this, success ? done() : failed());
    if (alive)
        reloadFunds();
}
