/*
 * Calls C functions through lua_pcall, dropping their results and reducing an error to one printed
 * line.
 */
#include "market/KxQuillon_ScriptCall.h"

#include <cstdio>

void kxReportScriptError(lua_State* L)
{
    const char* text = lua_tostring(L, -1);
    std::fprintf(stderr, "%s\n", text ? text : luaL_typename(L, -1));
    std::fflush(stderr);
    lua_pop(L, 1);
}

bool kxProtectedCall(lua_State* L, lua_CFunction fn, int nargs)
{
    lua_pushcfunction(L, fn);
    // Lua wants the function below its arguments: with nargs 2 it moves to index -3.
    lua_insert(L, -nargs - 1);
    if (lua_pcall(L, nargs, 0, 0) == LUA_OK)
        return true;
    kxReportScriptError(L);
    return false;
}
