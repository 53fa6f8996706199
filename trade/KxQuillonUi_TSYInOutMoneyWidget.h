#pragma once

#include <QRegularExpressionValidator>
#include <QScriptValue>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "trade/tTSYPanData.h"

namespace Ui {
class KxQuillonUi_TSYInOutMoneyWidget;
}

// Moving money between the bank and the trading account by typing the amount
// into the panel. One instance shows the deposit page, another the withdrawal
// page, which also shows the funds that may be transferred out.
class KxQuillonUi_TSYInOutMoneyWidget : public QWidget, public tTSYPanData
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYInOutMoneyWidget(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYInOutMoneyWidget() override;

    void requestData() override;
    void clearShownData() override;
    void setPage(bool withdrawal);

public slots:
    void slot_DataGetted(int session, QScriptValue reply, QVariant context);
    void slot_SetBtnState();
    void on_btn_in_clicked();
    void on_btn_out_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Context { FundsQuery = 0, Deposit = 1, Withdrawal = 2 };
    void transfer(Context kind);
    void send(QVariantMap request, Context context);

    std::unique_ptr<Ui::KxQuillonUi_TSYInOutMoneyWidget> ui;
    QRegularExpressionValidator m_inValidator;
    QRegularExpressionValidator m_outValidator;
};
