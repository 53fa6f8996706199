#include "trade/KxQuillonUi_TSYTradeDialog.h"

#include <QMessageBox>
#include <QPointer>

#include "app/KxQuillonUi_HelperSelfDialog.h"
#include "platform/KxWindowsServices.h"
#include "trade/KxQuillonTessaryUi.h"
#include "ui_KxQuillonUi_TSYTradeDialog.h"

KxQuillonUi_TSYTradeDialog::KxQuillonUi_TSYTradeDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KxQuillonUi_TSYTradeDialog>())
{
    ui->setupUi(this);
    m_view = {ui->lab_short, ui->lab_code,  ui->lab_open,  ui->lab_newprice, ui->lab_range, ui->lab_price,
              ui->lab_count, ui->edt_price, ui->edt_count, ui->btn_clear,    ui->btn_commit};
    ui->edt_price->setValidator(&m_priceValidator);
    m_amountValidator.setLocale(orderNumberLocale());
    ui->edt_count->setValidator(&m_amountValidator);
    setModal(true);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYTradeDialog::slot_DataGetted);
    new KxQuillonUi_HelperSelfDialog(this);
}

KxQuillonUi_TSYTradeDialog::~KxQuillonUi_TSYTradeDialog() = default;

void KxQuillonUi_TSYTradeDialog::setProduct(KxQuillon_Merp* merp)
{
    if (!merp)
        return;
    m_view.showProduct(m_ticket.setProduct(*merp));
    if (m_ticket.quoted())
        m_priceValidator.setRange(m_ticket.range.lower, m_ticket.range.upper, 2);
}

void KxQuillonUi_TSYTradeDialog::setDirection(bool buy)
{
    m_ticket.buy = buy;
    m_view.showDirection(buy);
    setStyleSheet(orderViewStyleSheet(buy ? QStringLiteral("QLabel{color:red;}")
                                          : QStringLiteral("QLabel{color:blue;}")));
}

void KxQuillonUi_TSYTradeDialog::slot_SetBtnStates()
{
    m_view.updateButtons();
}

void KxQuillonUi_TSYTradeDialog::on_btn_clear_clicked()
{
    ui->edt_price->clear();
    ui->edt_count->clear();
}

void KxQuillonUi_TSYTradeDialog::on_btn_commit_clicked()
{
    KxOrderTicket::Commit commit = m_ticket.commit(ui->edt_price->text(), ui->edt_count->text());
    if (!commit.send) {
        QMessageBox::warning(this, commit.title, commit.text, QMessageBox::Ok);
        return;
    }
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    m_ticket.session = trading ? trading->sendRequest(commit.request, QVariant()) : -1;
    if (m_ticket.session < 0) {
        // Nothing went out, so no reply will come: a disabled modal dialog
        // would hold the whole program.
        QMessageBox::information(this, KxOrderTexts::resultTitle(), KxOrderTexts::notSent(), QMessageBox::Ok);
        return;
    }
    setEnabled(false);
}

void KxQuillonUi_TSYTradeDialog::slot_DataGetted(int session, QScriptValue reply, QVariant)
{
    if (session != m_ticket.session)
        return;
    const KxOrderTicket::Reply result = KxOrderTicket::readReply(reply);
    // Enabled before the box: a box over a disabled parent would take no input.
    setEnabled(true);
    QPointer<KxQuillonUi_TSYTradeDialog> alive(this);
    QMessageBox::information(this, KxOrderTexts::resultTitle(), result.text, QMessageBox::Ok);
    if (!alive)
        return;
    if (result.openAgreement)
        KxWindowsServices::current()->openWebPage(KxOrderTicket::agreementUrl());
    close();
}
