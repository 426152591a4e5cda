#include "frame/averaging_kinds.h"

#include "frame/frame_state.h"

namespace zr6050ext {
namespace {

struct AveragingEntry {
  const char* name;
  AveragingKind kind;
};

// EVM is an amplitude ratio in dB; every other entry is a power in dB or dBm,
// whether it comes from the OFDM, 802.11b, FFT, power or power-on-LTS results.
constexpr AveragingEntry kAveragingTable[] = {
    {"evmAll", kAmplitudeDb},
    {"rmsPowerNoGap", kPowerDb},
    {"rmsPower", kPowerDb},
    {"pkPower", kPowerDb},
    {"rmsMaxAvgPower", kPowerDb},
    {"y", kPowerDb},
    {"P_av_each_burst", kPowerDb},
    {"P_pk_each_burst", kPowerDb},
    {"P_av_all", kPowerDb},
    {"P_peak_all", kPowerDb},
    {"P_av_no_gap_all", kPowerDb},
    {"P_av_all_dBm", kPowerDb},
    {"P_peak_all_dBm", kPowerDb},
    {"P_av_no_gap_all_dBm", kPowerDb},
    {"POWER_LTS_RMS_DBM", kPowerDb},
};

}  // namespace

void EnterAveragingKinds() {
  auto& table = FrameContext().averagingKinds;
  for (const AveragingEntry& entry : kAveragingTable) table[entry.name] = entry.kind;
}

AveragingKind AveragingKindOf(std::string_view measurementName) {
  const auto& table = FrameContext().averagingKinds;
  const auto it = table.find(measurementName);
  if (it == table.end()) return kArithmetic;
  return static_cast<AveragingKind>(it->second);
}

const AveragingKindTable& AveragingKinds() { return FrameContext().averagingKinds; }

}  // namespace zr6050ext
