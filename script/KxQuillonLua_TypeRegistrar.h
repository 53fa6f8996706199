#pragma once

struct lua_State;

// Constructing it registers the fifteen script metatables of the chart engine
// on the state, in a fixed order (scripts and the program look them up by
// name). It holds nothing; freeing it leaves the types registered.
class KxQuillonLua_TypeRegistrar
{
public:
    explicit KxQuillonLua_TypeRegistrar(lua_State* L);
    KxQuillonLua_TypeRegistrar(const KxQuillonLua_TypeRegistrar&) = delete;
    KxQuillonLua_TypeRegistrar& operator=(const KxQuillonLua_TypeRegistrar&) = delete;

    // The registered names, in registration order (null past the end).
    static const char* metatableName(int i);
    static int metatableCount();
};
