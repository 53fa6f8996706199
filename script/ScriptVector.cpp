#include "script/KxLua.h"
#include "script/ScriptBindings.h"

// Filled in as the functions of this area are written.
const luaL_Reg* kxVectorFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

