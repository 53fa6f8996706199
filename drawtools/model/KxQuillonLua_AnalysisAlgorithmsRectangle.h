/*
 * Declares a box figure that supplies its painting, its id numbering and the making of new
 * instances.
 */
#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBoxFigure.h"

// The box itself: the anchors' box outlined and filled.
class KxQuillonLua_AnalysisAlgorithmsRectangle : public KxQuillonLua_AnalysisAlgorithmsBoxFigure
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsRectangle(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
    // The first figure gets id 0, after which counter() returns 1, the next id to be given.
    void assignId() override { m_record.id = s_counter++; }
    int counter() const override { return s_counter; }

protected:
    void paintShape(QPainter* painter, const QRect& box) override;

private:
    static int s_counter;
};
