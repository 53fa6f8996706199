/*
 * Publishes the algorithm functions to Lua as one global table and keeps a pointer to the current
 * binding.
 */
#include "drawtools/KxQuillonLua_AlgorithmBinding.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"

KxQuillonLua_AlgorithmBinding* KxQuillonLua_AlgorithmBinding::s_instance = nullptr;

namespace {
// In a protected call: setting a global may run a metamethod.
int registerAagdMeta(lua_State* L)
{
    // Pushes the table even if the name is already registered, so registering again refills the
    // same one.
    luaL_newmetatable(L, "aagd.meta");
    luaL_setfuncs(L, kxAlgorithmBindingFunctions(), 0);
    // The dot is part of a single global name, not a field lookup.
    lua_setglobal(L, "aagd.meta");
    return 0;
}
} // namespace

void registerAlgorithmBinding(KxQuillonLua_AlgorithmBinding* binding)
{
    // Set even when there is no Lua state.
    KxQuillonLua_AlgorithmBinding::s_instance = binding;
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    lua_State* L = host ? host->luaState() : nullptr;
    if (!L)
        return;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, registerAagdMeta);
    KxQuillonLua_Host::protectedCall(L, 0, 0);
    lua_settop(L, top);
}

void unregisterAlgorithmBinding()
{
    KxQuillonLua_AlgorithmBinding::s_instance = nullptr;
}
