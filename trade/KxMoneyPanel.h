#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QWidget;
class tTSYPanData;

// What the money panels (storage fee, trading funds, bank transfers) do alike:
// how a request starts, what a showing loads and how an amount is asked for.
namespace KxMoneyPanel {

// Sends one request of a money panel with the context its answer is read by;
// the panel is disabled until that answer and `data.session` names it.
// Nothing sent (no connected link): the panel is enabled again and says so,
// as no answer will come.
void startRequest(QWidget* panel, tTSYPanData& data, QVariantMap request, int context);

// A money panel being shown loads unless its data is current, and counts as
// stale afterwards: the showing after a successful load sends nothing, the
// one after that reloads.
void loadOnShow(tTSYPanData& data);

struct Amount
{
    bool accepted = false;
    QString text;      // as typed
    double amount = 0; // yuan; 0 when the text is no amount
};

// The amount prompt over a panel, titled as the button that asked for it.
Amount askAmount(QWidget* panel, QObject* trigger);

} // namespace KxMoneyPanel
