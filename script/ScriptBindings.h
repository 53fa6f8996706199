#pragma once

// The function tables of the script metatables, one area per file. The type
// registrar puts each into its metatable (and adds "__tostring").
struct luaL_Reg;
struct lua_State;

const luaL_Reg* kxMerpFunctions();         // "merp.meta"        ScriptMerpFunctions.cpp
const luaL_Reg* kxMarketFunctions();       // "market.meta"      ScriptMerpFunctions.cpp
const luaL_Reg* kxMerpIterFunctions();     // "merpiter.meta"    ScriptMerpIterator.cpp
const luaL_Reg* kxPaintFunctions();        // "paint.meta"       ScriptPainter.cpp
const luaL_Reg* kxWidgetFunctions();       // "widget.meta"      ScriptWidgetFunctions.cpp
const luaL_Reg* kxSpinnerFunctions();      // "pi.meta"          ScriptWidgetFunctions.cpp
const luaL_Reg* kxScrollBarFunctions();    // "scrb.meta"        ScriptWidgetFunctions.cpp
const luaL_Reg* kxButtonFunctions();       // "btn.meta"         ScriptWidgetFunctions.cpp
const luaL_Reg* kxToolPanelFunctions();    // "aa.meta"          ScriptWidgetFunctions.cpp
const luaL_Reg* kxLabelFunctions();        // "lab.meta"         ScriptWidgetFunctions.cpp
const luaL_Reg* kxGraphWidgetFunctions();  // "gw.meta"          ScriptWidgetFunctions.cpp
const luaL_Reg* kxPixmapFunctions();       // "pixmap.meta"      ScriptPixmap.cpp
const luaL_Reg* kxDisplayListFunctions();  // "displaylist.meta" ScriptDisplayList.cpp
int kxDisplayListGc(lua_State* L);         //   its "__gc"
const luaL_Reg* kxVectorFunctions();       // "vector.meta"      ScriptVector.cpp
const luaL_Reg* kxControlFunctions();      // "ctrl.meta"        ScriptControlFunctions.cpp
