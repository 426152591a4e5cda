// Receiver PER sweep of the virtual tester: ZREXT_MpsRxPer_PB and
// ZREXT_MpsGetRxPerResults_PB.
//
// Each step plays one loaded segment from its port, packetCount times at
// every level from the start toward the stop level by the step; the modelled
// DUT receiver answers the packets it receives with ACKs, which the tester
// counts when they arrive within the ACK time-out.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ZRapiExt.h"
#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "dut/receiver.h"
#include "instrument/extension_state.h"
#include "instrument/generator_state.h"

namespace emu {
namespace {

constexpr int kMaxSteps = 1024;
constexpr int kMaxLevels = 256;          // per sweep, as the results report them
constexpr int kMaxPacketsPerLevel = 1000000;
constexpr double kMinLevelDbm = -110.0;  // generator output range
constexpr double kMaxLevelDbm = 10.0;
constexpr double kDefaultAckTimeoutUs = 50.0;

struct LevelResult {
  double levelDbm = 0.0;
  DutReception reception;
};

struct SweepState {
  bool kept = false;  // the last sweep kept its results
  std::vector<LevelResult> levels;
};

SweepState& Sweep() {
  static SweepState state;
  return state;
}
void ResetSweep() { Sweep() = SweepState(); }
const bool kRegistered = RegisterReset(&ResetSweep);

bool LevelInRange(double levelDbm) { return levelDbm >= kMinLevelDbm && levelDbm <= kMaxLevelDbm; }

// The levels of one step, from start toward stop by |step|; a step of 0 (or
// start equal to stop) sends the start level only.
std::vector<double> StepLevels(double start, double stop, double step) {
  if (step == 0.0 || start == stop) return {start};
  const double size = std::fabs(step);
  const double direction = stop > start ? 1.0 : -1.0;
  // More than kMaxLevels levels are refused; counting one past is enough.
  const double spans = std::min(std::floor(std::fabs(stop - start) / size + 1e-9), static_cast<double>(kMaxLevels));
  const int count = static_cast<int>(spans) + 1;
  std::vector<double> levels;
  for (int k = 0; k < count; ++k) levels.push_back(start + direction * size * k);
  return levels;
}

int CheckStep(int s, const int* waveformIndex, const double* start, const double* stop, const double* step,
              const int* packetCount, const int* vsgPort) {
  if (FindSegment(waveformIndex[s]) == nullptr) {
    return ExtFail(ZREXT_ERR_GENERATOR, "ZREXT_MpsRxPer_PB: step %d: segment %d is not defined in %s", s,
                   waveformIndex[s], Generator().markerFile.c_str());
  }
  if (!LevelInRange(start[s]) || !LevelInRange(stop[s]) || !std::isfinite(step[s])) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                   "ZREXT_MpsRxPer_PB: step %d: levels %g to %g dBm by %g dB outside the generator range %g to %g dBm",
                   s, start[s], stop[s], step[s], kMinLevelDbm, kMaxLevelDbm);
  }
  if (packetCount[s] < 1 || packetCount[s] > kMaxPacketsPerLevel) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsRxPer_PB: step %d: packet count %d outside 1 to %d", s,
                   packetCount[s], kMaxPacketsPerLevel);
  }
  if (vsgPort[s] != 2 && vsgPort[s] != 3) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsRxPer_PB: step %d: generator port %d is not an RF port (2 or 3)",
                   s, vsgPort[s]);
  }
  return 0;
}

}  // namespace
}  // namespace emu

