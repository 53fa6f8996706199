#pragma once

// Script numbers are doubles. NaN, infinities and values beyond int must never
// reach a C++ int conversion (undefined behaviour), so everything the painting
// and vector functions turn into an int goes through these.

#include "script/KxLua.h"

#include <climits>
#include <cmath>

namespace ScriptNumbers {

// Truncates toward zero like the interpreter's integer conversion; NaN is 0 and
// out-of-range values stick to the int limits.
inline int toInt(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// Pixel positions are kept well inside int so that the drawers' own arithmetic
// (x - w, x + 2w - 1, baseY + 1) cannot overflow, and inside what the raster
// engine's fixed-point paths accept. Off-screen anyway at that distance.
constexpr double kPixelLimit = 16777216.0;

inline int toPixel(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= kPixelLimit)
        return static_cast<int>(kPixelLimit);
    if (v <= -kPixelLimit)
        return -static_cast<int>(kPixelLimit);
    return static_cast<int>(v);
}

// Required integer argument: the standard argument error when not a number.
inline int checkInt(lua_State* L, int arg)
{
    return toInt(luaL_checknumber(L, arg));
}

// Optional integer argument: its value when it is a number, else the default.
inline int optInt(lua_State* L, int arg, int def)
{
    return lua_isnumber(L, arg) ? toInt(lua_tonumber(L, arg)) : def;
}

} // namespace ScriptNumbers
