// State of the multi-analysis capture: the table, its settings and the
// results of the last run.
#ifndef ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_STATE_H
#define ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_STATE_H

namespace zr6050ext {

struct MultiAnalysisState {
  int captureCount = 0;  // packets of the last run; 0 when none
};

}  // namespace zr6050ext

#endif
