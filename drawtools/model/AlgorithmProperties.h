#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QString>

// The properties of one drawing element: its name and comment, how it is
// painted, and, for an anchor, its time, price and pixel.
//
// Copying a record copies everything but baseName and type: those belong to
// the element class, whose constructor sets them after the base has copied the
// record it was given.
struct AlgorithmProperties
{
    AlgorithmProperties() = default;
    AlgorithmProperties(const AlgorithmProperties& other) { assignFrom(other); }
    AlgorithmProperties& operator=(const AlgorithmProperties& other)
    {
        if (this != &other)
            assignFrom(other);
        return *this;
    }

    QString name;
    QString baseName;
    int type = -1;
    QString comment;
    // Qt's default pen is one pixel wide; the record's is the cosmetic width 0.
    QPen pen{QBrush(QColor(Qt::red)), 0, Qt::SolidLine};
    QBrush brush{QColor(Qt::white), Qt::SolidPattern};
    QColor penColor{Qt::red};
    QColor fillColor{Qt::white};
    int time = 0;
    double price = 0.0;
    QPoint pixel;
    bool extendStart = false;
    bool extendEnd = false;
    bool visible = true;
    bool selected = true;
    bool grabbed = true;
    bool locked = false;
    bool moveX = true;
    bool moveY = true;
    int id = 0;

    // The name, or, when it is empty, the base name followed by the number,
    // which is then stored as the name: later counter changes keep it.
    QString displayName();

private:
    void assignFrom(const AlgorithmProperties& other);
};
