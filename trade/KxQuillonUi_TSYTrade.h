#pragma once

#include <QScriptValue>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "trade/KxOrderView.h"

namespace Ui {
class KxQuillonUi_TSYTrade;
}
class KxQuillon_Merp;

// An order panel of the trade window: the order dialog's rules without a
// window. After a reply it only enables itself again and keeps its fields;
// only the panel itself is disabled while its order is outstanding.
class KxQuillonUi_TSYTrade : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYTrade(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYTrade() override;

    void setProduct(KxQuillon_Merp* merp);
    void setDirection(bool buy);
    // "--" in the five product labels after a login; nothing else changes.
    void clearProductInfo();

    const KxOrderTicket& ticket() const { return m_order.ticket(); }

public slots:
    void slot_SetBtnStates();
    void slot_DataGetted(int session, QScriptValue reply, QVariant context);
    void on_btn_tradecommit_clicked();
    void on_btn_tradeclear_clicked();

private:
    std::unique_ptr<Ui::KxQuillonUi_TSYTrade> ui;
    KxOrderView m_order;
};
