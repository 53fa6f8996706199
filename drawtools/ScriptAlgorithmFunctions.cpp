#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "script/KxLua.h"

// Filled in as the drawing-tool pool's functions are written.
const luaL_Reg* kxAlgorithmBindingFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}