extern "C" {

int ZREXT_MpsRxPer_PB(const int* waveformIndex, const double* startLevelDbm, const double* stopLevelDbm,
                      const double* stepDb, const int* packetCount, const int* vsgPort, int stepCount,
                      double perSetting, int mode, int resultsMode) {
  return emu::ExtGuard("ZREXT_MpsRxPer_PB", [&]() -> int {
    const int journalled = std::clamp(stepCount, 0, emu::kMaxSteps);
    if (int rc = emu::ExtEnter("ZREXT_MpsRxPer_PB", emu::JournalArgs()
                                                        .AddArray("waveformIndex", waveformIndex, journalled)
                                                        .AddArray("startLevelDbm", startLevelDbm, journalled)
                                                        .AddArray("stopLevelDbm", stopLevelDbm, journalled)
                                                        .AddArray("stepDb", stepDb, journalled)
                                                        .AddArray("packetCount", packetCount, journalled)
                                                        .AddArray("vsgPort", vsgPort, journalled)
                                                        .Add("stepCount", stepCount)
                                                        .Add("perSetting", perSetting)
                                                        .Add("mode", mode)
                                                        .Add("resultsMode", resultsMode))) {
      return rc;
    }
    if (waveformIndex == nullptr || startLevelDbm == nullptr || stopLevelDbm == nullptr || stepDb == nullptr ||
        packetCount == nullptr || vsgPort == nullptr) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsRxPer_PB: a step array is null");
    }
    if (stepCount < 1 || stepCount > emu::kMaxSteps) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsRxPer_PB: step count %d outside 1 to %d", stepCount,
                          emu::kMaxSteps);
    }
    if (!std::isfinite(perSetting) || perSetting < 0.0 || (mode != 0 && mode != 1) ||
        (resultsMode != 0 && resultsMode != 1)) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_MpsRxPer_PB: ACK time-out %g us, mode %d or results mode %d not valid", perSetting,
                          mode, resultsMode);
    }
    if (!emu::Generator().loaded) {
      return emu::ExtFail(ZREXT_ERR_GENERATOR, "ZREXT_MpsRxPer_PB: no multi-segment waveform is loaded");
    }
    int levelCount = 0;
    for (int s = 0; s < stepCount; ++s) {
      if (int rc = emu::CheckStep(s, waveformIndex, startLevelDbm, stopLevelDbm, stepDb, packetCount, vsgPort)) {
        return rc;
      }
      levelCount += static_cast<int>(emu::StepLevels(startLevelDbm[s], stopLevelDbm[s], stepDb[s]).size());
      if (levelCount > emu::kMaxLevels) {
        return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsRxPer_PB: the sweep has more than %d power levels",
                            emu::kMaxLevels);
      }
    }

    // The sweep takes the generator over: a segment that was playing stops.
    emu::GeneratorState& generator = emu::Generator();
    generator.playing = false;
    generator.playingSegment = -1;
    const double ackTimeoutUs = perSetting > 0.0 ? perSetting : emu::kDefaultAckTimeoutUs;
    const double carrierHz = emu::AppliedGeneratorSettings().rfFreqHz;
    emu::SweepState result;
    for (int s = 0; s < stepCount; ++s) {
      const emu::LoadedSegment& segment = *emu::FindSegment(waveformIndex[s]);
      for (double level : emu::StepLevels(startLevelDbm[s], stopLevelDbm[s], stepDb[s])) {
        const emu::DutIncoming incoming{vsgPort[s], carrierHz, level, segment.activePowerMw <= 0.0};
        result.levels.push_back({level, emu::DutReceivePackets(incoming, packetCount[s], ackTimeoutUs, mode == 1)});
      }
    }
    result.kept = resultsMode == 0;
    if (!result.kept) result.levels.clear();
    emu::Sweep() = std::move(result);
    return 0;
  });
}

int ZREXT_MpsGetRxPerResults_PB(int reserved, ZREXT_PerLevelRecord* levels, int* packetsSent, int* acksReceived,
                                double* ackRespMaxUs, double* ackRespMinUs, double* perPercent, int* count) {
  return emu::ExtGuard("ZREXT_MpsGetRxPerResults_PB", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_MpsGetRxPerResults_PB",
                               emu::JournalArgs().Add("reserved", reserved).Add("count", count ? *count : -1))) {
      return rc;
    }
    if (levels == nullptr || packetsSent == nullptr || acksReceived == nullptr || ackRespMaxUs == nullptr ||
        ackRespMinUs == nullptr || perPercent == nullptr || count == nullptr || *count < 0) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsGetRxPerResults_PB: a result array or the count is null");
    }
    const emu::SweepState& sweep = emu::Sweep();
    if (!sweep.kept) {
      return emu::ExtFail(ZREXT_ERR_SEQUENCE, "ZREXT_MpsGetRxPerResults_PB: no PER sweep has kept results");
    }
    const int measured = static_cast<int>(sweep.levels.size());
    const int written = std::min(*count, measured);
    for (int k = 0; k < written; ++k) {
      const emu::LevelResult& r = sweep.levels[static_cast<std::size_t>(k)];
      levels[k] = ZREXT_PerLevelRecord{r.levelDbm, r.reception.sent, r.reception.acked, {0.0, 0.0}};
      packetsSent[k] = r.reception.sent;
      acksReceived[k] = r.reception.acked;
      ackRespMaxUs[k] = r.reception.ackMaxUs;
      ackRespMinUs[k] = r.reception.ackMinUs;
      perPercent[k] = 100.0 * (r.reception.sent - r.reception.acked) / r.reception.sent;
    }
    *count = measured;
    return 0;
  });
}

}  // extern "C"
