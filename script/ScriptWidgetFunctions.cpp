#include "script/KxLua.h"
#include "script/ScriptBindings.h"

// Filled in as the functions of this area are written.
const luaL_Reg* kxWidgetFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxSpinnerFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxScrollBarFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxButtonFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxToolPanelFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxLabelFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

const luaL_Reg* kxGraphWidgetFunctions()
{
    static const luaL_Reg functions[] = {{nullptr, nullptr}};
    return functions;
}

