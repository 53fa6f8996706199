#pragma once

#include <QDialog>
#include <QScriptValue>
#include <QVariant>
#include <memory>

#include "trade/KxOrderView.h"

namespace Ui {
class KxQuillonUi_TSYTradeDialog;
}
class KxQuillon_Merp;

// The order dialog: one buy or sell order for one product, checked against
// today's price range and sent as "PubOrder"; the exchange's reply is shown
// in a box, then the dialog hides (the trading area keeps it for the next
// opening). Modal; disabled while its order is outstanding.
class KxQuillonUi_TSYTradeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYTradeDialog(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYTradeDialog() override;

    void setProduct(KxQuillon_Merp* merp);
    void setDirection(bool buy);

    const KxOrderTicket& ticket() const { return m_order.ticket(); }

public slots:
    void slot_SetBtnStates();
    void slot_DataGetted(int session, QScriptValue reply, QVariant context);
    void on_btn_commit_clicked();
    void on_btn_clear_clicked();

private:
    std::unique_ptr<Ui::KxQuillonUi_TSYTradeDialog> ui;
    KxOrderView m_order;
};
