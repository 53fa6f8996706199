#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class KxQuillonUi_TradeWindow;
}
class KxQuillonUi_TSYTrade;

// The order form built into the trading area: a buy panel and a sell panel on
// two tabs, both following the product in focus (a chart's selection or a
// clicked holdings row).
class KxQuillonUi_TradeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KxQuillonUi_TradeWindow(QWidget* parent = nullptr);
    ~KxQuillonUi_TradeWindow() override;

    KxQuillonUi_TSYTrade* buyPanel = nullptr;
    KxQuillonUi_TSYTrade* sellPanel = nullptr;

public slots:
    // product: a KxQuillon_Merp, read at once and not kept.
    void slot_InitData(void* product);

private:
    std::unique_ptr<Ui::KxQuillonUi_TradeWindow> ui;
};
