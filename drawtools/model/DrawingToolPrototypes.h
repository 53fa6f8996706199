#pragma once

#include "drawtools/model/KxQuillonLua_AnalysisAlgorithmsBase.h"

#include <memory>
#include <vector>

// One prototype per tool type, each made at (0, 0), in the order a pool makes
// them: the node, then types 0 to 11. Every prototype takes numbers from its
// class counters like any element, so the first figures a user draws are not
// numbered 0.
std::vector<std::unique_ptr<KxQuillonLua_AnalysisAlgorithmsBase>> makeDrawingToolPrototypes();
