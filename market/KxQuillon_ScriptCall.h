#pragma once

#include "script/KxLua.h"

// Runs fn with the nargs values on top of the stack as its arguments, in
// protected mode: writing into script tables can run metamethods, and an error
// outside a protected call would end the program. The arguments are consumed;
// an error is printed ("%s\n" on the error stream) and dropped. True on success.
bool kxProtectedCall(lua_State* L, lua_CFunction fn, int nargs);

// Prints the error value on top of the stack with "%s\n" and pops it.
void kxReportScriptError(lua_State* L);
