#pragma once

#include "drawtools/model/AlgorithmProperties.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsInterface.h"

#include <QRect>

// The common base of every drawing element: the property record, the pool it
// is bound to (not owned: elements never outlive their pool), and the
// conversions and geometry the figure classes use.
//
// Each element class numbers its elements from its own process-wide counter
// (assignId / counter); the constructor takes the next number.
class KxQuillonLua_AnalysisAlgorithmsBase : public KxQuillonLua_AnalysisAlgorithmsInterface
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsBase(const AlgorithmProperties& record = AlgorithmProperties());

    int type() const override { return m_record.type; }
    QString baseName() const override { return m_record.baseName; }
    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    bool hitTest(const QPoint& p, double* dist) override;
    void pixelToValue() override {}
    void valueToPixel() override {}
    void moveBy(const QPoint&) override {}
    void draw(QPainter*) override {}
    AlgorithmProperties* properties() override { return &m_record; }
    bool isSelected() const override { return m_record.selected; }
    bool isLocked() const override { return m_record.locked; }
    void toggleSelected() override { m_record.selected = !m_record.selected; }
    QString toolTip() override { return displayName(); }
    void setPool(DrawingAxes* pool) override;

    virtual void assignId() = 0;
    virtual int counter() const = 0;

    DrawingAxes* pool() const { return m_pool; }

    // The chart's geometry; empty values without a pool.
    QRect plotRect() const;
    double space() const;
    // Conversions: false, and the output untouched, when they cannot answer.
    bool priceAtY(int y, double& price) const;
    bool timeAtX(int x, int& time) const;
    bool xAtTime(int time, int& x) const;
    bool yAtPrice(double price, int& y) const;

    static double distance(const QPoint& a, const QPoint& b);
    static double distanceToSegment(const QPoint& a, const QPoint& b, const QPoint& p);
    static void angle(const QPoint& a, const QPoint& b, double& degrees);
    bool extendToEdges(const QPoint& a, const QPoint& b, QPoint& beyondA, QPoint& beyondB) const;

    void setVisible(bool visible) { m_record.visible = visible; }
    // The name, or the base name followed by the number when the name is
    // empty; that is stored as the name, so later counter changes keep it.
    QString displayName();

protected:
    AlgorithmProperties m_record;
    DrawingAxes* m_pool = nullptr;
};
