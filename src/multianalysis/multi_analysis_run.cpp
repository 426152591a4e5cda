// The multi-analysis run: the table becomes one capture sequence on the
// tester, longest packets first, so that every entry finds its packets at
// the start of the sequence, each at least as long as it needs.
#include <algorithm>
#include <utility>
#include <vector>

#include "ZRapiExt.h"
#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "multianalysis/multi_analysis_run.h"
#include "multianalysis/multi_analysis_state.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

MultiAnalysisState& State() { return MultiAnalysisContext(); }

void RequireTable() {
  if (State().table.empty()) Raise(12, "Error: No item have been created for analysis and capture\n");
}

// Longest capture time first; equal times keep their table order.
std::vector<MultiAnalysisEntry> OrderedEntries() {
  // Works on a copy, so the table keeps the order in which the entries were added.
  std::vector<MultiAnalysisEntry> ordered = State().table;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const MultiAnalysisEntry& a, const MultiAnalysisEntry& b) {
                     return a.captureTime > b.captureTime;
                   });
  return ordered;
}

struct SequenceSteps {
  std::vector<double> refLevelDbm;
  std::vector<int> lengthUs;
  std::vector<int> mode;
  std::vector<int> skipCount;
  std::vector<int> packetCount;
};

// Each entry adds only the packets that the longer entries before it have
// not already captured.
SequenceSteps BuildSteps(const std::vector<MultiAnalysisEntry>& ordered) {
  const MultiAnalysisState& state = State();
  const double refLevelDbm = state.settings.rmsPowerLevel + PeakToAverageDb(state.settings.dataRate);
  SequenceSteps steps;
  int running = 0;
  for (const auto& entry : ordered) {
    if (entry.captureCount <= running) continue;
    steps.refLevelDbm.push_back(refLevelDbm);
    steps.lengthUs.push_back(entry.captureTime + kCaptureMarginUs);
    steps.mode.push_back(state.stepMode);
    steps.skipCount.push_back(state.settings.skipPktCnt);
    steps.packetCount.push_back(entry.captureCount - running);
    running = entry.captureCount;
  }
  return steps;
}

void InitiateRun() {
  RequireInitialised();
  MultiAnalysisState& state = State();
  // The run counters are reset before any check, so a failed Initiate leaves no armed run for a
  // later Finish to use.
  g_captureCnt = 0;
  state.captureCount = 0;
  state.armedLengthsUs.clear();
  // The tester is armed anew: an HT40 capture armed before is given up.
  GiveUpPendingHt40Capture();
  RequireTable();
  RequireValidDataRate(state.settings.dataRate);
  const SequenceSteps steps = BuildSteps(OrderedEntries());
  // Can only be empty when every entry has a captureCount of 0 or less.
  if (steps.packetCount.empty()) {
    Raise(12,
          "Error: Empty table. Need to add multi analysis capture entry first by calling "
          "ZR6050EXT_AddMultiAnalysisCapture()\n");
  }
  const int stepCount = static_cast<int>(steps.packetCount.size());
  // The sequence build takes the frequency as an int, so any fraction of a MHz is dropped.
  const int freqMHz = static_cast<int>(state.settings.freqMHz);
  if (int rc = ZREXT_MpsTxSequenceBuild(steps.refLevelDbm.data(), steps.lengthUs.data(),
                                        steps.mode.data(), steps.skipCount.data(),
                                        steps.packetCount.data(), stepCount, state.settings.rfPort,
                                        state.settings.triggerLevel, freqMHz)) {
    Raise(OffsetCode(rc, kExtensionCodeOffset), "Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in sequence build\n");
  }
  if (int rc = ZREXT_MpsInitiateCapture()) {
    Raise(OffsetCode(rc, kExtensionCodeOffset),
          "[ZRapiExt] Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in intialing the "
          "capture\nlastErr: %s\n",
          ExtensionLastError());
  }
  // The armed lengths are recorded only after both extension calls succeed. They hold one entry
  // per packet. Example: steps of 2 x 203 and 3 x 103 give [203, 203, 103, 103, 103].
  for (int s = 0; s < stepCount; ++s) {
    state.armedLengthsUs.insert(state.armedLengthsUs.end(),
                                static_cast<std::size_t>(steps.packetCount[s]), steps.lengthUs[s]);
  }
  state.captureCount = static_cast<int>(state.armedLengthsUs.size());
  // Storing the plain-capture arming count lets RecordPacketPositions detect a plain capture armed
  // between Initiate and Finish.
  state.armedAfterPlainArmings = PlainCaptureArmings();
}

// Where each packet of the collected sequence starts, in samples, counted at
// the nominal 80 samples per µs of capture length; one offset per packet.
void RecordPacketPositions() {
  MultiAnalysisState& state = State();
  // The armed lengths are consumed, so a second Finish without a new Initiate records no packets.
  std::vector<int> lengthsUs = std::move(state.armedLengthsUs);
  state.armedLengthsUs.clear();
  // A plain capture armed since has replaced this run's sequence.
  if (PlainCaptureArmings() != state.armedAfterPlainArmings) lengthsUs.clear();
  state.captureCount = static_cast<int>(lengthsUs.size());
  state.captureOffsets.clear();
  int offset = 0;
  // Offsets are running sums of length x 80. Example: [203, 203, 103, 103, 103] gives offsets 0,
  // 16240, 32480, 40720, 48960.
  for (int lengthUs : lengthsUs) {
    state.captureOffsets.push_back(offset);
    offset += lengthUs * kSamplesPerUs;
  }
}

