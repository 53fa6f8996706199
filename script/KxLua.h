#pragma once

// Lua 5.2 built as C++ (lua5.2-c++): script errors unwind C++ frames.
#include <lua5.2/lua.hpp>

// Pushes the value kept in this state's registry under the address of tag,
// or nil when none is kept yet. Keying by address keeps each state's value to
// itself and costs no hashing on the hot paths that use it.
inline void kxPushRegistryTagged(lua_State* L, const void* tag)
{
    lua_rawgetp(L, LUA_REGISTRYINDEX, tag);
}

// Keeps a copy of the value on top of the stack under the address of tag; the
// value stays on the stack.
inline void kxKeepRegistryTagged(lua_State* L, const void* tag)
{
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, tag);
}
