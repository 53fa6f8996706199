/*
 * Gives the box figure its name, type and own run of ids, and paints the box handed to it.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsRectangle.h"

#include <QPainter>

int KxQuillonLua_AnalysisAlgorithmsRectangle::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsRectangle::KxQuillonLua_AnalysisAlgorithmsRectangle(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsBoxFigure(p, QString::fromUtf8("商品箱"), DrawingToolType::Rectangle)
{
    // Called here because a virtual call made in the base constructor would not reach this class's
    // override and its counter.
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsRectangle::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsRectangle>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsRectangle::paintShape(QPainter* painter, const QRect& box)
{
    // Only the brush is set; the outline uses the pen the painter already holds.
    painter->setBrush(m_record.brush);
    painter->drawRect(box);
}
