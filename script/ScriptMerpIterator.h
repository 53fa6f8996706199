#pragma once

#include "market/KxQuillon_Records.h"

class KxQuillon_Merp;

// The block of a "merpiter.meta" userdata: a walk over one product's bars of one
// period. It owns nothing; every use first asks the pool whether the series is
// still the one it holds for that market, product and period.
class ScriptMerpIterator
{
public:
    tBarSeries* series = nullptr; // null once found stale
    int position = 0;             // 0-based; may run past either end
    int marketUuid = 0;
    int merpUuid = 0;
    int period = 0;
    KxQuillon_Merp* merp = nullptr;
};

struct lua_State;
// Pushes a new iterator userdata with the metatable "merpiter.meta".
ScriptMerpIterator* pushMerpIterator(lua_State* L, const ScriptMerpIterator& value);
