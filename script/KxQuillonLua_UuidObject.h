#pragma once

#include <QSet>

struct lua_State;

// Base of the program objects that scripts see as tables (markets, products,
// vectors, pixmaps). The table carries "__uuid"; the program keeps it alive
// for as long as the object lives.
//
// Uuids come from a run-wide counter and are never handed out twice, so a table
// a script kept after its object died never names a newer object (the registry's
// own references are recycled, last freed first).
class KxQuillonLua_UuidObject
{
public:
    KxQuillonLua_UuidObject();
    ~KxQuillonLua_UuidObject();
    KxQuillonLua_UuidObject(const KxQuillonLua_UuidObject&) = delete;
    KxQuillonLua_UuidObject& operator=(const KxQuillonLua_UuidObject&) = delete;

    int uuid() const { return m_uuid; }
    // Pushes the object's table (nil when the state is gone).
    void pushTable(lua_State* L) const;

    static QSet<int> liveUuids;
    // Pushes the table kept for a uuid, nil when none lives under it.
    static void pushTableOf(lua_State* L, int uuid);

private:
    int m_uuid = 0;
    lua_State* m_state = nullptr;
};
