/*
 * Holds the one process-wide MultiAnalysisState and returns a reference to that single instance.
 */
#include "multianalysis/multi_analysis_state.h"

namespace zr6050ext {
namespace {
MultiAnalysisState g_multiAnalysisContext;
}  // namespace

MultiAnalysisState& MultiAnalysisContext() { return g_multiAnalysisContext; }

}  // namespace zr6050ext
