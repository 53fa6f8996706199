#include "trade/KxQuillonUi_TSYTrade.h"

#include <QMessageBox>
#include <QPointer>

#include "platform/KxWindowsServices.h"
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
    m_view = {ui->lab_tradeshort, ui->lab_tradecode,  ui->lab_tradeopen,  ui->lab_tradenewprice,
              ui->lab_traderange, ui->lab_tradeprice, ui->lab_tradecount, ui->edt_tradeprice,
              ui->edt_tradecount, ui->btn_tradeclear, ui->btn_tradecommit};
    ui->edt_tradeprice->setValidator(&m_priceValidator);
    m_amountValidator.setLocale(orderNumberLocale());
    ui->edt_tradecount->setValidator(&m_amountValidator);
    if (KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance())
        connect(trading, &KxQuillonTessaryUi::signal_RequestEnd, this,
                &KxQuillonUi_TSYTrade::slot_DataGetted);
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
    if (!merp)
        return;
    m_view.showProduct(m_ticket.setProduct(*merp));
    if (m_ticket.quoted())
        m_priceValidator.setRange(m_ticket.range.lower, m_ticket.range.upper, 2);
}

void KxQuillonUi_TSYTrade::setDirection(bool buy)
{
    m_ticket.buy = buy;
    m_view.showDirection(buy);
    setStyleSheet(orderViewStyleSheet(buy ? QStringLiteral("QLabel{color:rgb(232,123,25);font: 14px}")
                                          : QStringLiteral("QLabel{color:rgb(17,195,202);font: 14px}")));
}

void KxQuillonUi_TSYTrade::clearProductInfo()
{
    const QString none = QStringLiteral("--");
    for (QLabel* label : {m_view.name, m_view.code, m_view.listingPrice, m_view.lastPrice, m_view.range})
        label->setText(none);
}

void KxQuillonUi_TSYTrade::slot_SetBtnStates()
{
    m_view.updateButtons();
}

void KxQuillonUi_TSYTrade::on_btn_tradeclear_clicked()
{
    ui->edt_tradeprice->clear();
    ui->edt_tradecount->clear();
}

void KxQuillonUi_TSYTrade::on_btn_tradecommit_clicked()
{
    KxOrderTicket::Commit commit = m_ticket.commit(ui->edt_tradeprice->text(), ui->edt_tradecount->text());
    if (!commit.send) {
        QMessageBox::warning(this, commit.title, commit.text, QMessageBox::Ok);
        return;
    }
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    m_ticket.session = trading ? trading->sendRequest(commit.request, QVariant()) : -1;
    if (m_ticket.session < 0) {
        // No reply will come for an order that never left: stay usable.
        QMessageBox::information(this, KxOrderTexts::resultTitle(), KxOrderTexts::notSent(), QMessageBox::Ok);
        return;
    }
    setEnabled(false);
}

void KxQuillonUi_TSYTrade::slot_DataGetted(int session, QScriptValue reply, QVariant)
{
    if (session != m_ticket.session)
        return;
    const KxOrderTicket::Reply result = KxOrderTicket::readReply(reply);
    setEnabled(true);
    QPointer<KxQuillonUi_TSYTrade> alive(this);
    QMessageBox::information(this, KxOrderTexts::resultTitle(), result.text, QMessageBox::Ok);
    if (alive && result.openAgreement)
        KxWindowsServices::current()->openWebPage(KxOrderTicket::agreementUrl());
}
