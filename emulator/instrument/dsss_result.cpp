#include "instrument/dsss_result.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/analysis_failure.h"
#include "wlan/dsss/power_ramp.h"

namespace emu::wlan::dsss {
namespace {

double Db20(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-15)); }

std::vector<double> AsDoubles(const std::vector<std::uint8_t>& bits) { return {bits.begin(), bits.end()}; }

// The capture as complex samples, in a buffer kept from one packet to the next.
const std::vector<Complex>& Samples(const zrapiCapture& capture) {
  thread_local std::vector<Complex> samples;
  samples.resize(static_cast<std::size_t>(capture.numSamples));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = {capture.realSamples[i], capture.imagSamples != nullptr ? capture.imagSamples[i] : 0.0};
  }
  return samples;
}

int ModulationCode(Modulation m) {
  switch (m) {
    case Modulation::kDbpsk: return 1;
    case Modulation::kDqpsk: return 2;
    case Modulation::kCck: return 3;
  }
  return 0;
}

}  // namespace

RxSettings SettingsOf(const zrapiAnalysis11b& analysis) {
  RxSettings s;
  s.equalizerTaps = analysis.equalizerTaps;
  s.dcRemoval = analysis.dcRemoval;
  s.referenceFilter = analysis.referenceFilter;
  s.evmMethod = analysis.evmMethod;
  return s;
}

std::unique_ptr<zrapiResult11b> AnalyzeDsssCapture(const zrapiCapture& capture, const zrapiAnalysis11b& analysis) {
  const RxSettings settings = SettingsOf(analysis);
  const PacketAnalysis a = AnalyzePacket(Samples(capture), capture.sampleRate, capture.freqCenterHz, settings);

  auto r = std::make_unique<zrapiResult11b>();
  r->lockedClock = a.lockedClock ? 1 : 0;
  r->plcpCrcFail = a.headerCrcOk && a.rateKnown ? 0 : 1;
  r->psduCrcFail = a.psduComplete && a.fcsOk ? 0 : 1;
  r->longPreamble = a.longPreamble ? 1 : 0;
  r->numPsduBytes = a.octets;
  if (!a.caution.empty()) r->errTxt = r->Text(a.caution);
  const bool peak = settings.evmMethod == 1;
  r->evmPk.AssignScalar(a.evmPeak);
  r->psdu.Assign(AsDoubles(a.psduBits));
  r->startPointers.AssignScalar(static_cast<double>(a.burstStart));
  r->stopPointers.AssignScalar(static_cast<double>(a.burstStop));
  r->selectedIndex.Assign(std::vector<double>(a.sectionStarts.begin(), a.sectionStarts.end()));
  r->eye.Assign(a.eye);
  if (a.scramblerSeed >= 0) r->scramblerInit.AssignScalar(a.scramblerSeed);
  r->plcp.Assign(AsDoubles(a.plcpBits));
  if (a.rateKnown) {
    const RateInfo& info = Info(a.rate);
    r->bitRateInMHz = info.mbps;
    r->bitRate.AssignScalar(info.mbps);
    r->modType.AssignScalar(ModulationCode(info.modulation));
  }
  r->evmAll.AssignScalar(Db20(peak ? a.evmPeak : a.evmRms));
  r->evmInPreamble.AssignScalar(Db20(peak ? a.evmPeakPreamble : a.evmPreamble));
  r->evmInPlcp.AssignScalar(Db20(peak ? a.evmPeakHeader : a.evmHeader));
  if (!a.psduBits.empty()) r->evmInPsdu.AssignScalar(Db20(peak ? a.evmPeakPsdu : a.evmPsdu));
  std::vector<double> re, im;
  for (const Complex& e : a.errorVectors) {
    re.push_back(e.real());
    im.push_back(e.imag());
  }
  r->evmErr.Assign(re, im);
  r->freqErr.AssignScalar(a.freqErrHz);
  r->clockErr.AssignScalar(a.clockErrPpm);
  if (a.iqKnown) {
    r->ampErr.AssignScalar(a.iqGain - 1.0);
    r->ampErrDb.AssignScalar(20.0 * std::log10(a.iqGain));
    r->phaseErr.AssignScalar(a.iqPhaseDeg);
  }
  r->rmsPhaseNoise.AssignScalar(a.rmsPhaseNoiseDeg);
  r->rmsPowerNoGap.AssignScalar(a.rmsPowerNoGapDbm);
  r->rmsPower.AssignScalar(a.rmsPowerDbm);
  r->pkPower.AssignScalar(a.peakPowerDbm);
  r->rmsMaxAvgPower.AssignScalar(a.maxAvgPowerDbm);
  r->freqErrTimeVect.Assign(a.freqVectorTimeSec);
  r->freqErrVect.Assign(a.freqVectorHz);
  if (!a.freqVectorHz.empty()) {
    r->maxFreqErr.AssignScalar(*std::max_element(a.freqVectorHz.begin(), a.freqVectorHz.end(),
                                                 [](double x, double y) { return std::abs(x) < std::abs(y); }));
  }
  r->loLeakageDb.AssignScalar(a.loLeakageDbc);
  return r;
}

std::unique_ptr<zrapiResultPowerRamp> AnalyzePowerRampCapture(const zrapiCapture& capture,
                                                              const zrapiAnalysisPowerRamp& analysis) {
  if (analysis.isOfdm) {
    throw dsp::AnalysisFailure(12, "isOfdm: only the 802.11b power ramp is measured");
  }
  if (!(analysis.smoothingSec >= 0.0 && analysis.smoothingSec <= 2e-6)) {
    throw dsp::AnalysisFailure(12, "smoothingSec must lie within 0 to 2 us");
  }
  const PowerRamp ramp = MeasurePowerRamp(Samples(capture), capture.sampleRate, analysis.smoothingSec);
  auto r = std::make_unique<zrapiResultPowerRamp>();
  r->on_power_inst.Assign(ramp.on.averageMw);
  r->off_power_inst.Assign(ramp.off.averageMw);
  r->on_power_peak.Assign(ramp.on.peakMw);
  r->off_power_peak.Assign(ramp.off.peakMw);
  r->on_time_vect.Assign(ramp.on.timeSec);
  r->off_time_vect.Assign(ramp.off.timeSec);
  r->on_mask_x.Assign(ramp.on.maskX);
  r->off_mask_x.Assign(ramp.off.maskX);
  r->on_mask_y.Assign(ramp.on.maskY);
  r->off_mask_y.Assign(ramp.off.maskY);
  r->on_time.AssignScalar(ramp.on.durationSec);
  r->off_time.AssignScalar(ramp.off.durationSec);
  return r;
}

}  // namespace emu::wlan::dsss
