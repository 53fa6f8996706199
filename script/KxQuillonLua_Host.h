#pragma once

#include <QString>
#include <QStringList>

struct lua_State;
class KxQuillon_DataPool;
class KxQuillon_DataManager;
class KxQuillon_FocusMerpHelper;
class KxQuillonLua_TypeRegistrar;
class KxQuillonLua_AlgorithmBinding;

// Owns the program's one Lua state and everything that must exist before the
// chart scripts and the market data meet (see main.cpp for where it lives).
//
// Construction order matters: the state, the per-user folder, the script
// types, the drawing-tool type, then the start scripts, and only after them
// the data pool, data manager and focus tracker, so start scripts never see
// market data. Teardown frees the pool while the state is still open (its
// records hold registry references) and closes the state last.
class KxQuillonLua_Host
{
public:
    // Reads "--script=" from QCoreApplication::arguments().
    KxQuillonLua_Host();
    // Same, with the given command line (program path included).
    explicit KxQuillonLua_Host(const QStringList& arguments);
    ~KxQuillonLua_Host();
    KxQuillonLua_Host(const KxQuillonLua_Host&) = delete;
    KxQuillonLua_Host& operator=(const KxQuillonLua_Host&) = delete;

    static KxQuillonLua_Host* instance() { return s_instance; }

    lua_State* luaState() const { return m_luaState; }
    QString scriptsFolder() const { return m_scriptsFolder; }

    // Runs the text like luaL_dostring: results, or the error message, stay
    // on the stack and nothing is reported.
    void runString(const QString& text);
    // Runs scriptsFolder + "general/" + name (".lua" added when needed).
    void runGeneralScript(const QString& name);

    // The scripts folder that a command line selects, with "/" separators and
    // a trailing "/"; workingDir is used when no "--script=" is given.
    static QString scriptsFolderFor(const QStringList& arguments, const QString& workingDir);

    // Writes the error value on top of the stack as "%s\n" to stderr and pops
    // it. A value that is not a string or number is described, never
    // dereferenced.
    static void reportError(lua_State* L);
    // lua_pcall without message handler; on failure the error is reported
    // and popped, and false returned.
    static bool protectedCall(lua_State* L, int nargs, int nresults);

private:
    void runStartFolder(const QString& name);
    void runFile(const QString& path);

    static KxQuillonLua_Host* s_instance;

    QString m_scriptsFolder;
    lua_State* m_luaState = nullptr;
    KxQuillon_DataPool* m_dataPool = nullptr;
    KxQuillon_DataManager* m_dataManager = nullptr;
    KxQuillonLua_TypeRegistrar* m_registrar = nullptr;
    KxQuillonLua_AlgorithmBinding* m_drawToolBinding = nullptr;
    KxQuillon_FocusMerpHelper* m_focusTracker = nullptr;
};
