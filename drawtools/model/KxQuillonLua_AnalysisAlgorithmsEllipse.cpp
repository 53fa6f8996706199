#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEllipse.h"

#include <QPainter>
#include <QPainterPath>

int KxQuillonLua_AnalysisAlgorithmsEllipse::s_counter = 0;

KxQuillonLua_AnalysisAlgorithmsEllipse::KxQuillonLua_AnalysisAlgorithmsEllipse(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("椭圆分析");
    m_record.type = int(DrawingToolType::Ellipse);
    // Until the pool gives it the panel's fill.
    m_record.brush.setColor(Qt::blue);
    assignId();
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsEllipse::create(const QPoint& p)
{
    auto figure = std::make_unique<KxQuillonLua_AnalysisAlgorithmsEllipse>(p);
    figure->setPool(m_pool);
    return figure;
}

void KxQuillonLua_AnalysisAlgorithmsEllipse::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    painter->save();
    painter->setPen(m_record.pen);
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    QPainterPath path;
    path.addEllipse(QRectF(s.x(), s.y(), e.x() - s.x(), e.y() - s.y()));
    painter->fillPath(path, m_record.brush);
    painter->restore();
}
