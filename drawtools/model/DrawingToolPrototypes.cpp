#include "drawtools/model/DrawingToolPrototypes.h"

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine2.h"
#include "drawtools/model/KxQuillonLua_Node.h"

std::vector<std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsBase>> makeDrawingToolPrototypes()
{
    const QPoint origin(0, 0);
    std::vector<std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsBase>> prototypes;
    prototypes.push_back(std::make_unique<KxQuillonLua_Node>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine2>(origin));
    return prototypes;
}
