// The analysis engine: packets of the last capture, one analysis each on the
// instrument, every result filed, then the follow-up of the analysis type.
// Packets are analysed in place (packet_source.h); the timer of the library
// brackets every single analysis.
#include "analysis/analysis_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "analysis/mask_analysis.h"
#include "store/follow_up_names.h"
#include "store/measurement_retrieval.h"
#include "analysis/result_unpacker.h"
#include "store/measurement_store.h"
#include "packets/packet_source.h"
#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "frame/lifecycle.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "frame/timer_controls.h"
#include "spectrum/power_lts.h"
#include "spectrum/power_mask_verdict.h"
#include "spectrum/spectral_flatness.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {


// The data-rate index of the capture being analysed.
int CurrentDataRate() {
  return g_captureCnt > 0 ? CaptureDataRate()
                          : MultiAnalysisSignal().dataRate;
}

// Length of a closed library's text, which may fill its buffer unterminated.
std::size_t BoundedLength(const char* text, std::size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

// Fails with `text` followed by the number of packets analysed before the
// failing one. A text too long to leave room for the count is cut, so the
// count always arrives whole and the message stays terminated.
[[noreturn]] void RaiseAfterPackets(int code, std::string text, int analysed) {
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "\nNumber of analysis done %d\n", analysed);
  const std::size_t room = static_cast<std::size_t>(kMessageSize) - 1 - std::strlen(suffix);
  if (text.size() > room) text.resize(room);
  SetMessage("%s%s", text.c_str(), suffix);
  RaiseKeep(code);
}

std::vector<double> ZeroedArray(std::size_t count, const char* failure) {
  try {
    return std::vector<double>(count, 0.0);
  } catch (const std::bad_alloc&) {
    Raise(1, "%s", failure);
  }
}

// The power on the long training symbols of one packet, filed in the store:
// 0, or the code of the failure whose message is then in the context.
int PowerLtsOf(zrapiCapture& packet) {
  try {
    AnalyzePowerLts(&packet);
    return 0;
  } catch (const Failure& failure) {
    return failure.code;
  } catch (const std::bad_alloc&) {
    SetMessage("Error: Out of memory\n");
    return 1;
  }
}

// Analyses one packet (and its power on the long training symbols where the
// type asks for it); on failure leaves with the code and the message.
void AnalysePacket(zrapiHndl& hndl, zrapiCapture& packet, int type, int analysed) {
  StartAnalysisTimer(type);
  int result = 0;
  bool ltsFailed = false;
  if (type != ANALYSIS_POWER_LTS) result = hndl.Analyze(&packet);
  // A failed power analysis ends the run as itself: the power on the long
  // training symbols is not measured on a packet the instrument refused.
  if (result == 0 && (type == ANALYSIS_POWER || type == ANALYSIS_POWER_LTS) &&
      IsOfdmFamily(FamilyOfRate(CurrentDataRate()))) {
    result = PowerLtsOf(packet);
    ltsFailed = result != 0;
  }
  StopAnalysisTimer(type);
  if (result == 0) return;
  if (ltsFailed) {
    RaiseAfterPackets(result, LastErrorMessage(), analysed);
  }
  RaiseAfterPackets(OffsetCode(result, kInstrumentCodeOffset),
                    std::string(hndl.errorText, BoundedLength(hndl.errorText, kMessageSize - 1)),
                    analysed);
}

// ---- spectral-flatness verdict ----

bool AsksForFlatness(int type) {
  return type == ANALYSIS_11AG || type == ANALYSIS_11N || (type >= ANALYSIS_SPECTRAL_11AG &&
                                                           type <= ANALYSIS_SPECTRAL_11N_AUTO);
}

