#pragma once

#include <QString>

struct lua_State;
class KxQuillon_DataPool;
class KxQuillon_DataManager;
class KxQuillon_FocusMerpHelper;
class KxQuillonLua_TypeRegistrar;

// Owns the program's one Lua state and everything that must exist before the
// chart scripts and the market data meet (see main.cpp for where it lives).
class KxQuillonLua_Host
{
public:
    KxQuillonLua_Host();
    ~KxQuillonLua_Host();
    KxQuillonLua_Host(const KxQuillonLua_Host&) = delete;
    KxQuillonLua_Host& operator=(const KxQuillonLua_Host&) = delete;

    static KxQuillonLua_Host* instance() { return s_instance; }

    lua_State* luaState() const { return m_luaState; }
    QString scriptsFolder() const { return m_scriptsFolder; }

    void runString(const QString& text);
    void runGeneralScript(const QString& name);

private:
    static KxQuillonLua_Host* s_instance;

    QString m_scriptsFolder;
    lua_State* m_luaState = nullptr;
    KxQuillon_DataPool* m_dataPool = nullptr;
    KxQuillon_DataManager* m_dataManager = nullptr;
    KxQuillonLua_TypeRegistrar* m_registrar = nullptr;
    void* m_drawToolBinding = nullptr;
    KxQuillon_FocusMerpHelper* m_focusTracker = nullptr;
};
