/*
 * Gives each program object a numbered script table, held in one registry subtable under its uuid.
 * The constructor takes the next number, marks it live and stores the table; the destructor undoes
 * both, and the push methods read the slot back.
 */
#include "script/KxQuillonLua_UuidObject.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"

QSet<int> KxQuillonLua_UuidObject::liveUuids;

namespace {
const char kUuidTables[] = "KxQuillon.uuidtables";
int s_nextUuid = 1;

// registry[kUuidTables], created on first use; leaves it on the stack.
void pushUuidTables(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kUuidTables);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kUuidTables);
    }
}
} // namespace

KxQuillonLua_UuidObject::KxQuillonLua_UuidObject()
{
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    m_state = host ? host->luaState() : nullptr;
    m_uuid = s_nextUuid++;
    // Done before the state is checked, so an object made without a host still counts as live but
    // has no table.
    liveUuids.insert(m_uuid);
    if (!m_state)
        return;
    lua_State* L = m_state;
    pushUuidTables(L);
    lua_newtable(L);
    lua_pushliteral(L, "__uuid");
    lua_pushinteger(L, m_uuid);
    lua_rawset(L, -3);
    lua_rawseti(L, -2, m_uuid);
    lua_pop(L, 1);
}

KxQuillonLua_UuidObject::~KxQuillonLua_UuidObject()
{
    liveUuids.remove(m_uuid);
    KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
    // Only compares the stored pointer, because a state that has been closed or replaced must not
    // be touched.
    if (!m_state || !host || host->luaState() != m_state)
        return;
    lua_State* L = m_state;
    pushUuidTables(L);
    lua_pushnil(L);
    lua_rawseti(L, -2, m_uuid);
    lua_pop(L, 1);
}

void KxQuillonLua_UuidObject::pushTable(lua_State* L) const
{
    pushTableOf(L, m_uuid);
}

void KxQuillonLua_UuidObject::pushTableOf(lua_State* L, int uuid)
{
    pushUuidTables(L);
    lua_rawgeti(L, -1, uuid);
    lua_remove(L, -2);
}
