#include "script/KxQuillonLua_Host.h"

#include "script/KxLua.h"

KxQuillonLua_Host* KxQuillonLua_Host::s_instance = nullptr;

KxQuillonLua_Host::KxQuillonLua_Host()
{
    s_instance = this;
    m_luaState = luaL_newstate();
    luaL_openlibs(m_luaState);
}

KxQuillonLua_Host::~KxQuillonLua_Host()
{
    lua_close(m_luaState);
    m_luaState = nullptr;
    s_instance = nullptr;
}

void KxQuillonLua_Host::runString(const QString& text)
{
    (void)luaL_dostring(m_luaState, text.toLocal8Bit().constData());
}

void KxQuillonLua_Host::runGeneralScript(const QString&) {}
