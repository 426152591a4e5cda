// The analysis exports: each builds its analysis object from its arguments,
// runs the engine with its analysis type and deselects the analysis again.
#include <memory>

#include "analysis/analysis_engine.h"
#include "analysis/mask_analysis.h"
#include "spectrum/power_mask_verdict.h"
#include "store/measurement_retrieval.h"
#include "frame/call_frame.h"
#include "frame/lifecycle.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// The handle must not keep pointing at an analysis object that is about to
// be destroyed, whatever way the export leaves.
class AnalysisSelection {
 public:
  AnalysisSelection() = default;
  AnalysisSelection(const AnalysisSelection&) = delete;
  AnalysisSelection& operator=(const AnalysisSelection&) = delete;
  ~AnalysisSelection() {
    if (zrapiHndl* hndl = BoundHandlePointer()) hndl->currentAnalysis = nullptr;
  }
};

// Runs the engine with a fresh analysis object of class A set up by `set`.
template <class A, class Setup>
void RunAnalysis(int type, Setup&& set) {
  RequireInitialised();
  AnalysisSelection selection;
  auto analysis = std::make_unique<A>();
  set(*analysis);
  Propagate(RunAnalysisEngine(analysis.get(), type));
}

template <class A>
void RunDefaultAnalysis(int type) {
  RunAnalysis<A>(type, [](A&) {});
}

struct SpectralMode {
  int type;
  const char* estimate;  // the channel estimate the flatness judges
};

// Modes 0 to 3 of ZR6050EXT_AnalyzeSpectralMeasurement.
const SpectralMode kSpectralModes[4] = {{ANALYSIS_SPECTRAL_11AG, "hhEst"},
                                        {ANALYSIS_SPECTRAL_11N_20M, "channelEst"},
                                        {ANALYSIS_SPECTRAL_11N_40M, "channelEst"},
                                        {ANALYSIS_SPECTRAL_11N_AUTO, "channelEst"}};

bool IsSpectralMode(int mode) { return mode >= 0 && mode <= 3; }

// True when the flatness results of the current captures are filed already.
// A failed query leaves its code and message (they become the export's
// result for a mode that cannot run).
bool FlatnessAlreadyFiled(int spectralMode) {
  if (g_captureCnt > 0) {
    try {
      IntMeasurement("SUBCARRIER_LO_A_VSA1", 0);
      return true;
    } catch (const Failure&) {
      return false;
    }
  }
  if (MultiAnalysisPacketCount() <= 0 || !IsSpectralMode(spectralMode)) return false;
  const SpectralMode& mode = kSpectralModes[spectralMode];
  int packets = 0;
  int lengthUs = 0;
  Propagate(GetAnalysisCountAndLength(mode.type, &packets, &lengthUs));
  try {
    return ResultSetCount(mode.estimate) >= packets;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace
}  // namespace zr6050ext

using namespace zr6050ext;

extern "C" ZR6050EXT_API int ZR6050EXT_Analyze80211ag(int p1, int p2, int p3, int p4, int p5) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisOFDM>(ANALYSIS_11AG, [&](zrapiAnalysisOFDM& a) {
      a.phaseTracking = p1;
      a.channelEstimate = p2;
      a.symbolTimingCorrection = p3;
      a.frequencySync = p4;
      a.amplitudeTracking = p5;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_Analyze80211b(int p1, int p2, int p3) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysis11b>(ANALYSIS_11B, [&](zrapiAnalysis11b& a) {
      a.equalizerTaps = p1;
      a.dcRemoval = p2;
      a.referenceFilter = p3;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_Analyze80211nSISO(int p1, int p2, int p3, int p4, int p5,
                                                         int p6) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisMimo>(ANALYSIS_11N, [&](zrapiAnalysisMimo& a) {
      a.phaseTracking = p1;
      a.symbolTimingCorrection = p2;
      a.amplitudeTracking = p3;
      a.channelEstimate = p4;
      a.frequencyCorrection = p5;
      a.referenceStream = 0;
      a.packetFormat = p6;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_Analyze80211nComposite(int p1, int p2, int p3, int p4,
                                                              int p5, int p6) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisMimo>(ANALYSIS_11N, [&](zrapiAnalysisMimo& a) {
      a.type = "composite";
      a.phaseTracking = p1;
      a.symbolTimingCorrection = p2;
      a.amplitudeTracking = p3;
      a.channelEstimate = 0;
      a.frequencyCorrection = p4;
      a.referenceStream = p5;
      a.packetFormat = p6;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzeFFT(double d1, double d2, int n) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisFFT>(ANALYSIS_FFT, [&](zrapiAnalysisFFT& a) {
      a.resBwHz = d1;
      a.videoBwHz = d2;
      a.windowType = n;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzeMaskMeasurement(int maskType, double obwFraction) {
  return RunExport([&] {
    RequireObwFraction(obwFraction);
    auto set = [&](auto& a) {
      a.maskType = maskType;
      a.obwFraction = obwFraction;
    };
    if (maskType == MASK_11N_40M || maskType == MASK_USER_40M) {
      RunAnalysis<zrapiAnalysisHT40Mask>(ANALYSIS_MASK, set);
    } else {
      RunAnalysis<zrapiAnalysisFFTMask>(ANALYSIS_MASK, set);
    }
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzePower(void) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisPower>(ANALYSIS_POWER, [](zrapiAnalysisPower& a) {
      a.minGapSec = 3.2e-6;
      a.thresholdDb = 15.0;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzePowerLts(void) {
  return RunExport([&] {
    RequireInitialised();
    AnalysisSelection selection;
    Propagate(RunAnalysisEngine(nullptr, ANALYSIS_POWER_LTS));
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzePowerRamp80211b(void) {
  return RunExport([&] {
    RequireInitialised();
    AnalysisSelection selection;
    auto analysis = std::make_unique<zrapiAnalysisPowerRamp>(false);
    Propagate(RunAnalysisEngine(analysis.get(), ANALYSIS_POWER_RAMP_11B));
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzeBluetooth(double d1, int n) {
  return RunExport([&] {
    RunAnalysis<zrapiAnalysisBluetooth>(ANALYSIS_BLUETOOTH, [&](zrapiAnalysisBluetooth& a) {
      a.dataRateMbps = d1;
      a.acpRange = n;
    });
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AnalyzeSpectralMeasurement(int spectralMode) {
  return RunExport([&] {
    RequireInitialised();
    if (FlatnessAlreadyFiled(spectralMode)) {
      ClearError();
      return;
    }
    if (!IsSpectralMode(spectralMode)) return;
    const int type = kSpectralModes[spectralMode].type;
    if (type == ANALYSIS_SPECTRAL_11AG) {
      RunDefaultAnalysis<zrapiAnalysisOFDM>(type);
    } else {
      RunDefaultAnalysis<zrapiAnalysisMimo>(type);
    }
  });
}
