#pragma once

#include <QDialog>
#include <QRegularExpressionValidator>
#include <memory>

namespace Ui {
class KxQuillonUi_TSYInOutPopUpDialog;
}

// The amount prompt of the storage-fee and trading-fund panels: one amount in
// yuan. The field takes digits with at most two decimals, no sign and no
// exponent, so what the panels send is what the user sees.
class KxQuillonUi_TSYInOutPopUpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYInOutPopUpDialog(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYInOutPopUpDialog() override;

    // The entered amount in yuan once accepted; 0 until then or when the
    // text is no amount.
    double amount = 0;
    // The accepted text as typed (the panels parse it into fen).
    QString amountText;

public slots:
    void OKButton_clicked();

private:
    std::unique_ptr<Ui::KxQuillonUi_TSYInOutPopUpDialog> ui;
    QRegularExpressionValidator m_validator;
};
