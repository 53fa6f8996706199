#pragma once

#include <QIntValidator>
#include <QLocale>
#include <QScriptValue>
#include <QString>

#include "trade/KxOrderTicket.h"
#include "trade/KxQuillonUi_TSYValidator.h"

class KxQuillon_Merp;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// One order view (the order dialog or a trade-window panel) over its ticket:
// both forms hold the same rows under different object names, show a ticket
// the same way, and commit and read replies by the same rules. The host
// widget is the parent of the boxes and is disabled while its order is
// outstanding; what happens after a reply beyond that is the host's.
class KxOrderView
{
public:
    struct Widgets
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
    };

    KxOrderView() = default;
    // The line edits point to this object's validators.
    KxOrderView(const KxOrderView&) = delete;
    KxOrderView& operator=(const KxOrderView&) = delete;

    // Takes the form's widgets and gives the two fields their validators.
    void attach(const Widgets& widgets);
    const Widgets& widgets() const { return m_widgets; }
    const KxOrderTicket& ticket() const { return m_ticket; }

    // A null product changes nothing.
    void setProduct(KxQuillon_Merp* merp);
    void setDirection(bool buy);
    void updateButtons() const;
    void clearFields() const;

    // Checks the fields and sends the order; a refusal or an order that never
    // left is said in a box and leaves the host usable.
    void commit(QWidget* host);
    // The reply to this view's order: the host enabled again, the reply in a
    // box, then the agreement page where the reply asks for it. False when
    // the reply is not this view's or the host went away under the box.
    bool takeReply(QWidget* host, int session, const QScriptValue& reply);

private:
    KxOrderTicket m_ticket;
    Widgets m_widgets;
    // Members, not children: the line edits only point to them (guarded).
    KxQuillonUi_TSYValidator m_priceValidator;
    QIntValidator m_amountValidator;
};

// The locale of the order views' number fields: C, group separators refused,
// as the commit reads the texts.
QLocale orderNumberLocale();

// The order views' style sheet: the shared button rules, then the view's rule
// for its labels.
QString orderViewStyleSheet(const QString& labelRule);
