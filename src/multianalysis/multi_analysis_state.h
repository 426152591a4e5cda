// State of the multi-analysis capture: the table, its settings and the
// results of the last run. Only the multi-analysis files include this header;
// its neighbours and the tests read it through multi_analysis_lookup.h.
#ifndef ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_STATE_H
#define ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_STATE_H

#include <memory>
#include <vector>

#include "multianalysis/multi_analysis_lookup.h"
#include "multianalysis/multi_analysis_run.h"
#include "zrapi.h"

namespace zr6050ext {

struct MultiAnalysisState {
  std::vector<MultiAnalysisEntry> table;  // in the order the entries were added
  MultiAnalysisSettings settings;
  int stepMode = 3;  // triggered packet capture, handed to every sequence step

  // Packets of the last run (the largest captureCount of its table); 0 when
  // there is none.
  int captureCount = 0;
  // Capture length in µs of every packet of the sequence armed by the last
  // successful Initiate; empty when nothing is armed. Finish describes the
  // record by this list, so the offsets always match what the tester took.
  std::vector<int> armedLengthsUs;
  // CaptureState::plainArmings when this sequence was armed.
  int armedAfterPlainArmings = 0;
  // Where the packets of the last collected run lie, one offset per packet:
  // packet i starts at captureOffsets[i] - 2 * i samples of the capture
  // record (the tester drops 2 samples per packet) and reaches up to the
  // start of packet i + 1 (the last one to the end of the record).
  std::vector<int> captureOffsets;

  // Side bands of a MASK_40M entry, taken by the side-band procedure.
  SideBandCaptures sideBands;
};

// The process-wide state of the multi-analysis capture: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
MultiAnalysisState& MultiAnalysisContext();

}  // namespace zr6050ext

#endif
