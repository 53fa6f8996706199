#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"

// The straight line: a segment continued beyond both anchors to the plot
// edges. It numbers from the segment counter.
class KxQuillonLua_AnalysisAlgorithmsLine2 : public KxQuillonLua_AnalysisAlgorithmsLine
{
public:
    explicit KxQuillonLua_AnalysisAlgorithmsLine2(const QPoint& p);

    std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsInterface> create(const QPoint& p) override;
};
