#pragma once

#include <QDialog>
#include <QIntValidator>
#include <QString>
#include <memory>

namespace Ui {
class KxQuillonUi_TSYDeliverDialog;
}

// How many units of a held product to take out of the exchange's custody:
// a whole number from 0 to the tradable quantity may be typed; a quantity of
// 0 is not accepted. The caller reads the typed text after exec() accepted.
class KxQuillonUi_TSYDeliverDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYDeliverDialog(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYDeliverDialog() override;

    void setup(const QString& code, const QString& name, int maximum);
    QString quantityText() const;
    Ui::KxQuillonUi_TSYDeliverDialog* form() const { return ui.get(); }

    QIntValidator* validator;
    QString code;

public slots:
    // "确定" is enabled exactly while the field holds a quantity above 0.
    void slot_SetBtnState();
    // Refuses a quantity of nothing: a delivery of 0 units is no request.
    void accept() override;

private:
    std::unique_ptr<Ui::KxQuillonUi_TSYDeliverDialog> ui;
};
