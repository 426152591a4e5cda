// The handle's Analyze: a scripted answer when one is queued, otherwise the
// analysis of the selected kind on the capture's samples. Every run puts a
// new result (or none) in currentResult: a failed analysis leaves no result,
// so a stale one can never be taken for the packet that failed.
#include "instrument/analysis_dispatch.h"

#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "control/script_queue.h"
#include "dsp/analysis_failure.h"
#include "dsp/ht40_stitch.h"
#include "dsp/power_analysis.h"
#include "dsp/power_units.h"
#include "dsp/spectrum_analysis.h"
#include "instrument/bluetooth_result.h"
#include "instrument/dsss_result.h"
#include "instrument/instrument_state.h"
#include "instrument/ofdm_result.h"
#include "instrument/overrange.h"

namespace emu {
namespace {

// Codes of Analyze (the extension library reports them plus 1000).
constexpr int kNoAnalysis = 2;
constexpr int kNoSamples = 9;
constexpr int kBadSetting = 12;
constexpr int kNotAvailable = 30;
constexpr int kNoMemory = 7;        // as HT40ConcatenateData
constexpr int kAnalysisFault = 31;  // an analyser failed in a way it did not foresee

void ReplaceResult(zrapiHndl& hndl, zrapiResult* result) {
  delete hndl.currentResult;
  hndl.currentResult = result;
}

int Fail(zrapiHndl& hndl, int code, const std::string& text) {
  ReplaceResult(hndl, nullptr);
  return HandleFail(hndl, code, "%s", text.c_str());
}

void AssignAll(zrapiMeasurement& target, const std::vector<dsp::Burst>& bursts,
               double (*value)(const dsp::Burst&)) {
  std::vector<double> values;
  values.reserve(bursts.size());
  for (const dsp::Burst& burst : bursts) values.push_back(value(burst));
  target.Assign(values);
}

std::unique_ptr<zrapiResultPower> PowerResult(const zrapiCapture& capture,
                                              const zrapiAnalysisPower& analysis) {
  const double fs = capture.sampleRate;
  const dsp::PowerMeasurement m = dsp::MeasurePower(capture.realSamples, capture.imagSamples,
                                                    capture.numSamples, fs, analysis.minGapSec,
                                                    analysis.thresholdDb);
  auto result = std::make_unique<zrapiResultPower>();
  const auto& bursts = m.bursts;
  result->valid = bursts.empty() ? 0 : 1;
  if (CaptureClipped(capture)) {
    result->msg = result->Text(bursts.empty() ? std::string("No burst found; ") + kOverrangeText : kOverrangeText);
  } else if (bursts.empty()) {
    result->msg = result->Text("No burst found");
  }
  // Locations in samples of the capture; the stop location is the first
  // sample after the burst, so stop_sec - start_sec is its duration.
  AssignAll(result->start_loc, bursts, [](const dsp::Burst& b) { return double(b.start); });
  AssignAll(result->stop_loc, bursts, [](const dsp::Burst& b) { return double(b.stop); });
  std::vector<double> startSec, stopSec;
  for (const dsp::Burst& b : bursts) {
    startSec.push_back(b.start / fs);
    stopSec.push_back(b.stop / fs);
  }
  result->start_sec.Assign(startSec);
  result->stop_sec.Assign(stopSec);
  AssignAll(result->complete_burst, bursts, [](const dsp::Burst& b) { return b.complete ? 1.0 : 0.0; });
  AssignAll(result->P_av_each_burst, bursts, [](const dsp::Burst& b) { return b.averageMw; });
  AssignAll(result->P_pk_each_burst, bursts, [](const dsp::Burst& b) { return b.peakMw; });
  AssignAll(result->P_av_each_burst_dBm, bursts,
            [](const dsp::Burst& b) { return dsp::MwToDbm(b.averageMw); });
  AssignAll(result->P_pk_each_burst_dBm, bursts,
            [](const dsp::Burst& b) { return dsp::MwToDbm(b.peakMw); });
  result->P_av_all.AssignScalar(m.averageMw);
  result->P_peak_all.AssignScalar(m.peakMw);
  result->P_av_all_dBm.AssignScalar(dsp::MwToDbm(m.averageMw));
  result->P_peak_all_dBm.AssignScalar(dsp::MwToDbm(m.peakMw));
  if (!bursts.empty()) {
    result->P_av_no_gap_all.AssignScalar(m.averageNoGapMw);
    result->P_av_no_gap_all_dBm.AssignScalar(dsp::MwToDbm(m.averageNoGapMw));
  }
  return result;
}

// The trace vectors move into the result (some 150 kB each at 100 kHz).
zrapiResultFFT* FftResult(dsp::Spectrum&& spectrum, bool overrange) {
  auto* result = new zrapiResultFFT();
  result->valid = 1;
  result->warning = spectrum.warning || overrange ? 1 : 0;
  result->x_string = result->Text("Frequency (Hz)");
  result->y_string = result->Text("Power (dBm/RBW)");
  result->title = result->Text("Spectrum");
  if (overrange) {
    result->error = result->Text(spectrum.warning ? spectrum.note + "; " + kOverrangeText : kOverrangeText);
  } else if (spectrum.warning) {
    result->error = result->Text(spectrum.note);
  }
  result->length.AssignScalar(static_cast<double>(spectrum.freqHz.size()));
  result->res_bw.AssignScalar(spectrum.resBwHz);
  result->noise_bw.AssignScalar(spectrum.noiseBwHz);
  result->video_bw.AssignScalar(spectrum.videoBwHz);
  result->Freq_start.AssignScalar(spectrum.freqHz.front());
  result->Freq_stop.AssignScalar(spectrum.freqHz.back());
  result->Delta_freq.AssignScalar(spectrum.binSpacingHz);
  result->x.Assign(std::move(spectrum.freqHz));
  result->y.Assign(std::move(spectrum.powerDbm));
  return result;
}

// The spectrum of a capture. An HT40 capture given to Analyze is one packet:
// the centre band, side band 1 and side band 2, each a third of the samples
// (the layout of HT40ConcatenateData cut per packet).
std::unique_ptr<zrapiResult> SpectrumResult(const zrapiCapture& capture,
                                            const dsp::SpectrumSettings& settings) {
  std::string error;
  if (capture.GetCaptureType() != 1) {
    dsp::Spectrum spectrum;
    if (int rc = dsp::EstimateSpectrum(capture.realSamples, capture.imagSamples, capture.numSamples,
                                       capture.sampleRate, settings, spectrum, error)) {
      throw dsp::AnalysisFailure(rc, error);
    }
    return std::unique_ptr<zrapiResult>(FftResult(std::move(spectrum), CaptureClipped(capture)));
  }

  if (!(capture.freqSide1Hz < capture.freqCenterHz && capture.freqCenterHz < capture.freqSide2Hz)) {
    throw dsp::AnalysisFailure(
        kBadSetting, "Analyze: an HT40 capture needs side band 1 < centre < side band 2 (" +
                         std::to_string(capture.freqSide1Hz) + ", " + std::to_string(capture.freqCenterHz) + ", " +
                         std::to_string(capture.freqSide2Hz) + " Hz)");
  }
  const int band = capture.numSamples / 3;
  dsp::Spectrum spectra[3];
  for (int b = 0; b < 3; ++b) {
    const double* imag = capture.imagSamples != nullptr ? capture.imagSamples + b * band : nullptr;
    if (int rc = dsp::EstimateSpectrum(capture.realSamples + b * band, imag, band, capture.sampleRate,
                                       settings, spectra[b], error)) {
      throw dsp::AnalysisFailure(rc, error);
    }
  }
  const double offsets[3] = {0.0, capture.freqSide1Hz - capture.freqCenterHz,
                             capture.freqSide2Hz - capture.freqCenterHz};
  dsp::Spectrum joined = dsp::StitchBands(spectra, offsets, 3);
  // The 40 MHz masks reach 60 MHz from the centre.
  if (joined.freqHz.front() > -60e6 || joined.freqHz.back() < 60e6) {
    joined.warning = true;
    joined.note = "the side bands do not cover +-60 MHz around the centre";
  }
  auto result = std::make_unique<zrapiResultHT40>();
  result->Add(FftResult(std::move(joined), CaptureClipped(capture)));
  return result;
}

// ---- The analysers and the settings each kind writes to the journal -------

std::unique_ptr<zrapiResult> AnalysePower(const zrapiCapture& capture, const zrapiAnalysisPower& power) {
  if (!(power.thresholdDb > 0.0) || !(power.minGapSec >= 0.0) || !(capture.sampleRate > 0.0)) {
    throw dsp::AnalysisFailure(
        kBadSetting, "Analyze: power analysis needs thresholdDb > 0, minGapSec >= 0 and a sample rate");
  }
  return PowerResult(capture, power);
}

std::unique_ptr<zrapiResult> AnalyseFft(const zrapiCapture& capture, const zrapiAnalysisFFT& fft) {
  return SpectrumResult(capture, {fft.resBwHz, fft.videoBwHz, fft.windowType, fft.averages});
}

std::unique_ptr<zrapiResult> AnalyseHt40(const zrapiCapture& capture, const zrapiAnalysisHT40& ht40) {
  return SpectrumResult(capture, {ht40.resBwHz, ht40.videoBwHz, ht40.windowType, 0});
}

std::unique_ptr<zrapiResult> AnalyseOfdm(const zrapiCapture& capture, const zrapiAnalysisOFDM& ofdm) {
  auto result = dsp::ofdm::AnalyzeOfdmCapture(capture, ofdm);
  // A clipped packet still demodulates (clipping is one more distortion in
  // the EVM); the result says why its figures may be off.
  if (CaptureClipped(capture)) result->errTxt = result->Text(kOverrangeText);
  return result;
}

std::unique_ptr<zrapiResult> AnalyseBluetooth(const zrapiCapture& capture, const zrapiAnalysisBluetooth& bt) {
  return AnalyzeBluetoothCapture(capture, bt);
}

std::unique_ptr<zrapiResult> AnalyseDsss(const zrapiCapture& capture, const zrapiAnalysis11b& dsss) {
  auto result = wlan::dsss::AnalyzeDsssCapture(capture, dsss);
  if (CaptureClipped(capture)) {
    result->errTxt = result->Text(result->errTxt != nullptr ? std::string(result->errTxt) + "; " + kOverrangeText
                                                            : std::string(kOverrangeText));
  }
  return result;
}

std::unique_ptr<zrapiResult> AnalysePowerRamp(const zrapiCapture& capture, const zrapiAnalysisPowerRamp& ramp) {
  return wlan::dsss::AnalyzePowerRampCapture(capture, ramp);
}

void OfdmSettings(JournalArgs& args, const zrapiAnalysisOFDM& a) {
  args.Add("phaseTracking", a.phaseTracking)
      .Add("channelEstimate", a.channelEstimate)
      .Add("symbolTimingCorrection", a.symbolTimingCorrection)
      .Add("frequencySync", a.frequencySync)
      .Add("amplitudeTracking", a.amplitudeTracking)
      .Add("burstThresholdDb", a.burstThresholdDb)
      .Add("maxAnalysisTimeSec", a.maxAnalysisTimeSec);
}

void DsssSettings(JournalArgs& args, const zrapiAnalysis11b& b) {
  args.Add("equalizerTaps", b.equalizerTaps)
      .Add("dcRemoval", b.dcRemoval)
      .Add("referenceFilter", b.referenceFilter)
      .Add("evmMethod", b.evmMethod);
}

void MimoSettings(JournalArgs& args, const zrapiAnalysisMimo& m) {
  args.Add("type", m.type.c_str())
      .Add("phaseTracking", m.phaseTracking)
      .Add("symbolTimingCorrection", m.symbolTimingCorrection)
      .Add("amplitudeTracking", m.amplitudeTracking)
      .Add("decodePsdu", m.decodePsdu)
      .Add("channelEstimate", m.channelEstimate)
      .Add("frequencyCorrection", m.frequencyCorrection)
      .Add("referenceStream", m.referenceStream)
      .Add("packetFormat", m.packetFormat);
}

void FftSettings(JournalArgs& args, const zrapiAnalysisFFT& f) {
  args.Add("resBwHz", f.resBwHz)
      .Add("videoBwHz", f.videoBwHz)
      .Add("windowType", f.windowType)
      .Add("averages", f.averages);
}

void Ht40Settings(JournalArgs& args, const zrapiAnalysisHT40& h) {
  args.Add("resBwHz", h.resBwHz).Add("videoBwHz", h.videoBwHz).Add("windowType", h.windowType);
}

void PowerSettings(JournalArgs& args, const zrapiAnalysisPower& p) {
  args.Add("minGapSec", p.minGapSec).Add("thresholdDb", p.thresholdDb);
}

void PowerRampSettings(JournalArgs& args, const zrapiAnalysisPowerRamp& r) {
  args.Add("isOfdm", r.isOfdm ? 1 : 0).Add("smoothingSec", r.smoothingSec);
}

void BluetoothSettings(JournalArgs& args, const zrapiAnalysisBluetooth& t) {
  args.Add("dataRateMbps", t.dataRateMbps).Add("acpRange", t.acpRange);
}

// ---- The table -------------------------------------------------------------

// One row per analysis kind (a class of link/zrapi.h derived from
// zrapiAnalysis). `matches` recognises the kind; `settings` adds its members
// to the journal entry of Analyze; `analyse` (null while the virtual tester
// cannot analyse the kind: Analyze then fails with kNotAvailable) returns
// the new result or throws dsp::AnalysisFailure, whose text is prefixed with
// `failurePrefix`. Rows are made with Row<Kind>(...), which checks the
// functions' types against the kind.
struct AnalyserRow {
  bool (*matches)(const zrapiAnalysis&);
  void (*settings)(JournalArgs&, const zrapiAnalysis&);
  std::unique_ptr<zrapiResult> (*analyse)(const zrapiCapture&, const zrapiAnalysis&);
  const char* failurePrefix;
};

template <class Kind>
using SettingsFn = void (*)(JournalArgs&, const Kind&);
template <class Kind>
using AnalyseFn = std::unique_ptr<zrapiResult> (*)(const zrapiCapture&, const Kind&);

template <class Kind>
bool IsKind(const zrapiAnalysis& analysis) {
  return dynamic_cast<const Kind*>(&analysis) != nullptr;
}
template <class Kind, SettingsFn<Kind> F>
void SettingsAs(JournalArgs& args, const zrapiAnalysis& analysis) {
  F(args, static_cast<const Kind&>(analysis));
}
template <class Kind, AnalyseFn<Kind> F>
std::unique_ptr<zrapiResult> AnalyseAs(const zrapiCapture& capture, const zrapiAnalysis& analysis) {
  return F(capture, static_cast<const Kind&>(analysis));
}

// A kind the virtual tester analyses.
template <class Kind, SettingsFn<Kind> Settings, AnalyseFn<Kind> Analyse>
constexpr AnalyserRow Row(const char* failurePrefix = "") {
  return {&IsKind<Kind>, &SettingsAs<Kind, Settings>, &AnalyseAs<Kind, Analyse>, failurePrefix};
}
// A kind it does not analyse yet (its settings still reach the journal).
template <class Kind, SettingsFn<Kind> Settings>
constexpr AnalyserRow Row() {
  return {&IsKind<Kind>, &SettingsAs<Kind, Settings>, nullptr, ""};
}

// To add a standard's analyser: declare `std::unique_ptr<zrapiResult>
// Analyse...(const zrapiCapture&, const zrapiAnalysis<Kind>&)` in the
// instrument file that fills its result object (as ofdm_result.h does) and
// give its row the function and the prefix of its refusals.
constexpr AnalyserRow kAnalysers[] = {
    Row<zrapiAnalysisOFDM, OfdmSettings, AnalyseOfdm>("Analyze: 802.11a/g: "),
    Row<zrapiAnalysis11b, DsssSettings, AnalyseDsss>("Analyze: 802.11b: "),
    Row<zrapiAnalysisMimo, MimoSettings>(),
    Row<zrapiAnalysisFFT, FftSettings, AnalyseFft>(),
    Row<zrapiAnalysisHT40, Ht40Settings, AnalyseHt40>(),
    Row<zrapiAnalysisPower, PowerSettings, AnalysePower>(),
    Row<zrapiAnalysisPowerRamp, PowerRampSettings, AnalysePowerRamp>("Analyze: power ramp: "),
    Row<zrapiAnalysisBluetooth, BluetoothSettings, AnalyseBluetooth>("Analyze: Bluetooth: "),
};

const AnalyserRow* FindRow(const zrapiAnalysis& analysis) {
  for (const AnalyserRow& row : kAnalysers) {
    if (row.matches(analysis)) return &row;
  }
  return nullptr;
}

}  // namespace

void AddAnalysisSettings(JournalArgs& args, const zrapiAnalysis* analysis) {
  if (analysis == nullptr) return;
  if (const AnalyserRow* row = FindRow(*analysis)) row->settings(args, *analysis);
}

int RunAnalysis(zrapiHndl& hndl, const zrapiCapture& capture) {
  ScriptedAnswer scripted;
  if (TakeScriptedAnswer(scripted)) {
    if (scripted.code != 0) return Fail(hndl, scripted.code, scripted.text);
    ReplaceResult(hndl, scripted.result.release());
    return 0;
  }

  zrapiAnalysis* analysis = hndl.currentAnalysis;
  if (analysis == nullptr) return Fail(hndl, kNoAnalysis, "Analyze: no analysis selected");
  if (capture.numSamples < 1 || capture.realSamples == nullptr) {
    return Fail(hndl, kNoSamples, "Analyze: the capture holds no samples");
  }

  const AnalyserRow* row = FindRow(*analysis);
  if (row == nullptr || row->analyse == nullptr) {
    return Fail(hndl, kNotAvailable,
                std::string("Analyze: the ") + analysis->KindName() +
                    " analysis is not available on the virtual tester yet");
  }
  try {
    ReplaceResult(hndl, row->analyse(capture, *analysis).release());
  } catch (const dsp::AnalysisFailure& failure) {
    return Fail(hndl, failure.Code(), row->failurePrefix + std::string(failure.what()));
  } catch (const std::bad_alloc&) {
    return Fail(hndl, kNoMemory, std::string(row->failurePrefix) + "no memory for the analysis");
  } catch (const std::invalid_argument& refused) {
    // A stage refusing what it was handed: a setting of the capture or the
    // analysis it cannot work with (a sample rate beyond the resampler's
    // 1:10000, for one).
    return Fail(hndl, kBadSetting, row->failurePrefix + std::string(refused.what()));
  } catch (const std::exception& fault) {
    return Fail(hndl, kAnalysisFault, std::string(row->failurePrefix) + "the analysis failed: " + fault.what());
  } catch (...) {
    return Fail(hndl, kAnalysisFault, std::string(row->failurePrefix) + "the analysis failed");
  }
  return 0;
}

}  // namespace emu
