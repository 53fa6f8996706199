/*
 * Paints the two anchors and then hands the box between them to the subclass's paintShape, with
 * pen and blending already set.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBoxFigure.h"

#include <QPainter>

KxQuillonLua_AnalysisAlgorithmsBoxFigure::KxQuillonLua_AnalysisAlgorithmsBoxFigure(const QPoint& p,
                                                                                   const QString& baseName,
                                                                                   DrawingToolType type)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = baseName;
    m_record.type = int(type);
    m_record.brush.setColor(Qt::blue);
}

void KxQuillonLua_AnalysisAlgorithmsBoxFigure::draw(QPainter* painter)
{
    if (!m_record.visible)
        return;
    // Drawn before the mode changes, so the anchors are not blended by it.
    m_startNode->draw(painter);
    m_endNode->draw(painter);
    const QPoint s = m_startNode->pixel();
    const QPoint e = m_endNode->pixel();
    painter->save();
    painter->setPen(m_record.pen);
    painter->setCompositionMode(QPainter::CompositionMode_Difference);
    // Anchors (10, 10) and (30, 20) give a 20 by 10 box ending at (29, 19).
    paintShape(painter, QRect(s, QSize(e.x() - s.x(), e.y() - s.y())));
    painter->restore();
}
