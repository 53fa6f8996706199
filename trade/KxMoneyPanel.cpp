/*
 * Keeps a money panel disabled while its request is under way, decides when a shown panel reloads,
 * and reads an amount from a modal prompt. The session number left in `data` ties a later answer
 * to its request.
 */
#include "trade/KxMoneyPanel.h"

#include <QWidget>

#include "trade/KxMoneyPanelTexts.h"
#include "trade/KxQuillonTessaryUi.h"
#include "trade/KxQuillonUi_TSYInOutPopUpDialog.h"
#include "trade/tTSYPanData.h"

namespace KxMoneyPanel {

void startRequest(QWidget* panel, tTSYPanData& data, QVariantMap request, int context)
{
    panel->setEnabled(false);
    KxQuillonTessaryUi* trading = KxQuillonTessaryUi::instance();
    data.session = trading ? trading->sendRequest(request, context) : -1;
    if (data.session < 0) {
        // Without this a panel that has nothing else to send (the deposit
        // page) would stay disabled for good.
        panel->setEnabled(true);
        KxMoneyPanelTexts::inform(panel, KxMoneyPanelTexts::notSent());
    }
}

void loadOnShow(tTSYPanData& data)
{
    data.requestData();
    // Cleared after the call, so that the load still sees whether the data was current.
    data.loaded = false;
}

Amount askAmount(QWidget* panel, QObject* trigger)
{
    KxQuillonUi_TSYInOutPopUpDialog prompt(panel);
    // The title is the button's windowTitle, not its label; a trigger that is no widget leaves the
    // prompt's own title.
    if (auto* button = qobject_cast<QWidget*>(trigger))
        prompt.setWindowTitle(button->windowTitle());
    Amount answer;
    answer.accepted = prompt.exec() == QDialog::Accepted;
    if (answer.accepted) {
        answer.text = prompt.amountText;
        answer.amount = prompt.amount;
    }
    return answer;
}

} // namespace KxMoneyPanel
