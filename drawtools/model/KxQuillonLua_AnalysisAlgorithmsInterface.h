#pragma once

#include <QPoint>
#include <QString>

#include <memory>

class QPainter;
class DrawingAxes;
struct AlgorithmProperties;

// The tool types; the numbers are what scripts arm and what the prototype
// table of a pool is keyed by.
enum class DrawingToolType : int {
    Segment = 0,
    StraightLine = 1,
    FibonacciArcs = 2,
    FibonacciLines = 3,
    GannLine = 4,
    SpeedResistanceLines = 5,
    Hilexs = 6,
    FibonacciCycleLines = 7,
    CycleLines = 8,
    Rectangle = 9,
    Ellipse = 10,
    EquidistantChannelLines = 11,
    Node = 12,
};

// One drawn element: an anchor or a figure made of anchors. Elements are plain
// objects owned by their pool and used on the GUI thread only.
class KxQuillonLua_AnalysisAlgorithmsInterface
{
public:
    virtual ~KxQuillonLua_AnalysisAlgorithmsInterface() = default;

    virtual int type() const = 0;
    virtual QString baseName() const = 0;
    // A new element of the same tool with every anchor at p, numbered from its
    // class counter and bound to this element's pool; null for none.
    virtual std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) = 0;
    // Always writes dist (whole pixels for anchors and lines) and marks the
    // anchors a drag starting at p moves. The pool ranks by dist only.
    virtual bool hitTest(const QPoint& p, double* dist) = 0;
    virtual void pixelToValue() = 0;
    virtual void valueToPixel() = 0;
    virtual void moveBy(const QPoint& delta) = 0;
    virtual void draw(QPainter* painter) = 0;
    virtual AlgorithmProperties* properties() = 0;
    virtual bool isSelected() const = 0;
    virtual bool isLocked() const = 0;
    virtual void toggleSelected() = 0;
    // The display name (stored into an empty name on first use).
    virtual QString toolTip() = 0;
    // A null pool is ignored.
    virtual void setPool(DrawingAxes* pool) = 0;
};
