/*
 * Ties one order form to m_order, passing it the product, the direction, button clicks and
 * replies. Edits in the price or count field also end there, through slot_SetBtnStates. What
 * remains here is the styling and the blanking of the product labels.
 */
#include "trade/KxQuillonUi_TSYTrade.h"

#include "trade/KxQuillonTessaryUi.h"
#include "ui_KxQuillonUi_TSYTrade.h"

namespace {
// "backround" is not a property Qt knows and is ignored; the text is the
// panel's look as it has always been given.
const char kEditStyle[] = "border: 1px solid #aaaaaa;backround: rgb(148, 148, 148); color: #555555;";
} // namespace

KxQuillonUi_TSYTrade::KxQuillonUi_TSYTrade(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::KxQuillonUi_TSYTrade>())
{
    ui->setupUi(this);
    // The list is matched by position, so swapping two widgets of the same type compiles but puts
    // values in the wrong place.
    m_order.attach({ui->lab_tradeshort, ui->lab_tradecode, ui->lab_tradeopen, ui->lab_tradenewprice,
                    ui->lab_traderange, ui->lab_tradeprice, ui->lab_tradecount, ui->edt_tradeprice,
                    ui->edt_tradecount, ui->btn_tradeclear, ui->btn_tradecommit});
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYTrade::slot_DataGetted);
    // textChanged also fires when code changes the text, so the buttons follow programmatic edits
    // as well as typing.
    connect(ui->edt_tradeprice, &QLineEdit::textChanged, this, &KxQuillonUi_TSYTrade::slot_SetBtnStates);
    connect(ui->edt_tradecount, &QLineEdit::textChanged, this, &KxQuillonUi_TSYTrade::slot_SetBtnStates);
    ui->edt_tradeprice->setStyleSheet(QString::fromLatin1(kEditStyle));
    ui->edt_tradecount->setStyleSheet(QString::fromLatin1(kEditStyle));
    ui->btn_tradeclear->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(21, 96, 123) \n"));
    ui->btn_tradecommit->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255);\nbackground-color: rgb(188, 25, 40);"));
}

KxQuillonUi_TSYTrade::~KxQuillonUi_TSYTrade() = default;

void KxQuillonUi_TSYTrade::setProduct(KxQuillon_Merp* merp)
{
    m_order.setProduct(merp);
}

void KxQuillonUi_TSYTrade::setDirection(bool buy)
{
    m_order.setDirection(buy);
    // Each call replaces the panel's whole style sheet, switching the labels between orange for
    // buy and teal for sell. The fields and buttons styled in the constructor keep their own
    // sheets, which take precedence over a parent's.
    setStyleSheet(orderViewStyleSheet(buy ? QStringLiteral("QLabel{color:rgb(232,123,25);font: 14px}")
                                          : QStringLiteral("QLabel{color:rgb(17,195,202);font: 14px}")));
}

void KxQuillonUi_TSYTrade::clearProductInfo()
{
    const QString none = QStringLiteral("--");
    // These are the widgets attached in the constructor. Only the five product labels are blanked;
    // the price and count fields keep what was typed.
    const KxOrderView::Widgets& view = m_order.widgets();
    for (QLabel* label : {view.name, view.code, view.listingPrice, view.lastPrice, view.range})
        label->setText(none);
}

void KxQuillonUi_TSYTrade::slot_SetBtnStates()
{
    m_order.updateButtons();
}

void KxQuillonUi_TSYTrade::on_btn_tradeclear_clicked()
{
    m_order.clearFields();
}

void KxQuillonUi_TSYTrade::on_btn_tradecommit_clicked()
{
    m_order.commit(this);
}

// The context is unnamed because it is not used: only the session and the reply are handed on.
void KxQuillonUi_TSYTrade::slot_DataGetted(int session, QScriptValue reply, QVariant)
{
    // The panel keeps its fields after a reply, ready for the next order.
    m_order.takeReply(this, session, reply);
}
