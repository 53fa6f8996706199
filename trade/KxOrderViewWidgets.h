#pragma once

#include <QLocale>
#include <QString>

#include "trade/KxOrderTicket.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The widgets of one order view (the order dialog or a trade-window panel):
// both forms hold the same rows under different object names, and show a
// ticket the same way.
struct KxOrderViewWidgets
{
    QLabel* name = nullptr;
    QLabel* code = nullptr;
    QLabel* listingPrice = nullptr;
    QLabel* lastPrice = nullptr;
    QLabel* range = nullptr;
    QLabel* priceCaption = nullptr;
    QLabel* countCaption = nullptr;
    QLineEdit* price = nullptr;
    QLineEdit* count = nullptr;
    QPushButton* clear = nullptr;
    QPushButton* commit = nullptr;

    void showProduct(const KxOrderTicket::ProductTexts& texts) const;
    void showDirection(bool buy) const;
    void updateButtons() const;
};

// The locale of the order views' number fields: C, group separators refused,
// as the commit reads the texts.
QLocale orderNumberLocale();

// The order views' style sheet: the shared button rules, then the view's rule
// for its labels.
QString orderViewStyleSheet(const QString& labelRule);
