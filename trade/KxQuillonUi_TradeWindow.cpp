/*
 * Keeps one buy and one sell order panel on the same product: a product selection signal sets the
 * product on both and sets their directions again.
 */
#include "trade/KxQuillonUi_TradeWindow.h"

#include "market/KxQuillon_FocusMerpHelper.h"
#include "market/KxQuillon_Merp.h"
#include "trade/KxQuillonUi_TSYTrade.h"
#include "ui_KxQuillonUi_TradeWindow.h"

KxQuillonUi_TradeWindow::KxQuillonUi_TradeWindow(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::KxQuillonUi_TradeWindow>())
{
    ui->setupUi(this);
    buyPanel = new KxQuillonUi_TSYTrade(this);
    sellPanel = new KxQuillonUi_TSYTrade(this);
    ui->LayoutBuy->addWidget(buyPanel);
    ui->LayoutSell->addWidget(sellPanel);
    sellPanel->setDirection(false);
    buyPanel->setDirection(true);
    // A direct connection runs the slot inside the emit, so the raw product pointer is used before
    // the emitter continues.
    if (KxQuillon_FocusMerpHelper* focus = KxQuillon_FocusMerpHelper::instance())
        connect(focus, &KxQuillon_FocusMerpHelper::signal_MerpSelected, this,
                &KxQuillonUi_TradeWindow::slot_InitData, Qt::DirectConnection);
}

KxQuillonUi_TradeWindow::~KxQuillonUi_TradeWindow() = default;

void KxQuillonUi_TradeWindow::slot_InitData(void* product)
{
    // The cast is unchecked: the sender must pass exactly a KxQuillon_Merp pointer. Null leaves
    // both panels on their present product.
    auto* merp = static_cast<KxQuillon_Merp*>(product);
    if (!merp)
        return;
    buyPanel->setProduct(merp);
    buyPanel->setDirection(true);
    sellPanel->setProduct(merp);
    sellPanel->setDirection(false);
}
