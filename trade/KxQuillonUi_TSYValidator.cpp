#include "trade/KxQuillonUi_TSYValidator.h"

#include <QLocale>

KxQuillonUi_TSYValidator::KxQuillonUi_TSYValidator()
{
    // The C locale matches the reading of the price at commit; an exponent
    // ("1.2e1") is no way to type a price.
    // A group separator would read differently at commit: refused.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    setLocale(c);
    setNotation(StandardNotation);
    setDecimals(2);
}

QValidator::State KxQuillonUi_TSYValidator::validate(QString& text, int& pos) const
{
    const State state = QDoubleValidator::validate(text, pos);
    if (state != Intermediate)
        return state;
    if (text.isEmpty())
        return Intermediate;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return Invalid;
    return value > top() ? Invalid : Intermediate;
}
