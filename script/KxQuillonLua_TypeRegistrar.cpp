/*
 * Registers one metatable per row of a static table, so adding a script type means adding a row.
 * The constructor runs the whole loop in one protected call and then resets the stack top; an
 * error raised in one row ends the loop, and the rows after it stay unregistered. The name and
 * count accessors read the static table and not the state, so they answer the same whether or not
 * registration went through.
 */
#include "script/KxQuillonLua_TypeRegistrar.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/ScriptBindings.h"

namespace {

struct MetatableSpec
{
    const char* name;
    const luaL_Reg* (*functions)();
    bool selfIndex; // "__index" = the metatable, for method calls
    bool global;    // published under its own name, dot included
    bool toString;
    lua_CFunction gc;
};

int kxwareUserdataToString(lua_State* L)
{
    lua_pushliteral(L, "Kxware userdata");
    return 1;
}

// The row order is the registration order and also the index metatableName() takes: 0 gives
// "merp.meta", 14 gives "ctrl.meta" and 15 gives null.
const MetatableSpec kMetatables[] = {
    {"merp.meta", kxMerpFunctions, true, false, true, nullptr},
    {"market.meta", kxMarketFunctions, true, false, true, nullptr},
    {"merpiter.meta", kxMerpIterFunctions, true, false, true, nullptr},
    {"paint.meta", kxPaintFunctions, true, false, true, nullptr},
    {"widget.meta", kxWidgetFunctions, true, true, true, nullptr},
    {"pi.meta", kxSpinnerFunctions, true, true, true, nullptr},
    {"scrb.meta", kxScrollBarFunctions, true, true, true, nullptr},
    {"btn.meta", kxButtonFunctions, true, true, true, nullptr},
    {"aa.meta", kxToolPanelFunctions, true, true, true, nullptr},
    {"lab.meta", kxLabelFunctions, true, true, true, nullptr},
    {"gw.meta", kxGraphWidgetFunctions, true, true, true, nullptr},
    {"pixmap.meta", kxPixmapFunctions, true, true, true, nullptr},
    {"displaylist.meta", kxDisplayListFunctions, true, true, true, kxDisplayListGc},
    {"vector.meta", kxVectorFunctions, false, true, true, nullptr},
    {"ctrl.meta", kxControlFunctions, false, true, false, nullptr},
};
constexpr int kMetatableCount = int(sizeof(kMetatables) / sizeof(kMetatables[0]));

// Runs inside lua_pcall: an allocation failure or a metamethod on the global
// table must not reach the panic handler.
int registerAll(lua_State* L)
{
    for (const MetatableSpec& spec : kMetatables) {
        // For a name the state already knows, this pushes the existing metatable, so a second
        // registration refills it instead of replacing it.
        luaL_newmetatable(L, spec.name);
        if (spec.selfIndex) {
            lua_pushvalue(L, -1);
            lua_setfield(L, -2, "__index");
        }
        // Runs after "__index" is set, so an "__index" in the function list wins; "__gc" and
        // "__tostring" are set later and win over the list.
        luaL_setfuncs(L, spec.functions(), 0);
        if (spec.gc) {
            lua_pushcfunction(L, spec.gc);
            lua_setfield(L, -2, "__gc");
        }
        if (spec.toString) {
            lua_pushcfunction(L, kxwareUserdataToString);
            lua_setfield(L, -2, "__tostring");
        }
        // Both branches take the metatable off the stack, so each row starts at the same height.
        // The registry keeps it alive.
        if (spec.global)
            lua_setglobal(L, spec.name);
        else
            lua_pop(L, 1);
    }
    return 0;
}

} // namespace

KxQuillonLua_TypeRegistrar::KxQuillonLua_TypeRegistrar(lua_State* L)
{
    if (!L)
        return;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, registerAll);
    KxQuillonLua_Host::protectedCall(L, 0, 0);
    lua_settop(L, top);
}

const char* KxQuillonLua_TypeRegistrar::metatableName(int i)
{
    return i >= 0 && i < kMetatableCount ? kMetatables[i].name : nullptr;
}

int KxQuillonLua_TypeRegistrar::metatableCount()
{
    return kMetatableCount;
}
