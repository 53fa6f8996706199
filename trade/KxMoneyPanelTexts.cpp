/*
 * Shows the money panels' messages in a modal box that returns once closed.
 */
#include "trade/KxMoneyPanelTexts.h"

#include <QMessageBox>

namespace KxMoneyPanelTexts {

void inform(QWidget* parent, const QString& text, const QString& title)
{
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

} // namespace KxMoneyPanelTexts