void SpectralFlatnessVerdict(int type) {
  int carrierNo[4] = {};
  double margin[4] = {};
  double value[4] = {};
  double averageCenterPower = 0.0;
  double averagePower = 0.0;
  double loLeakageDbr = 0.0;
  ZR6050EXT_FLAG pass = 0;
  const FlatnessOutputs out{carrierNo,           4,             margin,        4,    value, 4,
                            &averageCenterPower, &averagePower, &loLeakageDbr, &pass};
  // Whatever stops the evaluation, the analysis reports it as code 17 with
  // the flatness text.
  try {
    if (type == ANALYSIS_11AG || type == ANALYSIS_SPECTRAL_11AG) {
      EvaluateFlatness11ag(out, -1);
    } else {
      // 0: the bandwidth the result reports, 1: 20 MHz, 2: 40 MHz.
      const int wifiMode = type == ANALYSIS_SPECTRAL_11N_20M   ? 1
                           : type == ANALYSIS_SPECTRAL_11N_40M ? 2
                                                               : 0;
      EvaluateFlatness11n(wifiMode, out, 0, -1);
    }
  } catch (...) {
    RaiseText(17, FlatnessText());
  }

  namespace fu = follow_up;
  for (const auto& n : fu::kFlatnessSubcarriers) RemoveMeasurement(StoreMap::Int, n.name);
  for (const auto& n : fu::kFlatnessValues) RemoveMeasurement(StoreMap::Real, n.name);
  for (const auto& n : {fu::kLoLeakage, fu::kAverageCenterPower, fu::kAveragePower}) {
    RemoveMeasurement(StoreMap::Real, n.name);
  }
  RemoveMeasurement(StoreMap::Int, fu::kFlatnessPass.name);

  for (int k = 0; k < 4; ++k) FileInt(fu::kFlatnessSubcarriers[k].name, carrierNo[k]);
  for (int k = 0; k < 4; ++k) FileScalar(fu::kFlatnessValues[k].name, value[k]);
  FileScalar(fu::kLoLeakage.name, loLeakageDbr);
  FileScalar(fu::kAverageCenterPower.name, averageCenterPower);
  FileScalar(fu::kAveragePower.name, averagePower);
  FileInt(fu::kFlatnessPass.name, pass != 0 ? 1 : 0);
}

// ---- mask verdict ----


struct MaskSettings {
  int maskType;
  double obwFraction;
};

// The mask members of whichever mask class the analysis is; the capture,
// not the class, decides the centre frequency (see the public header).
MaskSettings MaskSettingsOf(const zrapiAnalysis* analysis) {
  if (const auto* ht40 = dynamic_cast<const zrapiAnalysisHT40Mask*>(analysis)) {
    return {ht40->maskType, ht40->obwFraction};
  }
  if (const auto* fft = dynamic_cast<const zrapiAnalysisFFTMask*>(analysis)) {
    return {fft->maskType, fft->obwFraction};
  }
  Raise(1, "Error: analysis object is not a mask analysis\n");
}

// Replaces the per-packet spectra by one: the frequency axis of packet 0 and
// the power averaged over the packets, then verifies it against the mask.
void AverageAndVerifyMask(const zrapiAnalysis* analysis, const zrapiCapture& packet, const zrapiHndl& hndl) {
  const int n = MeasurementElementCount("y", 0);
  std::vector<double> y = ZeroedArray(static_cast<std::size_t>(n),
                                      "Error: Fail to create an array for power average\n");
  Propagate(AverageVectorMeasurement("y", y.data(), n));

  const VectorSets* xSets = FiledRealSets("x");
  if (xSets == nullptr || xSets->empty()) Raise(11, "Cannot find the element 'x' in the result\n");
  std::vector<double> x = xSets->front();

  ClearMeasurementStores(ANALYSIS_FFT);
  FileRealVector("x", zrapiMeasurement(x.data(), nullptr, static_cast<int>(x.size())), false);
  FileRealVector("y", zrapiMeasurement(y.data(), nullptr, n), false);

  const MaskSettings mask = MaskSettingsOf(analysis);
  const double centerFreqHz =
      packet.GetCaptureType() == 1 ? packet.freqCenterHz : hndl.receiverSettings.rfFreqHz;
  for (const auto& n : follow_up::kMaskResults) RemoveMeasurement(StoreMap::Real, n.name);

  (void)centerFreqHz;  // the spectrum's axis is already relative to the carrier
  double violationPercent = 0.0;
  double obwMHz = 0.0;
  double obwStartMHz = 0.0;
  double obwStopMHz = 0.0;
  ZR6050EXT_FLAG maskPass = 0;
  VerifyStoredSpectrum("x", "y", mask.maskType, mask.obwFraction, 0,
                       {&violationPercent, &obwMHz, &maskPass, &obwStartMHz, &obwStopMHz});
  const double values[4] = {violationPercent, obwMHz, obwStartMHz, obwStopMHz};
  for (int k = 0; k < 4; ++k) FileScalar(follow_up::kMaskResults[k].name, values[k]);
}

