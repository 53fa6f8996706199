#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithm.h"
#include "drawtools/KxQuillonLua_AnalysisAlgorithmsPool.h"
#include "drawtools/model/DrawingGeometry.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/ScriptPainter.h"

#include <QLoggingCategory>

// Functions of "aagd.meta", the drawing-tool pools' type. Scripts call them as
// fields of the global table with the pool userdata first:
//     _G["aagd.meta"].__mousePress(pool, x, y, modifiers)
//
// Errors: a first argument that is not a pool userdata, or a paint argument
// that is not a paint object, raises the standard argument error (before any
// C++ object is made in that frame). A pool freed by an explicit __gc, or a
// paint object whose painting is over, answers nothing and does nothing.
// Numbers read as the interpreter converts them (a non-number is 0), truncated.
// Calls back into the chart script are protected (see the pool).

Q_LOGGING_CATEGORY(lcDrawBinding, "quillon.draw")

namespace {

const char kMeta[] = "aagd.meta";
constexpr int kShiftModifier = 0x02000000;

// The userdata's block. The pool is deleted by __gc, or, when __gc comes while
// the pool runs a modal loop or paints, by the call that is running it once it
// is done (orphaned).
struct PoolBlock
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool;
};

PoolBlock* checkBlock(lua_State* L)
{
    return static_cast<PoolBlock*>(luaL_checkudata(L, 1, kMeta));
}

// The pool of the first argument, which must be a pool userdata; null once
// the pool was freed.
KxQuillonLua_AnalysisAlgorithmsPool* checkedPool(lua_State* L)
{
    return checkBlock(L)->pool;
}

int intArg(lua_State* L, int index)
{
    return DrawingGeometry::clampToInt(lua_tonumber(L, index));
}

QPoint pointArgs(lua_State* L)
{
    return QPoint(DrawingGeometry::clampToPixel(lua_tonumber(L, 2)),
                  DrawingGeometry::clampToPixel(lua_tonumber(L, 3)));
}

// Pools whose userdata was collected (or __gc called) while they were busy.
QList<KxQuillonLua_AnalysisAlgorithmsPool*>& orphans()
{
    static QList<KxQuillonLua_AnalysisAlgorithmsPool*> list;
    return list;
}

void deleteIfOrphaned(KxQuillonLua_AnalysisAlgorithmsPool* pool)
{
    if (!pool->isBusy() && orphans().removeAll(pool) > 0)
        delete pool;
}

// A call that passes the chart: the chart (the last argument) goes alone to
// stack index 1, where the pool's calls into the chart find it. The userdata
// is held in the registry meanwhile, so the pool cannot be collected under a
// modal loop; the pool's state pointer is this call's state until it returns.
class ChartCall
{
public:
    ChartCall(lua_State* L, KxQuillonLua_AnalysisAlgorithmsPool* pool) : m_L(L), m_pool(pool)
    {
        lua_pushvalue(L, 1);
        m_ref = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_replace(L, 1);
        lua_settop(L, 1);
        m_savedState = pool->luaState;
        pool->luaState = L;
    }
    ~ChartCall()
    {
        m_pool->luaState = m_savedState;
        luaL_unref(m_L, LUA_REGISTRYINDEX, m_ref);
        deleteIfOrphaned(m_pool);
    }
    ChartCall(const ChartCall&) = delete;
    ChartCall& operator=(const ChartCall&) = delete;

private:
    lua_State* m_L;
    KxQuillonLua_AnalysisAlgorithmsPool* m_pool;
    lua_State* m_savedState;
    int m_ref;
};

int getInstant(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithm* panel = nullptr;
    if (KxQuillonLua_WidgetObject* object = widgetObjectFromTable(L, 1))
        panel = qobject_cast<KxQuillonLua_AnalysisAlgorithm*>(object->widget());
    auto* block = static_cast<PoolBlock*>(lua_newuserdata(L, sizeof(PoolBlock)));
    block->pool = nullptr;
    luaL_setmetatable(L, kMeta);
    block->pool = new KxQuillonLua_AnalysisAlgorithmsPool(panel);
    return 1;
}

int registerAAnalysisAlgorithm(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    const int type = intArg(L, 2);
    if (pool)
        pool->setCurrentType(type);
    return 0;
}

// A pointer event (pool, x, y) that may call into the chart; answers whether
// the pool took it.
template <typename Handler> int chartPointerEvent(lua_State* L, Handler handle)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    if (!pool)
        return 0;
    const QPoint p = pointArgs(L);
    bool taken = false;
    {
        ChartCall call(L, pool);
        taken = handle(*pool, p);
    }
    lua_pushboolean(L, taken);
    return 1;
}

