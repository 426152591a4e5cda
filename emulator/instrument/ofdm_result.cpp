#include "instrument/ofdm_result.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace emu::dsp::ofdm {
namespace {

double Db(double ratio) { return 10.0 * std::log10(std::max(ratio, 1e-30)); }

std::vector<double> AsDoubles(const std::vector<std::uint8_t>& bits) { return {bits.begin(), bits.end()}; }

// The 9 reserved SERVICE bits (7..15) are sent as zeros (17.3.5.2); after
// descrambling with the recovered state they must read zero again.
bool ServiceReservedBitsZero(const PacketAnalysis& a) {
  if (a.plcpBits.size() < 40) return false;
  for (std::size_t i = 24 + 7; i < 40; ++i) {
    if (a.plcpBits[i] != 0) return false;
  }
  return true;
}

}  // namespace

RxSettings SettingsOf(const zrapiAnalysisOFDM& analysis) {
  RxSettings s;
  s.phaseTracking = analysis.phaseTracking;
  s.channelEstimate = analysis.channelEstimate;
  s.symbolTimingCorrection = analysis.symbolTimingCorrection;
  s.frequencySync = analysis.frequencySync;
  s.amplitudeTracking = analysis.amplitudeTracking;
  s.burstThresholdDb = analysis.burstThresholdDb;
  s.maxAnalysisTimeSec = analysis.maxAnalysisTimeSec;
  return s;
}

std::unique_ptr<zrapiResultOFDM> AnalyzeOfdmCapture(const zrapiCapture& capture,
                                                    const zrapiAnalysisOFDM& analysis) {
  // Read in place: the receiver takes the packet's region out of the two arrays.
  const CaptureSamples samples(capture.realSamples, capture.imagSamples,
                               static_cast<std::size_t>(std::max(capture.numSamples, 0)));
  const PacketAnalysis a = AnalyzePacket(samples, capture.sampleRate, SettingsOf(analysis));

  auto r = std::make_unique<zrapiResultOFDM>();
  r->psduCrcFail = a.psduDecoded && a.fcsOk ? 0 : 1;
  r->plcpCrcPass = ServiceReservedBitsZero(a) ? 1 : 0;
  r->dataRate = a.rateMbps;
  r->numSymbols = a.numDataSymbols;
  r->numPsduBytes = a.lengthOctets;
  r->evmAll.AssignScalar(Db(a.evmAll));
  r->evmData.AssignScalar(Db(a.evmData));
  r->evmPilot.AssignScalar(Db(a.evmPilot));
  if (a.psduDecoded) r->psdu.Assign(AsDoubles(a.psduBits));
  r->startPointers.AssignScalar(static_cast<double>(a.burstStart));
  r->stopPointers.AssignScalar(static_cast<double>(a.burstStop));
  std::vector<double> re(a.channel.size()), im(a.channel.size());
  for (std::size_t i = 0; i < a.channel.size(); ++i) {
    re[i] = a.channel[i].real();
    im[i] = a.channel[i].imag();
  }
  r->hhEst.Assign(re, im);
  r->plcp.Assign(AsDoubles(a.plcpBits));
  r->codingRate.AssignScalar(a.codingRate);
  r->freqErr.AssignScalar(a.freqErrHz);
  r->clockErr.AssignScalar(a.clockErrPpm);
  r->ampErr.AssignScalar(a.iqGain - 1.0);
  r->ampErrDb.AssignScalar(20.0 * std::log10(a.iqGain));
  r->phaseErr.AssignScalar(a.iqPhaseDeg);
  r->rmsPhaseNoise.AssignScalar(a.rmsPhaseNoiseDeg);
  r->rmsPowerNoGap.AssignScalar(a.rmsPowerNoGapDbm);
  r->rmsPower.AssignScalar(a.rmsPowerDbm);
  r->pkPower.AssignScalar(a.peakPowerDbm);
  r->rmsMaxAvgPower.AssignScalar(a.maxAvgPowerDbm);
  r->freq_vector.Assign(a.freqVectorHz);
  r->freq_vector_time.Assign(a.freqVectorTimeSec);
  std::vector<double> perSymbol;
  perSymbol.reserve(a.evmPerSymbol.size());
  for (double e : a.evmPerSymbol) perSymbol.push_back(Db(e));
  r->evmSymbols.Assign(perSymbol);
  std::vector<double> pointRe, pointIm;
  pointRe.reserve(a.dataPoints.size());
  pointIm.reserve(a.dataPoints.size());
  for (const Complex& p : a.dataPoints) {
    pointRe.push_back(p.real());
    pointIm.push_back(p.imag());
  }
  r->demodSymbols.Assign(pointRe, pointIm);
  return r;
}

}  // namespace emu::dsp::ofdm
