/*
 * Gives scripts pictures they can create, paint on, measure and release. A script holds a table
 * with a uuid, and calls turn that uuid into the C++ object through one shared registry, so a
 * table outliving its pixmap simply finds nothing. Painting runs from a start to an end call on a
 * painter the pixmap owns, and destroying the pixmap ends it. Pixmaps made by scripts live until
 * released or until the state closes.
 */
#include "script/ScriptPixmap.h"

#include "script/KxLua.h"
#include "script/KxQuillonLua_Host.h"
#include "script/KxQuillonLua_Values.h"
#include "script/ScriptBindings.h"
#include "script/ScriptNumbers.h"
#include "script/ScriptPainter.h"
#include "script/ScriptStateHooks.h"

#include <QDebug>
#include <QPainter>

// Holds the living pixmaps without owning them: the constructor adds an entry and the destructor
// removes it.
QHash<int, ScriptPixmap*> ScriptPixmap::s_registry;

namespace {
const char kMeta[] = "pixmap.meta";
} // namespace

ScriptPixmap::ScriptPixmap(const QPixmap& pixmap) : m_pixmap(pixmap)
{
    s_registry.insert(uuid(), this);
}

ScriptPixmap::~ScriptPixmap()
{
    // Qt requires a painter to end before the device it paints on is destroyed, and m_pixmap goes
    // right after this body.
    endPaint();
    s_registry.remove(uuid());
}

bool ScriptPixmap::beginPaint()
{
    // A null picture, for example from a failed load, cannot be painted on. A non-null m_painter
    // means that painting is in progress, so the failure path below must reset it.
    if (m_painter || m_pixmap.isNull())
        return false;
    m_painter = new QPainter;
    if (!m_painter->begin(&m_pixmap)) {
        delete m_painter;
        m_painter = nullptr;
        return false;
    }
    return true;
}

void ScriptPixmap::endPaint()
{
    if (!m_painter)
        return;
    // Detaches the scripts' paint objects while the painter still exists; after the delete they
    // would hold a dangling pointer.
    endScriptPainter(m_painter);
    delete m_painter;
    m_painter = nullptr;
}

ScriptPixmap* ScriptPixmap::fromUuid(int uuid)
{
    return s_registry.value(uuid, nullptr);
}

void ScriptPixmap::releaseScriptOwned()
{
    // Works on a copy of the list, because each delete removes an entry from s_registry.
    const QList<ScriptPixmap*> all = s_registry.values();
    for (ScriptPixmap* p : all) {
        if (p->m_scriptOwned)
            delete p;
    }
}

ScriptPixmap* pixmapFromTable(lua_State* L, int index)
{
    // The uuid is read before the object is looked up, as reading a table can run script code that
    // releases the pixmap. A value that is no table is looked up as 0.
    const int uuid = lua_istable(L, index) ? uuidFromTable(L, index) : 0;
    ScriptPixmap* pixmap = ScriptPixmap::fromUuid(uuid);
    if (!pixmap)
        qDebug() << "can not find pixmap" << uuid;
    return pixmap;
}

namespace {

// Pixmaps are not collected by the interpreter; those never released are freed
// while the state closes (the application still exists then).
int releaseAllOnClose(lua_State*)
{
    ScriptPixmap::releaseScriptOwned();
    return 0;
}

int pushNewPixmap(lua_State* L, const QPixmap& picture)
{
    runAtStateClose(L, "KxQuillon.pixmaps.atclose", releaseAllOnClose);
    auto* pixmap = new ScriptPixmap(picture);
    // Without this mark releaseScriptOwned would skip the pixmap when the state closes.
    pixmap->markScriptOwned();
    pixmap->pushTable(L);
    luaL_setmetatable(L, kMeta);
    return 1;
}

// Fractions are cut, so 10.9 by 5.2 gives 10 by 5. A zero or negative side gives a null pixmap,
// which is still handed to the script.
QPixmap sizedPixmap(double w, double h)
{
    return QPixmap(ScriptNumbers::toInt(w), ScriptNumbers::toInt(h));
}

int pixmapNew(lua_State* L)
{
    // lua_isnumber accepts numeric strings, so ("10", "20") is a size, while "10" alone falls
    // through and is taken as a path.
    if (lua_isnumber(L, 1) && lua_isnumber(L, 2))
        return pushNewPixmap(L, sizedPixmap(lua_tonumber(L, 1), lua_tonumber(L, 2)));
    if (lua_type(L, 1) == LUA_TSTRING) {
        QString path;
        stringFromValue(L, 1, path);
        // ":/" names a resource of the program; anything else lies below the scripts folder.
        if (!path.startsWith(QLatin1String(":/"))) {
            KxQuillonLua_Host* host = KxQuillonLua_Host::instance();
            path.prepend(host ? host->scriptsFolder() : QString());
        }
        // A file that cannot be loaded still yields an object, with a null picture and size 0 by
        // 0.
        return pushNewPixmap(L, QPixmap(path));
    }
    if (lua_istable(L, 1)) {
        int w = 0;
        int h = 0;
        if (!sizeFromTable(L, 1, w, h))
            return 0;
        return pushNewPixmap(L, QPixmap(w, h));
    }
    return 0;
}

int pixmapRelease(lua_State* L)
{
    ScriptPixmap* pixmap = pixmapFromTable(L, 1);
    if (!pixmap)
        return 0;
    // The destructor ends a painting in progress. The script's table remains, but its uuid no
    // longer finds anything, so a second release does nothing more than log the miss.
    delete pixmap;
    return 0;
}

int pixmapStartPaint(lua_State* L)
{
    ScriptPixmap* pixmap = pixmapFromTable(L, 1);
    // A second start while painting would leave the first painter open.
    if (!pixmap || !pixmap->beginPaint())
        return 0;
    pushScriptPainter(L, pixmap->painter(), nullptr);
    return 1;
}

int pixmapEndPaint(lua_State* L)
{
    if (ScriptPixmap* pixmap = pixmapFromTable(L, 1))
        pixmap->endPaint();
    return 0;
}

int pixmapRect(lua_State* L)
{
    ScriptPixmap* pixmap = pixmapFromTable(L, 1);
    if (!pixmap)
        return 0;
    pushIntQuad(L, 0, 0, pixmap->pixmap().width(), pixmap->pixmap().height());
    // Builds the result with the script's own Rect.new from 0, 0, width, height; when that call
    // fails nothing is returned.
    return callLuaFunction(L, QStringLiteral("Rect.new"), 1, 1) ? 1 : 0;
}

int pixmapSize(lua_State* L)
{
    ScriptPixmap* pixmap = pixmapFromTable(L, 1);
    if (!pixmap)
        return 0;
    pushIntPair(L, pixmap->pixmap().width(), pixmap->pixmap().height());
    return callLuaFunction(L, QStringLiteral("Size.new"), 1, 1) ? 1 : 0;
}

int pixmapValid(lua_State* L)
{
    // Tells whether the object still exists, not whether it has a picture: a pixmap whose file
    // failed to load gives true.
    lua_pushboolean(L, pixmapFromTable(L, 1) != nullptr);
    return 1;
}

} // namespace

const luaL_Reg* kxPixmapFunctions()
{
    static const luaL_Reg functions[] = {{"new", pixmapNew},
                                         {"__release", pixmapRelease},
                                         {"__startpaint", pixmapStartPaint},
                                         {"__endpaint", pixmapEndPaint},
                                         {"__rect", pixmapRect},
                                         {"__size", pixmapSize},
                                         {"__valid", pixmapValid},
                                         {nullptr, nullptr}};
    return functions;
}