int mouseMove(lua_State* L)
{
    return chartPointerEvent(
        L, [](KxQuillonLua_AnalysisAlgorithmsPool& pool, const QPoint& p) { return pool.mouseMove(p); });
}

int mousePress(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    if (!pool)
        return 0;
    const QPoint p = pointArgs(L);
    const int modifiers = intArg(L, 4);
    const bool taken = pool->mousePress(p);
    if (!(modifiers & kShiftModifier))
        pool->unselectOthers();
    lua_pushboolean(L, taken);
    return 1;
}

int mouseRelease(lua_State* L)
{
    return chartPointerEvent(
        L, [](KxQuillonLua_AnalysisAlgorithmsPool& pool, const QPoint& p) { return pool.mouseRelease(p); });
}

int contextMenu(lua_State* L)
{
    return chartPointerEvent(
        L, [](KxQuillonLua_AnalysisAlgorithmsPool& pool, const QPoint& p) { return pool.contextMenu(p); });
}

int deleteAllElementSelected(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    if (!pool)
        return 0;
    qCDebug(lcDrawBinding, "deleteAllElementSelected");
    lua_pushboolean(L, pool->deleteAllElementSelected());
    return 1;
}

// The paint argument must be a paint object; one whose painting is over
// paints nothing.
QPainter* paintArg(lua_State* L)
{
    luaL_checkudata(L, 2, "paint.meta");
    ScriptPainter* paint = paintUserdata(L, 2);
    return paint ? paint->painter : nullptr;
}

int draw(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    QPainter* painter = paintArg(L);
    if (!pool || !painter)
        return 0;
    ChartCall call(L, pool);
    pool->draw(painter);
    return 0;
}

int drawForeground(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    QPainter* painter = paintArg(L);
    if (pool && painter)
        pool->drawForeground(painter);
    return 0;
}

int toolTip(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    if (!pool)
        return 0;
    QString text;
    pool->toolTip(pointArgs(L), text);
    pushString(L, text);
    return 1;
}

int setRect(lua_State* L)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    QRect rect;
    if (!rectFromTable(L, 2, rect))
        rect = QRect();
    if (pool)
        pool->plotRect = rect;
    return 0;
}

// One number of the chart's axes (pool, value).
int setAxis(lua_State* L, double DrawingAxes::*axis)
{
    KxQuillonLua_AnalysisAlgorithmsPool* pool = checkedPool(L);
    if (pool)
        pool->*axis = lua_tonumber(L, 2);
    return 0;
}

int setSpace(lua_State* L)
{
    return setAxis(L, &DrawingAxes::space);
}

int setPriceAtPerPix(lua_State* L)
{
    return setAxis(L, &DrawingAxes::pricePerPix);
}

int setPriceAtY0(lua_State* L)
{
    return setAxis(L, &DrawingAxes::priceAtY0);
}

// Also reachable as a plain field of the global table, so a script may call it
// before the collector does: the block forgets the pool at once.
int gc(lua_State* L)
{
    PoolBlock* block = checkBlock(L);
    KxQuillonLua_AnalysisAlgorithmsPool* pool = block->pool;
    block->pool = nullptr;
    if (!pool)
        return 0;
    if (pool->isBusy())
        orphans().append(pool);
    else
        delete pool;
    return 0;
}

} // namespace

KxQuillonLua_AnalysisAlgorithmsPool* algorithmPoolFromValue(lua_State* L, int index)
{
    auto* block = static_cast<PoolBlock*>(luaL_testudata(L, index, kMeta));
    return block ? block->pool : nullptr;
}

const luaL_Reg* kxAlgorithmBindingFunctions()
{
    static const luaL_Reg functions[] = {{"__getInstant", getInstant},
                                         {"__registerAAnalysisAlgorithm", registerAAnalysisAlgorithm},
                                         {"__mouseMove", mouseMove},
                                         {"__mousePress", mousePress},
                                         {"__mouseRelease", mouseRelease},
                                         {"__contextMenu", contextMenu},
                                         {"__deleteAllElementSelected", deleteAllElementSelected},
                                         {"__draw", draw},
                                         {"__drawForeground", drawForeground},
                                         {"__toolTip", toolTip},
                                         {"__setRect", setRect},
                                         {"__setSpace", setSpace},
                                         {"__setPriceAtPerPix", setPriceAtPerPix},
                                         {"__setPriceAtY0", setPriceAtY0},
                                         {"__gc", gc},
                                         {nullptr, nullptr}};
    return functions;
}
