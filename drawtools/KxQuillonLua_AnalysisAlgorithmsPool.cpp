/*
 * Ties the elements of the tool machine to the panel, the context menu, the style dialog and the
 * chart's Lua table. Menu actions end in slots that change elements and ask the chart to rebuild
 * its picture. Requests to the chart push a C function and the table at stack index 1, run it
 * protected and restore the stack top. They need luaState set and the chart in place first;
 * without them a conversion answers false and a rebuild request does nothing.
 */
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsPool.h"

#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsSettingDialog.h"
#include "drawtools/model/DrawingGeometry.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>

namespace {
// Protected: (chart, method name, number) -> chart:method(number), two results;
// none when the chart has no such function.
int callChartConversion(lua_State* L)
{
    // The lookup can run an __index metamethod and raise an error, so it belongs inside the
    // protected function too.
    lua_getfield(L, 1, lua_tostring(L, 2));
    if (!lua_isfunction(L, -1))
        return 0;
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    // Lua pads missing results with nil. chartConversion() reads the second one, so a method that
    // returns a single value counts as failed.
    lua_call(L, 2, 2);
    return 2;
}

// Protected: (chart) -> chart.w:invalidateBuffer(), when both are there.
int callInvalidateBuffer(lua_State* L)
{
    lua_getfield(L, 1, "w");
    if (!lua_istable(L, -1))
        return 0;
    lua_getfield(L, -1, "invalidateBuffer");
    if (!lua_isfunction(L, -1))
        return 0;
    // Index -2 is the "w" table, passed as self just as a colon call would.
    lua_pushvalue(L, -2);
    lua_call(L, 1, 0);
    return 0;
}
} // namespace

KxQuillonLua_AnalysisAlgorithmsPool::KxQuillonLua_AnalysisAlgorithmsPool(
    KxQuillonLua_AnalysisAlgorithm* panel)
    : m_panel(panel), m_propertyDialog(std::make_unique<KxQuillonLua_AnalysisAlgorithmsSettingDialog>())
{
    // Needs m_panel already set, because the panel decides who owns the delete-all action.
    buildMenu();
}

KxQuillonLua_AnalysisAlgorithmsPool::~KxQuillonLua_AnalysisAlgorithmsPool() = default;

void KxQuillonLua_AnalysisAlgorithmsPool::buildMenu()
{
    // Deletes the actions the menu owns; one owned by the panel or the pool is merely taken out.
    m_menu.clear();
    m_menu.addAction(QString::fromUtf8("属性"), this, &KxQuillonLua_AnalysisAlgorithmsPool::showPropertySlot);
    m_menu.addSeparator();
    m_menu.addAction(QString::fromUtf8("删除(&D)"), this,
                     &KxQuillonLua_AnalysisAlgorithmsPool::deleteAElementSlot);
    // The Delete shortcut acts while the menu has focus. The action belongs to
    // the panel, so it leaves the menu when the panel goes; without a panel
    // the pool keeps it.
    QObject* owner = m_panel ? static_cast<QObject*>(m_panel.data()) : this;
    auto* deleteAll = new QAction(QString::fromUtf8("删除全部所选"), owner);
    deleteAll->setShortcut(QKeySequence(Qt::Key_Delete));
    deleteAll->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteAll, &QAction::triggered, this,
            &KxQuillonLua_AnalysisAlgorithmsPool::deleteAllElementsSlot);
    m_menu.addAction(deleteAll);
    m_menu.addSeparator();
    m_menu.addAction(QString::fromUtf8("反选全部"), this,
                     &KxQuillonLua_AnalysisAlgorithmsPool::unselectAllElementsSlot);
    m_menu.addAction(QString::fromUtf8("取消选择(&U)"), this,
                     &KxQuillonLua_AnalysisAlgorithmsPool::unselectAElementSlot);
}

