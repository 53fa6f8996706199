/*
 * Connects the order ticket to the input widgets and carries an order from the typed fields to its
 * answer. attach comes first, as the other methods use the stored widgets. commit sends what the
 * ticket accepts and disables the host; takeReply matches the answer by session number, enables
 * the host again and shows the result.
 */
#include "trade/KxOrderView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include "platform/KxText.h"
#include "platform/KxWindowsServices.h"
#include "trade/KxQuillonTessaryUi.h"

void KxOrderView::attach(const Widgets& widgets)
{
    m_widgets = widgets;
    // The line edits do not take ownership of the validators, which are members and must outlive
    // their use there.
    m_widgets.price->setValidator(&m_priceValidator);
    m_amountValidator.setLocale(orderNumberLocale());
    m_widgets.count->setValidator(&m_amountValidator);
}

// A null product leaves the view and the ticket as they were.
void KxOrderView::setProduct(KxQuillon_Merp* merp)
{
    if (!merp)
        return;
    const KxOrderTicket::ProductTexts texts = m_ticket.setProduct(*merp);
    m_widgets.name->setText(texts.name);
    m_widgets.code->setText(texts.code);
    m_widgets.listingPrice->setText(texts.listingPrice);
    m_widgets.lastPrice->setText(texts.lastPrice);
    m_widgets.range->setText(texts.range);
    // What was typed for the previous product must not be ordered for this one.
    m_widgets.count->clear();
    m_widgets.price->clear();
    if (m_ticket.quoted())
        m_priceValidator.setRange(m_ticket.range.lower, m_ticket.range.upper, 2);
}

void KxOrderView::setDirection(bool buy)
{
    m_ticket.buy = buy;
    m_widgets.priceCaption->setText(buy ? QStringLiteral("买单价格") : QStringLiteral("卖单价格"));
    m_widgets.countCaption->setText(buy ? QStringLiteral("买单数量") : QStringLiteral("卖单数量"));
}

// Looks only at whether the fields are empty; the values themselves are judged in commit.
void KxOrderView::updateButtons() const
{
    m_widgets.clear->setEnabled(!m_widgets.price->text().isEmpty());
    m_widgets.commit->setEnabled(!m_widgets.price->text().isEmpty() && !m_widgets.count->text().isEmpty());
}

void KxOrderView::clearFields() const
{
    m_widgets.price->clear();
    m_widgets.count->clear();
}

void KxOrderView::commit(QWidget* host)
{
    KxOrderTicket::Commit commit = m_ticket.commit(m_widgets.price->text(), m_widgets.count->text());
    if (!commit.send) {
        QMessageBox::warning(host, commit.title, commit.text, QMessageBox::Ok);
        return;
    }
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    m_ticket.session = trading ? trading->sendRequest(commit.request, QVariant()) : -1;
    if (m_ticket.session < 0) {
        // Nothing went out, so no reply will come: a disabled view (a modal
        // dialog above all) would hold the program.
        QMessageBox::information(host, KxOrderTexts::resultTitle(), KxOrderTexts::notSent(), QMessageBox::Ok);
        return;
    }
    // Disabled only once a request is out, which keeps a second order from being entered until
    // takeReply enables the host.
    host->setEnabled(false);
}

// False means either a reply to some other request or a host destroyed while the box was open;
// after the box, neither the host nor the view's members are touched in that case.
bool KxOrderView::takeReply(QWidget* host, int session, const QScriptValue& reply)
{
    if (session != m_ticket.session)
        return false;
    const KxOrderTicket::Reply result = KxOrderTicket::readReply(reply);
    // Enabled before the box: a box over a disabled parent would take no input.
    host->setEnabled(true);
    // The box runs its own event loop, in which the host can be deleted; QPointer turns null then.
    QPointer<QWidget> alive(host);
    QMessageBox::information(host, KxOrderTexts::resultTitle(), result.text, QMessageBox::Ok);
    if (!alive)
        return false;
    if (result.openAgreement)
        KxWindowsServices::current()->openWebPage(KxOrderTicket::agreementUrl());
    return true;
}

QString orderViewStyleSheet(const QString& labelRule)
{
    // Read as every style sheet is; without the file only the label rule.
    QString rules;
    KxText::readGbkFile(QStringLiteral(":/res/btn.qss"), &rules);
    return rules + labelRule;
}

// Refuses "1,000" while typing, as the ticket's digits-only check would refuse it at the commit.
QLocale orderNumberLocale()
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}
