/*
 * Builds the set of figures that DrawingToolMachine copies from: its constructor binds each one to
 * itself and files it under its type(), and createElement later calls create on the one that is
 * armed. Since lookup goes by type, the order here does not decide which tool is found; it decides
 * the order in which numbers are drawn from the class counters.
 */
#include "drawtools/model/DrawingToolPrototypes.h"

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsCycleLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEllipse.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciArcs.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsFibonacciLines.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsGannLine.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsHilexs.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsLine2.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsRectangle.h"
#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines.h"
#include "drawtools/model/KxQuillonLua_Node.h"

std::vector<std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsBase>> makeDrawingToolPrototypes()
{
    // The position is a placeholder, as create gets the point of the press.
    const QPoint origin(0, 0);
    std::vector<std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsBase>> prototypes;
    // The node goes first, ahead of the figures that build nodes of their own as anchors; the
    // channel at the end, for one, makes three.
    prototypes.push_back(std::make_unique<KxQuillonLua_Node>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsLine2>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciArcs>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciLines>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsGannLine>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsSpeedResistanceLines>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsHilexs>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsFibonacciCycleLines>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsCycleLines>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsRectangle>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsEllipse>(origin));
    prototypes.push_back(std::make_unique<KxQuillonLua_AnalysisAlgorithmsEquidistantChannelLines>(origin));
    // They are returned without a pool. The caller has to set it before create is used, because a
    // figure passes its own pool on to the copy.
    return prototypes;
}
