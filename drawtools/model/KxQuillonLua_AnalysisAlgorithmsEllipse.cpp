/*
 * Fills an ellipse into the box that the base class's draw computes from the anchors.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEllipse.h"

#include <QPainter>
#include <QPainterPath>

int KxQuillonLua_AnalysisAlgorithmsEllipse::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsEllipse::KxQuillonLua_AnalysisAlgorithmsEllipse(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsBoxFigure(p, QString::fromUtf8("椭圆分析"), DrawingToolType::Ellipse)
{
    // Called here because a virtual call in a base constructor would not reach this class's
    // counter.
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsEllipse::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsEllipse>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsEllipse::paintShape(QPainter* painter, const QRect& box)
{
    QPainterPath path;
    path.addEllipse(QRectF(box));
    // fillPath uses the brush alone; the pen set by draw has no effect.
    painter->fillPath(path, m_record.brush);
}
