/*
 * Sends deposits and withdrawals of an amount typed into the panel and, on the withdrawal page,
 * loads the balance to show there. Each request leaves through send() with a Context value, and
 * the trading area's signal_RequestEnd brings it back to slot_DataGetted, where that value tells a
 * funds answer from a transfer answer. The answer must also carry the panel's current session.
 * requestData looks at the page in front and at loaded, so setPage has to come before it for a
 * withdrawal panel.
 */
#include "trade/KxQuillonUi_TSYInOutMoneyWidget.h"

#include <QPointer>

#include "trade/KxMoneyPanel.h"
#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxTradeAnswer.h"
#include "trade/KxTradeMoney.h"
#include "ui_KxQuillonUi_TSYInOutMoneyWidget.h"

using namespace KxMoneyPanelTexts;

KxQuillonUi_TSYInOutMoneyWidget::KxQuillonUi_TSYInOutMoneyWidget(QWidget* parent)
    : QWidget(parent), tTSYPanData(3), ui(std::make_unique<Ui::KxQuillonUi_TSYInOutMoneyWidget>()),
      m_inValidator(QRegularExpression(KxTradeMoney::amountPattern())),
      m_outValidator(QRegularExpression(KxTradeMoney::amountPattern()))
{
    // setupUi also connects the on_..._clicked slots by object name, so renaming btn_in or btn_out
    // in the form cuts off their handlers without a compile error.
    ui->setupUi(this);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYInOutMoneyWidget::slot_DataGetted);
    // The amount goes to the exchange as typed: only plain amounts can be typed.
    ui->edt_in->setValidator(&m_inValidator);
    ui->edt_out->setValidator(&m_outValidator);
    slot_SetBtnState();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
KxQuillonUi_TSYInOutMoneyWidget::~KxQuillonUi_TSYInOutMoneyWidget() = default;

void KxQuillonUi_TSYInOutMoneyWidget::setPage(bool withdrawal)
{
    ui->stackedWidget->setCurrentWidget(withdrawal ? ui->p_out : ui->p_in);
}

void KxQuillonUi_TSYInOutMoneyWidget::showEvent(QShowEvent* event)
{
    KxMoneyPanel::loadOnShow(*this);
    QWidget::showEvent(event);
}

void KxQuillonUi_TSYInOutMoneyWidget::requestData()
{
    // The deposit page shows no funds.
    if (ui->stackedWidget->currentWidget() != ui->p_out || loaded)
        return;
    send({{QStringLiteral("command"), QStringLiteral("TransFund")}}, FundsQuery);
}

void KxQuillonUi_TSYInOutMoneyWidget::clearShownData()
{
    // The amounts typed stay: they are the user's, not the exchange's.
    ui->lab_avalable->setText(QStringLiteral("---"));
}

void KxQuillonUi_TSYInOutMoneyWidget::send(QVariantMap request, Context context)
{
    KxMoneyPanel::startRequest(this, *this, request, context);
}

void KxQuillonUi_TSYInOutMoneyWidget::slot_SetBtnState()
{
    ui->btn_in->setEnabled(!ui->edt_in->text().isEmpty());
    ui->btn_out->setEnabled(!ui->edt_out->text().isEmpty());
}

void KxQuillonUi_TSYInOutMoneyWidget::on_btn_in_clicked()
{
    transfer(Deposit);
}

void KxQuillonUi_TSYInOutMoneyWidget::on_btn_out_clicked()
{
    transfer(Withdrawal);
}

void KxQuillonUi_TSYInOutMoneyWidget::transfer(Context kind)
{
    const QString text = kind == Deposit ? ui->edt_in->text() : ui->edt_out->text();
    if (text.isEmpty()) {
        inform(this, kind == Deposit ? QStringLiteral("请输入入金金额") : QStringLiteral("请输入出金金额"));
        return;
    }
    qint64 fen = 0;
    // The validator lets unfinished input stay in the field, so the text is parsed again before it
    // is sent.
    if (!KxTradeMoney::parseYuan(text, &fen)) {
        inform(this, badAmount());
        return;
    }
    if (fen == 0) {
        inform(this, zeroAmount());
        return;
    }
    // fen serves the checks only and the text goes out unchanged: 12.50 is checked as 1250 fen and
    // sent as "12.50".
    send({{QStringLiteral("command"), QStringLiteral("TransferMoney")},
          {QStringLiteral("money"), text},
          {QStringLiteral("orderType"), kind == Deposit ? 1 : 2}},
         kind);
}

void KxQuillonUi_TSYInOutMoneyWidget::slot_DataGetted(int answerSession, QScriptValue reply, QVariant context)
{
    // The signal is shared with other panels, so the session number is what picks out the answer
    // to this panel's own request.
    if (answerSession != session)
        return;
    // Enabled before any box: a box over a disabled panel takes no input.
    setEnabled(true);
    const int kind = context.toInt();
    const bool success = KxTradeAnswer::succeeded(reply);
    if (kind == FundsQuery) {
        if (!success) {
            // loaded is left alone on failure, so a later requestData can ask for the balance
            // again.
            inform(this, loadFailed());
            return;
        }
        const qint64 fen = KxTradeMoney::fenTruncated(
            reply.property(QStringLiteral("payload")).property(QStringLiteral("fetchBalance")));
        ui->lab_avalable->setText(KxTradeMoney::yuanText(fen));
        shownSession = answerSession;
        loaded = true;
        return;
    }
    if (kind != Deposit && kind != Withdrawal)
        return;
    const QString message = KxTradeAnswer::text(reply, QStringLiteral("message"));
    // A refused transfer says so: the exchange's message alone reads like a
    // confirmation.
    const QString text = success             ? message
                         : message.isEmpty() ? failed()
                                             : failed() + QStringLiteral("：") + message;
    // The panel may be deleted while the box is open; the guarded pointer then turns null, and the
    // code below must not touch ui.
    QPointer<KxQuillonUi_TSYInOutMoneyWidget> alive(this);
    inform(this, text, kind == Deposit ? QStringLiteral("入金") : QStringLiteral("出金"));
    if (!alive)
        return;
    (kind == Deposit ? ui->edt_in : ui->edt_out)->clear();
    // The field is emptied after a refused transfer too, so a retry means typing the amount again;
    // the button follows the empty field and goes off.
    slot_SetBtnState();
}
