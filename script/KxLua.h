#pragma once

// Lua 5.2 built as C++ (lua5.2-c++): script errors unwind C++ frames.
#include <lua5.2/lua.hpp>
