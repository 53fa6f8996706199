#pragma once

#include <QDoubleValidator>

// The price field of every order view. A price above the range cannot be typed
// at all; one below it stays typeable (a first digit 1 may grow into 12) and is
// refused by the commit check. Standard notation only, C locale, two decimals.
class KxQuillonUi_TSYValidator : public QDoubleValidator
{
public:
    KxQuillonUi_TSYValidator();

    State validate(QString& text, int& pos) const override;
};
