#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsRectangle.h"

#include <QPainter>
#include <QPainterPath>

int KxQuillonLua_AnalysisAlgorithmsRectangle::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsRectangle::KxQuillonLua_AnalysisAlgorithmsRectangle(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("商品箱");
    m_record.type = int(DrawingToolType::Rectangle);
    // Until the pool gives it the panel's fill.
    m_record.brush.setColor(Qt::blue);
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsRectangle::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsRectangle>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsRectangle::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    painter->save();
    painter->setPen(m_record.pen);
    painter->setBrush(m_record.brush);
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    painter->drawRect(QRect(s, QPoint(e.x() - 1, e.y() - 1)));
    painter->restore();
}
