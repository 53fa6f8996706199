#include "trade/KxQuillonUi_TSYDeliverDialog.h"

#include <QPushButton>
#include <QTimer>

#include "ui/KxQuillonUi_HelperSelfDialog.h"
#include "ui_KxQuillonUi_TSYDeliverDialog.h"

namespace {

// Qt's integer validator lets a number above the top be typed (as an
// unfinished input); a quantity above the maximum is refused at the key.
class QuantityValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;
    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        bool ok = false;
        const qlonglong value = input.toLongLong(&ok);
        if (state != Invalid && ok && value > top())
            return Invalid;
        return state;
    }
};

} // namespace

KxQuillonUi_TSYDeliverDialog::KxQuillonUi_TSYDeliverDialog(QWidget* parent)
    : QDialog(parent), validator(new QuantityValidator(this)), ui(new Ui::KxQuillonUi_TSYDeliverDialog)
{
    ui->setupUi(this);
    new KxQuillonUi_HelperSelfDialog(this);
    slot_SetBtnState();
    QTimer::singleShot(100, ui->edt_count, [this] { ui->edt_count->setFocus(); });
    ui->edt_count->setValidator(validator);
}

KxQuillonUi_TSYDeliverDialog::~KxQuillonUi_TSYDeliverDialog() = default;

void KxQuillonUi_TSYDeliverDialog::setup(const QString& productCode, const QString& name, int maximum)
{
    code = productCode;
    ui->lab_name->setText(name);
    validator->setRange(0, maximum);
    ui->lab_max->setText(QStringLiteral("最大可提取数量(%1)").arg(maximum));
}

QString KxQuillonUi_TSYDeliverDialog::quantityText() const
{
    return ui->edt_count->text();
}

void KxQuillonUi_TSYDeliverDialog::slot_SetBtnState()
{
    // A quantity of 0 is no delivery: "确定" stays off rather than doing
    // nothing when pressed.
    ui->btn_ok->setEnabled(ui->edt_count->text().toInt() > 0);
}

void KxQuillonUi_TSYDeliverDialog::accept()
{
    if (ui->edt_count->text().toInt() <= 0)
        return;
    QDialog::accept();
}
