/*
 * Sets the segment figure up as a line that runs on past both anchors and makes further ones
 * sharing this figure's pool; drawing and hit testing are inherited.
 */
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine2.h"

KxQuillonLua_AnalysisAlgorithmsLine2::KxQuillonLua_AnalysisAlgorithmsLine2(const QPoint& p)
    : KxQuillonLua_AnalysisAlgorithmsLine(p)
{
    m_record.baseName = QString::fromUtf8("直线");
    m_record.type = int(DrawingToolType::StraightLine);
    m_record.extendStart = true;
    m_record.extendEnd = true;
}

std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface>
KxQuillonLua_AnalysisAlgorithmsLine2::create(const QPoint& p)
{
    auto line = std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine2>(p);
    line->setPool(m_pool);
    return line;
}
