// The handle's Analyze: a scripted answer when one is queued, otherwise the
// analysis of the selected kind on the capture's samples. Every run puts a
// new result (or none) in currentResult: a failed analysis leaves no result,
// so a stale one can never be taken for the packet that failed.
#include "instrument/analysis_dispatch.h"

#include <memory>
#include <string>

#include "control/script_queue.h"
#include "dsp/ht40_stitch.h"
#include "dsp/power_analysis.h"
#include "dsp/power_units.h"
#include "dsp/spectrum_analysis.h"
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

zrapiResultFFT* FftResult(const dsp::Spectrum& spectrum, bool overrange) {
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
  result->x.Assign(spectrum.freqHz);
  result->y.Assign(spectrum.powerDbm);
  result->length.AssignScalar(static_cast<double>(spectrum.freqHz.size()));
  result->res_bw.AssignScalar(spectrum.resBwHz);
  result->noise_bw.AssignScalar(spectrum.noiseBwHz);
  result->video_bw.AssignScalar(spectrum.videoBwHz);
  result->Freq_start.AssignScalar(spectrum.freqHz.front());
  result->Freq_stop.AssignScalar(spectrum.freqHz.back());
  result->Delta_freq.AssignScalar(spectrum.binSpacingHz);
  return result;
}

// An HT40 capture given to Analyze is one packet: the centre band, side
// band 1 and side band 2, each a third of the samples (the layout of
// HT40ConcatenateData cut per packet).
int SpectrumAnalysis(zrapiHndl& hndl, const zrapiCapture& capture,
                     const dsp::SpectrumSettings& settings) {
  std::string error;
  if (capture.GetCaptureType() != 1) {
    dsp::Spectrum spectrum;
    if (int rc = dsp::EstimateSpectrum(capture.realSamples, capture.imagSamples, capture.numSamples,
                                       capture.sampleRate, settings, spectrum, error)) {
      return Fail(hndl, rc, error);
    }
    ReplaceResult(hndl, FftResult(spectrum, CaptureClipped(capture)));
    return 0;
  }

  if (!(capture.freqSide1Hz < capture.freqCenterHz && capture.freqCenterHz < capture.freqSide2Hz)) {
    return Fail(hndl, kBadSetting,
                "Analyze: an HT40 capture needs side band 1 < centre < side band 2 (" +
                    std::to_string(capture.freqSide1Hz) + ", " + std::to_string(capture.freqCenterHz) +
                    ", " + std::to_string(capture.freqSide2Hz) + " Hz)");
  }
  const int band = capture.numSamples / 3;
  dsp::Spectrum spectra[3];
  for (int b = 0; b < 3; ++b) {
    const double* imag = capture.imagSamples != nullptr ? capture.imagSamples + b * band : nullptr;
    if (int rc = dsp::EstimateSpectrum(capture.realSamples + b * band, imag, band, capture.sampleRate,
                                       settings, spectra[b], error)) {
      return Fail(hndl, rc, error);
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
  result->Add(FftResult(joined, CaptureClipped(capture)));
  ReplaceResult(hndl, result.release());
  return 0;
}

}  // namespace

void AddAnalysisSettings(JournalArgs& args, const zrapiAnalysis* analysis) {
  if (const auto* a = dynamic_cast<const zrapiAnalysisOFDM*>(analysis)) {
    args.Add("phaseTracking", a->phaseTracking)
        .Add("channelEstimate", a->channelEstimate)
        .Add("symbolTimingCorrection", a->symbolTimingCorrection)
        .Add("frequencySync", a->frequencySync)
        .Add("amplitudeTracking", a->amplitudeTracking)
        .Add("burstThresholdDb", a->burstThresholdDb)
        .Add("maxAnalysisTimeSec", a->maxAnalysisTimeSec);
  } else if (const auto* b = dynamic_cast<const zrapiAnalysis11b*>(analysis)) {
    args.Add("equalizerTaps", b->equalizerTaps)
        .Add("dcRemoval", b->dcRemoval)
        .Add("referenceFilter", b->referenceFilter)
        .Add("evmMethod", b->evmMethod);
  } else if (const auto* m = dynamic_cast<const zrapiAnalysisMimo*>(analysis)) {
    args.Add("type", m->type.c_str())
        .Add("phaseTracking", m->phaseTracking)
        .Add("symbolTimingCorrection", m->symbolTimingCorrection)
        .Add("amplitudeTracking", m->amplitudeTracking)
        .Add("decodePsdu", m->decodePsdu)
        .Add("channelEstimate", m->channelEstimate)
        .Add("frequencyCorrection", m->frequencyCorrection)
        .Add("referenceStream", m->referenceStream)
        .Add("packetFormat", m->packetFormat);
  } else if (const auto* f = dynamic_cast<const zrapiAnalysisFFT*>(analysis)) {
    args.Add("resBwHz", f->resBwHz)
        .Add("videoBwHz", f->videoBwHz)
        .Add("windowType", f->windowType)
        .Add("averages", f->averages);
  } else if (const auto* h = dynamic_cast<const zrapiAnalysisHT40*>(analysis)) {
    args.Add("resBwHz", h->resBwHz).Add("videoBwHz", h->videoBwHz).Add("windowType", h->windowType);
  } else if (const auto* p = dynamic_cast<const zrapiAnalysisPower*>(analysis)) {
    args.Add("minGapSec", p->minGapSec).Add("thresholdDb", p->thresholdDb);
  } else if (const auto* r = dynamic_cast<const zrapiAnalysisPowerRamp*>(analysis)) {
    args.Add("isOfdm", r->isOfdm ? 1 : 0).Add("smoothingSec", r->smoothingSec);
  } else if (const auto* t = dynamic_cast<const zrapiAnalysisBluetooth*>(analysis)) {
    args.Add("dataRateMbps", t->dataRateMbps).Add("acpRange", t->acpRange);
  }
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

  if (const auto* power = dynamic_cast<const zrapiAnalysisPower*>(analysis)) {
    if (!(power->thresholdDb > 0.0) || !(power->minGapSec >= 0.0) || !(capture.sampleRate > 0.0)) {
      return Fail(hndl, kBadSetting,
                  "Analyze: power analysis needs thresholdDb > 0, minGapSec >= 0 and a sample rate");
    }
    ReplaceResult(hndl, PowerResult(capture, *power).release());
    return 0;
  }
  if (const auto* fft = dynamic_cast<const zrapiAnalysisFFT*>(analysis)) {
    return SpectrumAnalysis(hndl, capture, {fft->resBwHz, fft->videoBwHz, fft->windowType, fft->averages});
  }
  if (const auto* ofdm = dynamic_cast<const zrapiAnalysisOFDM*>(analysis)) {
    try {
      auto result = dsp::ofdm::AnalyzeOfdmCapture(capture, *ofdm);
      // A clipped packet still demodulates (clipping is one more distortion
      // in the EVM); the result says why its figures may be off.
      if (CaptureClipped(capture)) result->errTxt = result->Text(kOverrangeText);
      ReplaceResult(hndl, result.release());
    } catch (const dsp::ofdm::AnalysisFailure& failure) {
      return Fail(hndl, failure.Code(), std::string("Analyze: 802.11a/g: ") + failure.what());
    }
    return 0;
  }
  if (const auto* ht40 = dynamic_cast<const zrapiAnalysisHT40*>(analysis)) {
    return SpectrumAnalysis(hndl, capture, {ht40->resBwHz, ht40->videoBwHz, ht40->windowType, 0});
  }
  return Fail(hndl, kNotAvailable,
              std::string("Analyze: the ") + analysis->KindName() +
                  " analysis is not available on the virtual tester yet");
}

}  // namespace emu
