#pragma once

// Small helpers shared by the script tests: capture what the host writes to
// stderr, and run Lua text in a test.

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <cstdio>
#include <unistd.h>

#include "script/KxLua.h"

// Redirects file descriptor 2 into a temporary file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QByteArray text()
    {
        restore();
        QFile f(m_file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// Runs a chunk that must succeed; its results stay on the stack.
inline bool runLua(lua_State* L, const char* text, int nresults = 0)
{
    if (luaL_loadstring(L, text) != LUA_OK || lua_pcall(L, 0, nresults, 0) != LUA_OK) {
        qWarning("lua: %s", lua_tostring(L, -1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}
