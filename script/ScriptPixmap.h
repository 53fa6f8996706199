#pragma once

#include "script/KxQuillonLua_UuidObject.h"

#include <QHash>
#include <QPixmap>

class QPainter;
struct lua_State;

// An off-screen picture a chart script loads or paints into and later draws
// into its widgets. Lives until the script releases it.
class ScriptPixmap : public KxQuillonLua_UuidObject
{
public:
    explicit ScriptPixmap(const QPixmap& pixmap = QPixmap());
    ~ScriptPixmap();

    const QPixmap& pixmap() const { return m_pixmap; }
    QPainter* painter() const { return m_painter; }

    // Opens the painter; false when one is open already or the pixmap cannot be painted.
    bool beginPaint();
    // Closes the painter; every paint object made for it does nothing afterwards.
    void endPaint();

    static ScriptPixmap* fromUuid(int uuid);
    static int liveCount() { return s_registry.size(); }
    // Made by a script's "new": the script owns it, and the state frees it when
    // it closes if the script never did.
    void markScriptOwned() { m_scriptOwned = true; }
    static void releaseScriptOwned();

private:
    QPixmap m_pixmap;
    QPainter* m_painter = nullptr;
    bool m_scriptOwned = false;

    static QHash<int, ScriptPixmap*> s_registry;
};
