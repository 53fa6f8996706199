#pragma once

#include <QScriptValue>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "trade/tTSYPanData.h"

namespace Ui {
class KxQuillonUi_TSYStorageFeeWidget;
}

// The storage-fee account: its balance (arrears shown with their minus sign)
// and paying into it or turning money out of it. Disabled while a request of
// its own is outstanding.
class KxQuillonUi_TSYStorageFeeWidget : public QWidget, public tTSYPanData
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TSYStorageFeeWidget(QWidget* parent = nullptr);
    ~KxQuillonUi_TSYStorageFeeWidget() override;

    void requestData() override;
    void clearShownData() override;

public slots:
    void slot_DataGetted(int session, QScriptValue reply, QVariant context);
    void on_PayStorageFee_clicked();
    void on_OutStorageFee_clicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum Context { BalanceQuery = 0, Pay = 1, TurnOut = 2 };
    void moneyAction(Context kind);
    void send(QVariantMap request, Context context);

    std::unique_ptr<Ui::KxQuillonUi_TSYStorageFeeWidget> ui;
};