void KxQuillonLua_AnalysisAlgorithmsPool::applySettings(AlgorithmProperties* record)
{
    // The QPointer turns null when the panel is destroyed; from then on the record keeps the
    // values it came with.
    if (m_panel)
        m_panel->applyTo(record);
}

bool KxQuillonLua_AnalysisAlgorithmsPool::contextMenu(const QPoint& p)
{
    if (!beginMenu(p))
        return false;
    {
        // exec() returns only when the menu has closed, and the slots run inside it. The scope
        // marks the pool busy for just that time, so a __gc arriving meanwhile defers the
        // deletion; it ends before endMenu().
        BusyScope busy(*this);
        m_menu.exec(QCursor::pos());
    }
    endMenu();
    return true;
}

bool KxQuillonLua_AnalysisAlgorithmsPool::chartConversion(const char* method, int in, int& out)
{
    lua_State* L = luaState;
    // luaState starts null and the script binding sets it only around calls that pass the chart,
    // so anywhere else this fails early. Stack room is secured before the first push.
    if (!L || !lua_istable(L, 1) || !lua_checkstack(L, 8))
        return false;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, callChartConversion);
    lua_pushvalue(L, 1);
    lua_pushstring(L, method);
    lua_pushnumber(L, in);
    bool ok = false;
    // An error, a missing method or a nil second result leaves out untouched.
    if (KxQuillonLua_Host::protectedCall(L, 3, 2) && !lua_isnil(L, -1)) {
        // The fraction is dropped: 57.9 becomes 57.
        out = DrawingGeometry::clampToInt(lua_tonumber(L, -1));
        ok = true;
    }
    // Drops whatever the call left behind, so the binding's stack looks the same after success and
    // failure.
    lua_settop(L, top);
    return ok;
}

bool KxQuillonLua_AnalysisAlgorithmsPool::timeFromX(int x, int& time)
{
    return chartConversion("getTimeFromX", x, time);
}

bool KxQuillonLua_AnalysisAlgorithmsPool::xFromTime(int time, int& x)
{
    // Works on a copy so that x changes only on success. The result is then limited to pixel
    // range: a column of 2000000000 comes back as 16777216.
    int column = x;
    if (!chartConversion("getXFromTime", time, column))
        return false;
    x = DrawingGeometry::clampToPixel(column);
    return true;
}

void KxQuillonLua_AnalysisAlgorithmsPool::invalidateChartBuffer()
{
    lua_State* L = luaState;
    if (!L || !lua_istable(L, 1) || !lua_checkstack(L, 4))
        return;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, callInvalidateBuffer);
    lua_pushvalue(L, 1);
    KxQuillonLua_Host::protectedCall(L, 1, 0);
    lua_settop(L, top);
}

void KxQuillonLua_AnalysisAlgorithmsPool::showPropertySlot()
{
    Element* element = currentElement();
    if (!element || !m_propertyDialog)
        return;
    m_propertyDialog->setProperties(element->properties());
    m_propertyDialog->exec();
    // The dialog outlives the element, so it must not keep a pointer to the record after closing.
    m_propertyDialog->setProperties(nullptr);
    invalidateChartBuffer();
}

void KxQuillonLua_AnalysisAlgorithmsPool::deleteAElementSlot()
{
    if (!currentElement())
        return;
    // Rebuild first: the element stays alive until the menu's loop is over.
    invalidateChartBuffer();
    deleteCurrentElement();
}

// Removes the selected elements, not every element; the rebuild request follows even if none was
// selected.
void KxQuillonLua_AnalysisAlgorithmsPool::deleteAllElementsSlot()
{
    deleteAllElementSelected();
    invalidateChartBuffer();
}

// Inverts the selection, as the menu text says, rather than clearing it.
void KxQuillonLua_AnalysisAlgorithmsPool::unselectAllElementsSlot()
{
    invertSelection();
    invalidateChartBuffer();
}

void KxQuillonLua_AnalysisAlgorithmsPool::unselectAElementSlot()
{
    unselectCurrentElement();
    invalidateChartBuffer();
}
