#pragma once

#include "drawtools/model/DrawingToolMachine.h"

#include <QMenu>
#include <QObject>
#include <QPointer>

#include <memory>

struct lua_State;
class QAction;
class KxQuillonLua_AnalysisAlgorithm;
class KxQuillonLua_AnalysisAlgorithmsSettingDialog;

// The drawing elements of one chart and what the chart's script drives them
// with: the tool machine, the panel whose settings new elements take (not
// owned; it may go first), the element context menu and the style dialog.
//
// Owned by its "aagd.meta" script object, no Qt parent. The chart script is
// asked for time conversions and buffer rebuilds through luaState, on which
// the script binding leaves the chart table alone at stack index 1 before it
// calls in. Those calls are protected: a script error is printed and the
// conversion counts as failed, so no error unwinds through the pool.
//
// The context menu and the style dialog run modal loops inside a script call;
// meanwhile the chart may repaint and scripts may run. A move, a release or a
// paint calls the chart's conversions, which may run any script too. Elements
// deleted during any of these are freed only after it (see
// DrawingToolMachine), and the binding keeps the pool itself alive until the
// call returns.
class KxQuillonLua_AnalysisAlgorithmsPool : public QObject, public DrawingToolMachine
{
    Q_OBJECT
public:
    explicit KxQuillonLua_AnalysisAlgorithmsPool(KxQuillonLua_AnalysisAlgorithm* panel);
    ~KxQuillonLua_AnalysisAlgorithmsPool() override;

    // Opens the menu at the mouse cursor for the selected element under p;
    // false when there is none. Disarms an armed tool either way.
    bool contextMenu(const QPoint& p);

    bool timeFromX(int x, int& time) override;
    bool xFromTime(int time, int& x) override;
    // Asks chart.w:invalidateBuffer() to rebuild the chart's picture.
    void invalidateChartBuffer();

    KxQuillonLua_AnalysisAlgorithm* panel() const { return m_panel; }
    QMenu* menu() { return &m_menu; }
    KxQuillonLua_AnalysisAlgorithmsSettingDialog* propertyDialog() const { return m_propertyDialog.get(); }

    lua_State* luaState = nullptr;

private slots:
    void showPropertySlot();
    void deleteAElementSlot();
    void deleteAllElementsSlot();
    void unselectAllElementsSlot();
    void unselectAElementSlot();

private:
    void buildMenu();
    void applySettings(AlgorithmProperties* record) override;
    bool chartConversion(const char* method, int in, int& out);

    QPointer<KxQuillonLua_AnalysisAlgorithm> m_panel;
    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsSettingDialog> m_propertyDialog;
    QMenu m_menu;
};
