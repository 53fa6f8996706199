#pragma once

#include <QColor>
#include <QDateTime>
#include <QSharedPointer>
#include <QVector>

class QPainter;
struct lua_State;

// One point of a display list, shared between the lists that hold it.
struct ScriptDisplayPoint
{
    int x = 0;
    int y = 0;
    int value = 0;
    QDateTime time;
};

// A polyline in pixel coordinates, drawn in its pen colour either whole or only
// its last segment. Scripts own it through a "displaylist.meta" userdata.
class ScriptDisplayList
{
public:
    ScriptDisplayList();

    // Every segment but the last.
    void draw(QPainter* painter) const;
    void drawLastSegment(QPainter* painter) const;

    QVector<QSharedPointer<ScriptDisplayPoint>> points;
    quint32 flags = 0;
    int count = 0;
    QColor penColor;

private:
    int pointCount() const;
};

// The list held by the "displaylist.meta" userdata at index; null when the
// value is none or its list was already freed.
ScriptDisplayList* displayListFromUserdata(lua_State* L, int index);
