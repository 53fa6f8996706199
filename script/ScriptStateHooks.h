#pragma once

#include "script/KxLua.h"

// Runs fn once, from the state's own finalisers, when the state closes: a small
// userdata kept in the registry under key whose "__gc" is fn. Installing it
// again under the same key does nothing. Call it inside a script call (it
// allocates).
inline void runAtStateClose(lua_State* L, const char* key, lua_CFunction fn)
{
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (present)
        return;
    lua_newuserdata(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, fn);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}
