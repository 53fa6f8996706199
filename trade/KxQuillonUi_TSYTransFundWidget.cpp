#include "trade/KxQuillonUi_TSYTransFundWidget.h"

#include <QPointer>
#include <cmath>

#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYInOutPopUpDialog.h"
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
    // Cleared after the request: the showing after a successful load sends
    // nothing, the one after that reloads.
    requestData();
    QWidget::showEvent(event);
    loaded = false;
}

void KxQuillonUi_TSYTransFundWidget::requestData()
{
    if (!loaded)
        reloadFunds();
}

void KxQuillonUi_TSYTransFundWidget::reloadFunds()
{
    send({{QStringLiteral("command"), QStringLiteral("TransFund")}}, FundsQuery);
}

void KxQuillonUi_TSYTransFundWidget::send(QVariantMap request, Context context)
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
    KxQuillonUi_TSYInOutPopUpDialog prompt(this);
    if (auto* button = qobject_cast<QWidget*>(sender()))
        prompt.setWindowTitle(button->windowTitle());
    if (prompt.exec() != QDialog::Accepted)
        return;
    qint64 fen = 0;
    if (!prompt.amountText.isEmpty() && !KxTradeMoney::parseYuan(prompt.amountText, &fen)) {
        inform(this, badAmount());
        return;
    }
    sendTransfer(prompt.amount, deposit);
}

void KxQuillonUi_TSYTransFundWidget::sendTransfer(double amount, bool deposit)
{
    const double fenValue = amount * 100;
    if (fenValue == 0)
        return;
    // A negative deposit would be a withdrawal in disguise.
    if (!std::isfinite(fenValue) || fenValue < 0 || fenValue > 1e12) {
        inform(this, badAmount());
        return;
    }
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
        loaded = true;
        const QScriptValue payload = reply.property(QStringLiteral("payload"));
        if (!payload.isObject())
            return;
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
    QPointer<KxQuillonUi_TSYTransFundWidget> alive(this);
    inform(this, success ? done() : failed());
    if (alive)
        reloadFunds();
}
