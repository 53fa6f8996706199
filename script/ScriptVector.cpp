#include "script/ScriptVector.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptNumbers.h"
#include "script/ScriptStateHooks.h"

#include <QDebug>

#include <climits>
#include <new>

QHash<int, ScriptVector*> ScriptVector::s_registry;

namespace {
// Starting points of the extremes scan: values beyond them never count.
constexpr double kMaxStart = -999999999999.0;
constexpr double kMinStart = 999999999999.0;
} // namespace

ScriptVector::ScriptVector(int count)
{
    resize(count);
    s_registry.insert(uuid(), this);
}

ScriptVector::~ScriptVector()
{
    s_registry.remove(uuid());
}

void ScriptVector::set(int index, double value)
{
    m_values[index] = value;
    m_valid[index] = true;
    m_extremesStale = true;
}

void ScriptVector::invalidate(int index)
{
    m_valid[index] = false;
    m_extremesStale = true;
}

void ScriptVector::resize(int count)
{
    if (count < 0)
        count = 0;
    // Beyond what one Qt array can hold; Qt would only find that out by asking
    // malloc for an impossible size.
    constexpr int kMaxCount = (INT_MAX - 64) / int(sizeof(double));
    if (count > kMaxCount)
        throw std::bad_alloc();
    // Both arrays get their room first, so a failed allocation leaves them alike.
    // Growing fills with 0 and false.
    m_values.reserve(count);
    m_valid.reserve(count);
    m_values.resize(count);
    m_valid.resize(count);
    m_extremesStale = true;
}

void ScriptVector::updateExtremes() const
{
    m_extremesStale = false;
    m_maxIndex = m_minIndex = -1;
    double runMax = kMaxStart;
    double runMin = kMinStart;
    const int n = m_values.size();
    for (int i = 0; i < n; ++i) {
        if (!m_valid[i])
            continue;
        const double v = m_values[i];
        // Strict comparisons: the first of equal extremes wins, NaN never does.
        if (v > runMax) {
            runMax = v;
            m_maxIndex = i;
        }
        if (v < runMin) {
            runMin = v;
            m_minIndex = i;
        }
    }
}

bool ScriptVector::maxValue(double* value, int* index) const
{
    if (m_extremesStale)
        updateExtremes();
    if (m_maxIndex < 0)
        return false;
    *value = m_values[m_maxIndex];
    *index = m_maxIndex;
    return true;
}

bool ScriptVector::minValue(double* value, int* index) const
{
    if (m_extremesStale)
        updateExtremes();
    if (m_minIndex < 0)
        return false;
    *value = m_values[m_minIndex];
    *index = m_minIndex;
    return true;
}

ScriptVector* ScriptVector::fromUuid(int uuid)
{
    return s_registry.value(uuid, nullptr);
}

void ScriptVector::releaseScriptOwned()
{
    const QList<ScriptVector*> all = s_registry.values();
    for (ScriptVector* v : all) {
        if (v->m_scriptOwned)
            delete v;
    }
}

ScriptVector* vectorFromTable(lua_State* L, int index)
{
    return lua_istable(L, index) ? ScriptVector::fromUuid(uuidFromTable(L, index)) : nullptr;
}

namespace {

// Vectors are not collected by the interpreter; the ones a script never
// released are freed when the state itself closes.
int releaseAllOnClose(lua_State*)
{
    ScriptVector::releaseScriptOwned();
    return 0;
}

// A failed allocation becomes the interpreter's own memory error rather than a
// C++ exception crossing the script call. Raising leaves the function at once,
// so callers undo their own work before.
bool resized(ScriptVector* v, int n)
{
    try {
        v->resize(n);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int memoryError(lua_State* L)
{
    lua_pushliteral(L, "not enough memory");
    return lua_error(L);
}

int vectorNew(lua_State* L)
{
    const int n = lua_isnumber(L, 1) ? ScriptNumbers::toInt(lua_tonumber(L, 1)) : 0;
    runAtStateClose(L, "KxQuillon.vectors.atclose", releaseAllOnClose);
    auto* v = new ScriptVector;
    v->markScriptOwned();
    if (!resized(v, n)) {
        delete v;
        return memoryError(L);
    }
    v->pushTable(L);
    return 1;
}

int vectorGet(lua_State* L)
{
    const int i = ScriptNumbers::checkInt(L, 2);
    ScriptVector* v = vectorFromTable(L, 1);
    if (!v)
        return luaL_argerror(L, 2, "index out of range");
    if (i > v->count()) {
        qDebug() << "vector index" << i << "count" << v->count();
        return luaL_argerror(L, 2, "index out of range");
    }
    if (i < 1 || !v->isValid(i - 1))
        lua_pushnil(L);
    else
        lua_pushnumber(L, v->get(i - 1));
    return 1;
}

// Charts call this for every value of every bar they read: each argument is
// converted once, and the checking calls run only for what is not a number.
int vectorSet(lua_State* L)
{
    int isNumber = 0;
    const lua_Number at = lua_tonumberx(L, 2, &isNumber);
    const int i = isNumber ? ScriptNumbers::toInt(at) : ScriptNumbers::checkInt(L, 2);
    ScriptVector* v = vectorFromTable(L, 1);
    if (!v || i < 1 || i > v->count())
        return luaL_argerror(L, 2, "index out of range");
    const lua_Number value = lua_tonumberx(L, 3, &isNumber);
    if (isNumber)
        v->set(i - 1, value);
    else if (lua_isnil(L, 3))
        v->invalidate(i - 1);
    else
        luaL_checknumber(L, 3); // raises: neither a number nor nil
    return 0;
}

// The extreme and its 1-based index; nothing when there is no valid value.
int pushExtreme(lua_State* L, bool (ScriptVector::*extreme)(double*, int*) const)
{
    ScriptVector* v = vectorFromTable(L, 1);
    if (!v)
        return luaL_argerror(L, 1, "vector error");
    double value = 0;
    int index = -1;
    if (!(v->*extreme)(&value, &index))
        return 0;
    lua_pushnumber(L, value);
    lua_pushinteger(L, index + 1);
    return 2;
}

int vectorMaxValue(lua_State* L)
{
    return pushExtreme(L, &ScriptVector::maxValue);
}

int vectorMinValue(lua_State* L)
{
    return pushExtreme(L, &ScriptVector::minValue);
}

int vectorResize(lua_State* L)
{
    const int n = ScriptNumbers::checkInt(L, 2);
    ScriptVector* v = vectorFromTable(L, 1);
    if (!v)
        return luaL_argerror(L, 1, "vector type error");
    return resized(v, n) ? 0 : memoryError(L);
}

int vectorCount(lua_State* L)
{
    ScriptVector* v = vectorFromTable(L, 1);
    if (!v)
        return 0;
    lua_pushinteger(L, v->count());
    return 1;
}

int vectorRelease(lua_State* L)
{
    delete vectorFromTable(L, 1);
    return 0;
}

} // namespace

const luaL_Reg* kxVectorFunctions()
{
    static const luaL_Reg functions[] = {{"new", vectorNew},
                                         {"__get", vectorGet},
                                         {"__set", vectorSet},
                                         {"__maxvalue", vectorMaxValue},
                                         {"__minvalue", vectorMinValue},
                                         {"__resize", vectorResize},
                                         {"__count", vectorCount},
                                         {"__release", vectorRelease},
                                         {nullptr, nullptr}};
    return functions;
}
