/*
 * Prompts for one amount and leaves it in two public fields, as typed and as a number. Both are
 * filled on the accepted signal, so callers read them after the dialog has been accepted.
 */
#include "trade/KxQuillonUi_TSYInOutPopUpDialog.h"

#include "trade/KxTradeMoney.h"
#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui_KxQuillonUi_TSYInOutPopUpDialog.h"

KxQuillonUi_TSYInOutPopUpDialog::KxQuillonUi_TSYInOutPopUpDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::KxQuillonUi_TSYInOutPopUpDialog>()),
      m_validator(QRegularExpression(KxTradeMoney::amountPattern()))
{
    ui->setupUi(this);
    connect(this, &QDialog::accepted, this, &KxQuillonUi_TSYInOutPopUpDialog::OKButton_clicked);
    new KxQuillonUi_HelperSelfDialog(this);
    ui->lineEdit->setValidator(&m_validator);
    ui->lineEdit->setFocus();
}

KxQuillonUi_TSYInOutPopUpDialog::~KxQuillonUi_TSYInOutPopUpDialog() = default;

void KxQuillonUi_TSYInOutPopUpDialog::OKButton_clicked()
{
    amountText = ui->lineEdit->text();
    qint64 fen = 0;
    // Parsing counts in fen, 100 to the yuan: 12.50 gives 1250 and so 12.5.
    amount = KxTradeMoney::parseYuan(amountText, &fen) ? double(fen) / 100 : 0;
}
