/*
 * Puts a ticket's texts and buy or sell captions into an order form's widgets, and derives the
 * button states from its two input fields.
 */
#include "trade/KxOrderViewWidgets.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

void KxOrderViewWidgets::showProduct(const KxOrderTicket::ProductTexts& texts) const
{
    name->setText(texts.name);
    code->setText(texts.code);
    listingPrice->setText(texts.listingPrice);
    lastPrice->setText(texts.lastPrice);
    range->setText(texts.range);
    // Numbers typed for the previous product must not carry over to this one.
    count->clear();
    price->clear();
}

void KxOrderViewWidgets::showDirection(bool buy) const
{
    priceCaption->setText(buy ? QStringLiteral("买单价格") : QStringLiteral("卖单价格"));
    countCaption->setText(buy ? QStringLiteral("买单数量") : QStringLiteral("卖单数量"));
}

void KxOrderViewWidgets::updateButtons() const
{
    clear->setEnabled(!price->text().isEmpty());
    // Only emptiness counts here: a price of "0" with a count of "5" enables the button.
    commit->setEnabled(!price->text().isEmpty() && !count->text().isEmpty());
}

QString orderViewStyleSheet(const QString& labelRule)
{
    QFile file(QStringLiteral(":/res/btn.qss"));
    QByteArray rules;
    if (file.open(QIODevice::ReadOnly))
        rules = file.readAll();
    // Cuts at the first NUL so that labelRule follows real text; an unopened file leaves labelRule
    // alone.
    const int nul = rules.indexOf('\0');
    if (nul >= 0)
        rules.truncate(nul);
    return QString::fromUtf8(rules) + labelRule;
}

QLocale orderNumberLocale()
{
    QLocale c = QLocale::c();
    // With this option "1000" converts, while "1,000" fails.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    return c;
}
