/*
 * Wraps a KxOrderView in a modal dialog: the view does the field, button, commit and reply work,
 * while the dialog forwards clicks to it. A reply comes back through the trading area's
 * request-end signal, and a reply the view accepts closes the dialog.
 */
#include "trade/KxQuillonUi_TSYTradeDialog.h"

#include "trade/KxQuillonTessaryUi.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui_KxQuillonUi_TSYTradeDialog.h"

KxQuillonUi_TSYTradeDialog::KxQuillonUi_TSYTradeDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KxQuillonUi_TSYTradeDialog>())
{
    ui->setupUi(this);
    // setupUi must run first, since it creates the widgets whose pointers are handed over here.
    m_order.attach({ui->lab_short, ui->lab_code, ui->lab_open, ui->lab_newprice, ui->lab_range, ui->lab_price,
                    ui->lab_count, ui->edt_price, ui->edt_count, ui->btn_clear, ui->btn_commit});
    setModal(true);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYTradeDialog::slot_DataGetted);
    new KxQuillonUi_HelperSelfDialog(this);
}

// Defaulted here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
KxQuillonUi_TSYTradeDialog::~KxQuillonUi_TSYTradeDialog() = default;

void KxQuillonUi_TSYTradeDialog::setProduct(KxQuillon_Merp* merp)
{
    m_order.setProduct(merp);
}

void KxQuillonUi_TSYTradeDialog::setDirection(bool buy)
{
    m_order.setDirection(buy);
    setStyleSheet(orderViewStyleSheet(buy ? QStringLiteral("QLabel{color:red;}")
                                          : QStringLiteral("QLabel{color:blue;}")));
}

void KxQuillonUi_TSYTradeDialog::slot_SetBtnStates()
{
    m_order.updateButtons();
}

void KxQuillonUi_TSYTradeDialog::on_btn_clear_clicked()
{
    m_order.clearFields();
}

void KxQuillonUi_TSYTradeDialog::on_btn_commit_clicked()
{
    m_order.commit(this);
}

void KxQuillonUi_TSYTradeDialog::slot_DataGetted(int session, QScriptValue reply, QVariant)
{
    // One order per opening: the dialog hides once its reply was read.
    if (m_order.takeReply(this, session, reply))
        close();
}
