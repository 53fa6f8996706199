#pragma once

#include <QScriptValue>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "trade/tTSYPanData.h"

namespace Ui {
class KxQuillonUi_TSYTransFundWidget;
}

// The trading funds (current, usable, transferable, locked, frozen) and
// transfers between the trading account and the bank. Every transfer answer
// reloads the funds.
class KxQuillonUi_TSYTransFundWidget : public QWidget, public tTSYPanData
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYTransFundWidget(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYTransFundWidget() override;

    void requestData() override;
    void clearShownData() override;
    // The funds query without the loaded test ("刷新", after every transfer).
    void reloadFunds();
    // amount in yuan; 0 sends nothing and says nothing.
    void sendTransfer(double amount, bool deposit);

public slots:
    void slot_DataGetted(int session, QScriptValue reply, QVariant context);
    void on_input_clicked();
    void on_output_clicked();
    void on_refresh_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Context { FundsQuery = 0, Deposit = 1, Withdrawal = 2 };
    void askAndTransfer(bool deposit);
    void send(QVariantMap request, Context context);

    std::unique_ptr<Ui::KxQuillonUi_TSYTransFundWidget> ui;
};
