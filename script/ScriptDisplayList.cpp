#include "script/ScriptDisplayList.h"

#include "script/KxLua.h"
#include "script/ScriptBindings.h"

#include <QPainter>

#include <algorithm>

namespace {
const char kMeta[] = "displaylist.meta";
// The userdata's size as scripts have always seen it; its first word is the list.
constexpr size_t kUserdataSize = 88;
} // namespace

ScriptDisplayList::ScriptDisplayList() : penColor(Qt::red) {}

int ScriptDisplayList::pointCount() const
{
    return std::max(0, std::min(count, int(points.size())));
}

void ScriptDisplayList::draw(QPainter* painter) const
{
    painter->setPen(QPen(penColor));
    const int n = pointCount();
    for (int i = 1; i <= n - 2; ++i)
        painter->drawLine(points[i - 1]->x, points[i - 1]->y, points[i]->x, points[i]->y);
}

void ScriptDisplayList::drawLastSegment(QPainter* painter) const
{
    painter->setPen(QPen(penColor));
    const int n = pointCount();
    if (n >= 2)
        painter->drawLine(points[n - 2]->x, points[n - 2]->y, points[n - 1]->x, points[n - 1]->y);
}

ScriptDisplayList* displayListFromUserdata(lua_State* L, int index)
{
    void* block = luaL_testudata(L, index, kMeta);
    return block ? *static_cast<ScriptDisplayList**>(block) : nullptr;
}

namespace {

int displayListNew(lua_State* L)
{
    void* block = lua_newuserdata(L, kUserdataSize);
    std::fill_n(static_cast<char*>(block), kUserdataSize, 0);
    luaL_setmetatable(L, kMeta);
    *static_cast<ScriptDisplayList**>(block) = new ScriptDisplayList;
    return 1;
}

} // namespace

// Scripts can reach "__gc" through "__index" and call it themselves, so it clears
// the pointer it frees and ignores anything that is not a list.
int kxDisplayListGc(lua_State* L)
{
    void* block = luaL_testudata(L, 1, kMeta);
    if (!block)
        return 0;
    auto** slot = static_cast<ScriptDisplayList**>(block);
    delete *slot;
    *slot = nullptr;
    return 0;
}

const luaL_Reg* kxDisplayListFunctions()
{
    static const luaL_Reg functions[] = {{"new", displayListNew}, {nullptr, nullptr}};
    return functions;
}
