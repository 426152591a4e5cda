// A collected multi-analysis run as the rest of the library finds it after
// ZR6050EXT_FinishMultiAnalysisCapture: the table, the signal it shares,
// where each packet lies in the capture record and the side-band captures of
// a MASK_40M entry. Finish builds it from what the tester took; where a run
// comes from elsewhere (a capture laid down without a tester, as the engine's
// tests do) it is installed whole through AdoptCollectedRun, so the
// multi-analysis state stays written by its own subsystem alone.
#ifndef ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_RUN_H
#define ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_RUN_H

#include <memory>
#include <vector>

#include "multianalysis/multi_analysis_lookup.h"
#include "zrapi.h"

namespace zr6050ext {

// Side bands of a MASK_40M entry, taken after the centre capture: carriers
// (Hz) and captures, or 0 and null before the side-band procedure has run.
struct SideBandCaptures {
  double lowerHz = 0.0;
  double upperHz = 0.0;
  std::unique_ptr<zrapiCapture> lower;
  std::unique_ptr<zrapiCapture> upper;
};

struct CollectedMultiAnalysisRun {
  std::vector<MultiAnalysisEntry> table;  // in the order the entries were added
  MultiAnalysisSettings signal;
  // Packets the run collected (MultiAnalysisPacketCount).
  int packetCount = 0;
  // Where each collected packet starts (see PlaceMultiAnalysisPacket); a run
  // may hold fewer offsets than packetCount, as an older, shorter one does.
  std::vector<int> packetOffsets;
  SideBandCaptures sideBands;
};

// Replaces the table, the signal and the last run with `run`; nothing stays
// armed. The capture record itself is the tester's and is not touched.
void AdoptCollectedRun(CollectedMultiAnalysisRun run);

}  // namespace zr6050ext

#endif
