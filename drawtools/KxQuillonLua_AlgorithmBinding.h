#pragma once

struct luaL_Reg;
struct lua_State;
class KxQuillonLua_AnalysisAlgorithmsPool;

// The drawing-tool binding: a data-less object the script host creates and
// owns. Registering it records it as the current binding and adds the script
// type "aagd.meta" (the pool's metatable, also the global of that name, no
// "__index"); unregistering only clears the record, the type stays until the
// state closes.
class KxQuillonLua_AlgorithmBinding
{
public:
    static KxQuillonLua_AlgorithmBinding* instance() { return s_instance; }

private:
    friend void registerAlgorithmBinding(KxQuillonLua_AlgorithmBinding* binding);
    friend void unregisterAlgorithmBinding();
    static KxQuillonLua_AlgorithmBinding* s_instance;
};

// Runs on the script host's state; called once by the host's constructor.
void registerAlgorithmBinding(KxQuillonLua_AlgorithmBinding* binding);
void unregisterAlgorithmBinding();

// The functions of "aagd.meta" (__getInstant .. __gc).
const luaL_Reg* kxAlgorithmBindingFunctions();

// The pool of the "aagd.meta" userdata at index; null for any other value and
// for a pool already freed by __gc.
KxQuillonLua_AnalysisAlgorithmsPool* algorithmPoolFromValue(lua_State* L, int index);
