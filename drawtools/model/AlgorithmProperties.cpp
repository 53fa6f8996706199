/*
 * Copies a record's fields and builds a default name on demand.
 */
#include "drawtools/model/AlgorithmProperties.h"

void AlgorithmProperties::assignFrom(const AlgorithmProperties& other)
{
    // Copy constructor and assignment both rely on this list, so a new field must be added here to
    // be copied.
    name = other.name;
    comment = other.comment;
    pen = other.pen;
    brush = other.brush;
    penColor = other.penColor;
    fillColor = other.fillColor;
    time = other.time;
    price = other.price;
    pixel = other.pixel;
    extendStart = other.extendStart;
    extendEnd = other.extendEnd;
    visible = other.visible;
    selected = other.selected;
    grabbed = other.grabbed;
    locked = other.locked;
    moveX = other.moveX;
    moveY = other.moveY;
    id = other.id;
}

QString AlgorithmProperties::displayName()
{
    // Base name "Box" with id 3 gives "Box3".
    if (name.isEmpty())
        name = baseName + QString("%1").arg(id);
    return name;
}