void TakeSideBands() {
  MultiAnalysisState& state = State();
  zrapiHndl& hndl = BoundHandle();
  if (hndl.capturedData == nullptr) {
    Raise(9, "Error: _ZR6050EXT_FinishMultiAnalysisCapture() => No data found\n");
  }
  const MultiAnalysisEntry* entry = FirstEntryOfType(MASK_40M);
  if (entry == nullptr) {
    Raise(12,
          "Error: _ZR6050EXT_FinishMultiAnalysisCapture() => capture count or capture length "
          "specified is not found for MASK_40M\n");
  }
  const MultiAnalysisEntry mask = *entry;
  RequireValidDataRate(state.settings.dataRate);
  // Both carriers are zeroed before the query, so a failed query leaves 0 rather than the carriers
  // of an earlier run.
  state.sideBands.lowerHz = 0.0;
  state.sideBands.upperHz = 0.0;
  if (int rc = HT40GetSideBandFrequency(&hndl, state.settings.freqMHz * 1e6, &state.sideBands.lowerHz,
                                        &state.sideBands.upperHz)) {
    RaiseText(OffsetCode(rc, kInstrumentCodeOffset), hndl.errorText);
  }
  const double triggerLevel =
      SideBandTriggerLevel(hndl, mask.captureCount, state.settings.triggerLevel);
  // The centre capture's record is saved because each side-band capture below refills the handle's
  // captured data.
  const zrapiCapture centre = *hndl.capturedData;
  const double bandHz[2] = {state.sideBands.lowerHz, state.sideBands.upperHz};
  for (int side = 0; side < 2; ++side) {
    // Each side band is captured as a plain sequence of the mask entry's packets at its own
    // carrier, given in MHz, with the trigger level derived for the side bands.
    const CaptureArguments band{state.settings.dataRate, bandHz[side] / 1e6,
                                state.settings.rmsPowerLevel, mask.captureTime,
                                state.settings.skipPktCnt, mask.captureCount,
                                state.settings.rfPort, triggerLevel};
    Propagate(SetUpCapture(band));
    Propagate(FinishSequenceCapture());
    if (hndl.capturedData == nullptr) {
      Raise(9, "Error: _ZR6050EXT_FinishMultiAnalysisCapture() => No data found\n");
    }
    std::unique_ptr<zrapiCapture>& slot = side == 0 ? state.sideBands.lower : state.sideBands.upper;
    // A slot is allocated only the first time and then reused by later runs.
    if (!slot) slot = std::make_unique<zrapiCapture>();
    *slot = *hndl.capturedData;
  }
  *hndl.capturedData = centre;
}

void FinishRun() {
  RequireInitialised();
  MultiAnalysisState& state = State();
  // The order matters: packet positions must be recorded before TakeSideBands, because the
  // side-band captures re-arm the tester as plain captures.
  g_captureCnt = 0;
  RequireTable();
  if (int rc = ZREXT_MpsFinishCapture()) {
    Raise(OffsetCode(rc, kExtensionCodeOffset),
          "Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in finishing the capture\n");
  }
  NoteCaptureRecordFilled();
  // When no data was captured, the packet count is zeroed before raising, so lookups do not report
  // packets that were never captured.
  if (BoundHandle().capturedData == nullptr) {
    state.captureCount = 0;
    Raise(9,
          "Error: ZR6050EXT_FinishMultiAnalysisCapture() fails to do capture - no data has been "
          "captured\n");
  }
  RecordPacketPositions();
  if (ContainsAnalysisType(MASK_40M)) TakeSideBands();
}

}  // namespace

void AdoptCollectedRun(CollectedMultiAnalysisRun run) {
  MultiAnalysisState& state = State();
  state.table = std::move(run.table);
  state.settings = run.signal;
  // Clearing the armed lengths means a Finish called after an adopted run does not lay out a
  // sequence that was never armed.
  state.armedLengthsUs.clear();
  state.captureCount = run.packetCount;
  state.captureOffsets = std::move(run.packetOffsets);
  state.sideBands = std::move(run.sideBands);
}

}  // namespace zr6050ext

// Each export runs its work inside RunExport, which turns what it raises into the returned code.
extern "C" ZR6050EXT_API int ZR6050EXT_InitiateMultiAnalysisCapture(void) {
  return zr6050ext::RunExport([] { zr6050ext::InitiateRun(); });
}

extern "C" ZR6050EXT_API int ZR6050EXT_FinishMultiAnalysisCapture(void) {
  return zr6050ext::RunExport([] { zr6050ext::FinishRun(); });
}

// Runs only the side-band step against the capture already in the handle, without finishing the
// multi-analysis sequence.
extern "C" ZR6050EXT_API int _ZR6050EXT_FinishMultiAnalysisCapture(void) {
  return zr6050ext::RunExport([] {
    zr6050ext::RequireInitialised();
    zr6050ext::TakeSideBands();
  });
}
