/*
 * Runs one Lua state for the program: the constructor opens it, trims the standard library,
 * registers the native types, runs the files of three start folders and then creates the market
 * objects; the destructor takes this down again. A start file that fails to load or run is
 * reported through reportError, and the next one still gets its turn. runString leaves its errors
 * on the stack instead.
 */
#include "script/KxQuillonLua_Host.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstdio>

#include "drawtools/KxQuillonLua_AlgorithmBinding.h"
#include "market/KxQuillon_DataPool.h"
#include "market/KxQuillon_FocusMerpHelper.h"
#include "market/KxQuillon_Records.h"
#include "net/KxQuillon_DataManager.h"
#include "platform/KxPaths.h"
#include "platform/KxText.h"
#include "script/KxLua.h"
#include "script/KxQuillonLua_TypeRegistrar.h"
#include "script/KxQuillonLua_WidgetObject.h"
#include "script/ScriptTextLayouts.h"

KxQuillonLua_Host* KxQuillonLua_Host::s_instance = nullptr;

namespace {

// Debian builds Lua with every 5.1 compatibility switch. Of those, scripts get
// only module, package.seeall and table.maxn.
int removeCompatFunctions(lua_State* L)
{
    lua_pushnil(L);
    lua_setglobal(L, "unpack");
    lua_pushnil(L);
    lua_setglobal(L, "loadstring");
    // The table lies below the pushed nil, hence index -2. Storing nil removes the field, and the
    // pop takes the table off again.
    lua_getglobal(L, "math");
    lua_pushnil(L);
    lua_setfield(L, -2, "log10");
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loaders");
    lua_pop(L, 1);
    return 0;
}

QStringList applicationArguments()
{
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

} // namespace

KxQuillonLua_Host::KxQuillonLua_Host() : KxQuillonLua_Host(applicationArguments()) {}

KxQuillonLua_Host::KxQuillonLua_Host(const QStringList& arguments)
{
    // Set first, so code reached from the constructor, start scripts included, can already use
    // instance().
    s_instance = this;
    m_luaState = luaL_newstate();
    lua_State* L = m_luaState;
    luaL_openlibs(L);
    // Changing tables can raise a Lua error, and outside a protected call that would end in Lua's
    // panic function and abort the program.
    lua_pushcfunction(L, removeCompatFunctions);
    protectedCall(L, 0, 0);

    QDir().mkpath(KxPaths::dirBase());

    m_registrar = new KxQuillonLua_TypeRegistrar(L);
    m_drawToolBinding = new KxQuillonLua_AlgorithmBinding;
    registerAlgorithmBinding(m_drawToolBinding);

    m_scriptsFolder = scriptsFolderFor(arguments, QDir::currentPath());
    runStartFolder("init0");
    runStartFolder("init1");
    runStartFolder("init2");

    buildWidgetEventMap();
    m_dataPool = new KxQuillon_DataPool;
    m_dataManager = new KxQuillon_DataManager;
    registerMarketRecordMetaTypes();
    m_focusTracker = new KxQuillon_FocusMerpHelper;
}

KxQuillonLua_Host::~KxQuillonLua_Host()
{
    // Script widgets still alive (top-level windows of their own) end while
    // their scripts can still run onEnd.
    KxQuillonLua_WidgetObject::endAll();
    delete m_registrar;
    m_registrar = nullptr;
    // Before the state closes: markets and products hold registry references.
    delete m_dataPool;
    m_dataPool = nullptr;
    delete m_dataManager;
    m_dataManager = nullptr;
    unregisterAlgorithmBinding();
    delete m_drawToolBinding;
    m_drawToolBinding = nullptr;
    delete m_focusTracker;
    m_focusTracker = nullptr;
    // lua_close runs the finalizers of the objects left, and s_instance is cleared only
    // afterwards, so instance() still answers them.
    lua_close(m_luaState);
    m_luaState = nullptr;
    m_scriptsFolder.clear();
    // The laid-out texts of the paint binding go with the scripts that drew them.
    ScriptTextLayouts::clear();
    s_instance = nullptr;
}

QString KxQuillonLua_Host::scriptsFolderFor(const QStringList& arguments, const QString& workingDir)
{
    static const QRegularExpression option(QStringLiteral("\\A--script=(.*)\\z"),
                                           QRegularExpression::DotMatchesEverythingOption);
    for (const QString& arg : arguments) {
        const QRegularExpressionMatch m = option.match(arg);
        if (!m.hasMatch())
            continue;
        QString folder = m.captured(1);
        if (folder.endsWith(QLatin1Char('\\')))
            folder.chop(1);
        folder += QLatin1Char('/');
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return folder;
    }
    return workingDir + QStringLiteral("/scripts/");
}

void KxQuillonLua_Host::runStartFolder(const QString& name)
{
    const QDir dir(m_scriptsFolder + name);
    const QString absolute = dir.absolutePath();
    qDebug() << absolute;
    // The name order, which ignores case, is the run order: 10.lua comes before 2.lua. A folder
    // that does not exist gives an empty list.
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        qDebug() << "dofile" << file;
        runFile(absolute + QLatin1Char('/') + file);
    }
}

// A file's results stay on the stack (scripts may rely on it), so every run
// first makes room for the next one.
void KxQuillonLua_Host::runFile(const QString& path)
{
    lua_State* L = m_luaState;
    // lua_checkstack returns false instead of raising an error. The message then goes straight to
    // stderr, without needing a stack slot as reportError does.
    if (!lua_checkstack(L, LUA_MINSTACK)) {
        std::fprintf(stderr, "%s\n", "stack overflow: start scripts left too many results");
        std::fflush(stderr);
        return;
    }
    const QByteArray localPath = QFile::encodeName(path);
    if (luaL_loadfilex(L, localPath.constData(), nullptr) != LUA_OK) {
        reportError(L);
        return;
    }
    protectedCall(L, 0, LUA_MULTRET);
}

void KxQuillonLua_Host::runString(const QString& text)
{
    lua_State* L = m_luaState;
    if (!lua_checkstack(L, LUA_MINSTACK))
        return;
    (void)luaL_dostring(L, KxText::toGbk(text).constData());
}

void KxQuillonLua_Host::runGeneralScript(const QString& name)
{
    QString path = m_scriptsFolder + QStringLiteral("general/") + name;
    // The name is tried as given first. The suffix is added only if that file is missing, and the
    // case-blind test keeps A.LUA from becoming A.LUA.lua.
    if (!QFile::exists(path) && !name.endsWith(QStringLiteral(".lua"), Qt::CaseInsensitive))
        path += QStringLiteral(".lua");
    runFile(path);
}

void KxQuillonLua_Host::reportError(lua_State* L)
{
    if (lua_gettop(L) == 0)
        return;
    const int type = lua_type(L, -1);
    QByteArray text;
    // lua_tostring gives null for other types, so those are described by type name. It turns a
    // number into a string in place, harmless here because the value is popped.
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
        text = lua_tostring(L, -1);
    else
        text = QByteArray("(error object is a ") + lua_typename(L, type) + " value)";
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
    lua_pop(L, 1);
}

bool KxQuillonLua_Host::protectedCall(lua_State* L, int nargs, int nresults)
{
    // A failed lua_pcall replaces the function and its arguments with one error value. Once
    // reportError pops it, the stack is as it was before the function was pushed.
    if (lua_pcall(L, nargs, nresults, 0) == LUA_OK)
        return true;
    reportError(L);
    return false;
}