// ---- data-rate consistency ----

// Reads the data rate of result set i as a double; false when it is missing.
bool ReadRate(const char* name, bool asInt, int i, double& rate) {
  try {
    if (asInt) {
      rate = IntMeasurement(name, i);
    } else {
      rate = RealMeasurement(name, i).front();
    }
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace

int CheckDataRateConsistency(int type) {
  return RunExport([&] {
    if (g_captureCnt <= 0) return;
    const char* family = nullptr;
    const char* name = nullptr;
    bool asInt = false;
    if (type == ANALYSIS_11AG || type == ANALYSIS_SPECTRAL_11AG) {
      family = "11AG";
      name = "dataRate";
      asInt = true;
    } else if (type == ANALYSIS_11N ||
               (type >= ANALYSIS_SPECTRAL_11N_20M && type <= ANALYSIS_SPECTRAL_11N_AUTO)) {
      family = "11N";
      name = "rateInfo_dataRateMbps";
    } else if (type == ANALYSIS_11B) {
      family = "11B";
      name = "bitRate";
    } else {
      return;
    }
    double first = 0.0;
    for (int i = 0; i < g_captureCnt; ++i) {
      double rate = 0.0;
      if (!ReadRate(name, asInt, i, rate)) {
        Raise(19, "Error: %s analysis => data rate is not found in data set %d\n", family, i);
      }
      if (i == 0) first = rate;
      if (rate == first) continue;
      if (asInt) {
        Raise(19,
              "Error: %s analysis => data rate is not match in data set 0 (data rate %d) with data "
              "set %d (data rate %d)\n",
              family, static_cast<int>(first), i, static_cast<int>(rate));
      }
      Raise(19,
            "Error: %s analysis => data rate is not match in data set 0 (data rate %f) with data "
            "set %d (data rate %f)\n",
            family, first, i, rate);
    }
  });
}

int RunAnalysisEngine(zrapiAnalysis* analysis, int type) {
  return RunExport([&] {
    RequireInitialised();
    if (g_captureCnt > 0) ClearMeasurementStores(0);
    if (g_captureCnt <= 0 && MultiAnalysisPacketCount() <= 0) {
      Raise(9, "Error: Invalid data capture. Capture count is 0\n");
    }
    RequireCaptureRecord();
    zrapiHndl& hndl = *BoundHandlePointer();
    if (hndl.capturedData == nullptr || hndl.capturedData->numSamples < 1) {
      Raise(9, "Error: Invalid data capture. Capture data length is 0\n");
    }
    if (analysis == nullptr && type != ANALYSIS_POWER_LTS) {
      Raise(12, "Error: analysis object is NULL\n");
    }
    hndl.currentAnalysis = type == ANALYSIS_POWER_LTS ? nullptr : analysis;

    PacketSource source(*hndl.capturedData, type);
    zrapiCapture& packet = source.Packet();
    for (int i = 0; i < source.Count(); ++i) {
      source.PointAt(i);
      AnalysePacket(hndl, packet, type, i);
      if (type != ANALYSIS_POWER_LTS) {
        Propagate(UnpackResult(type, hndl.currentResult, packet.GetCaptureType()));
      }
    }

    Propagate(CheckDataRateConsistency(type));
    if (AsksForFlatness(type)) SpectralFlatnessVerdict(type);
    if (type == ANALYSIS_MASK) AverageAndVerifyMask(analysis, packet, hndl);
  });
}

}  // namespace zr6050ext
