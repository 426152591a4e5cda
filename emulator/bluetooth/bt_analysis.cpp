// The Bluetooth analysis of one capture: 80 MS/s to 10 MS/s in the CIC
// stage, the bursts, then the packet of the first burst that starts inside
// the capture, as BR/EDR or LE (asked for, or tried in that order).
#include "bluetooth/bt_analysis.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bluetooth/bt_spectrum.h"
#include "bluetooth/burst_context.h"
#include "dsp/analysis_failure.h"
#include "dsp/cic_decimator.h"
#include "dsp/power_units.h"
#include "dsp/resampler.h"

namespace emu::bt {
namespace {

constexpr double kTesterRateHz = 80e6;

// Average and peak power of a burst from the capture's 8-sample block
// powers (blocks [start, stop) of the 10 MS/s signal).
BurstPower PowerOf(const dsp::BlockPowers& powers, std::size_t count, const BurstEdges& b) {
  BurstPower p;
  const std::size_t from = std::min(powers.energy.size(), b.start);
  const std::size_t to = std::min(powers.energy.size(), b.stop);
  double sum = 0.0;
  double peak = 0.0;
  for (std::size_t m = from; m < to; ++m) {
    sum += powers.energy[m];
    peak = std::max(peak, powers.peak[m]);
  }
  const std::size_t first = from * dsp::kCicFactor;
  const std::size_t last = std::min(count, to * dsp::kCicFactor);
  p.startSec = static_cast<double>(first) / kTesterRateHz;
  p.stopSec = static_cast<double>(last) / kTesterRateHz;
  p.complete = !b.cutAtStart && !b.cutAtEnd;
  p.averageDbm = dsp::MwToDbm(last > first ? sum / static_cast<double>(last - first) : 0.0);
  p.peakDbm = dsp::MwToDbm(peak);
  return p;
}

}  // namespace

BluetoothAnalysis AnalyseBluetooth(const double* real, const double* imag, std::size_t count, double rateHz,
                                   double dataRateMbps, int acpRange) {
  const bool le1 = dataRateMbps == kRateLe1M;
  const bool le2 = dataRateMbps == kRateLe2M;
  const bool brEdr = dataRateMbps == 1.0 || dataRateMbps == 2.0 || dataRateMbps == 3.0;
  if (!(dataRateMbps == kRateDetect || le1 || le2 || brEdr)) {
    throw dsp::AnalysisFailure(kBadBluetoothSetting, "dataRateMbps " + std::to_string(dataRateMbps) +
                                                         " is not 0 (detect), 1, 2, 3, 1.01 (LE 1M) or 2.01 (LE 2M)");
  }
  if (acpRange < 0) throw dsp::AnalysisFailure(kBadBluetoothSetting, "acpRange is negative");
  if (!(rateHz > 0.0) || real == nullptr) throw dsp::AnalysisFailure(kBadBluetoothSetting, "the capture has no sample rate");

  // A recording at another rate is analysed as if the tester had taken it.
  std::vector<double> ownReal;
  std::vector<double> ownImag;
  if (rateHz != kTesterRateHz) {
    std::vector<std::complex<double>> in(count);
    for (std::size_t n = 0; n < count; ++n) in[n] = {real[n], imag != nullptr ? imag[n] : 0.0};
    const auto out = dsp::Resample(in, rateHz, kTesterRateHz);
    ownReal.resize(out.size());
    ownImag.resize(out.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
      ownReal[n] = out[n].real();
      ownImag[n] = out[n].imag();
    }
    real = ownReal.data();
    imag = ownImag.data();
    count = out.size();
  }

  dsp::BlockPowers powers;
  const std::vector<std::complex<double>> x = dsp::CicDecimate8(real, imag, count, &powers);
  const std::vector<BurstEdges> bursts = FindBursts(x);
  if (bursts.empty()) throw dsp::AnalysisFailure(kNotBluetooth, "no burst in the capture (silence, noise, or one burst that fills it)");
  BluetoothAnalysis out;
  for (const BurstEdges& b : bursts) out.bursts.push_back(PowerOf(powers, count, b));
  const auto first = std::find_if(bursts.begin(), bursts.end(), [](const BurstEdges& b) { return !b.cutAtStart; });
  if (first == bursts.end() && bursts.size() == 1 && bursts[0].cutAtEnd) {
    throw dsp::AnalysisFailure(kNotBluetooth, "no burst edge in the capture (noise, or one burst that fills it)");
  }
  if (first == bursts.end()) {
    throw dsp::AnalysisFailure(kAccessCodeCut, "the burst starts before the capture: its access code is cut off");
  }
  out.analysedBurst = static_cast<std::size_t>(first - bursts.begin());
  BurstContext ctx{x, *first, kTesterRateHz};

  bool found = false;
  if (dataRateMbps == kRateDetect || brEdr) found = AnalyseBrEdrBurst(ctx, dataRateMbps, out);
  if (!found && (dataRateMbps == kRateDetect || le1)) found = AnalyseLeBurst(ctx, false, out);
  if (!found && (dataRateMbps == kRateDetect || le2)) found = AnalyseLeBurst(ctx, true, out);
  if (!found) {
    const char* what = brEdr ? "no BR/EDR access code" : le1 ? "no LE 1M preamble" : le2 ? "no LE 2M preamble"
                                                                                : "no BR/EDR access code or LE preamble";
    throw dsp::AnalysisFailure(kNotBluetooth, std::string("not a Bluetooth burst: ") + what + " in it");
  }

  const std::span<const std::complex<double>> burst(x.data() + first->start, first->stop - first->start);
  const BurstSpectrum spectrum = MeasureBurstSpectrum(burst, kDecimatedRateHz);
  out.bandwidth20dBHz = spectrum.bandwidth20dBHz;
  out.centreChannelDbm = dsp::MwToDbm(spectrum.centreChannelMw);
  out.maxPowerDbm = out.bursts[out.analysedBurst].peakDbm;
  if (out.edr) {
    // Peak of the DPSK part, from the reference symbol on.
    const auto from = std::min(powers.peak.size(), static_cast<std::size_t>(std::max(0.0, out.edr->referencePosition)));
    const std::size_t to = std::min(powers.peak.size(), first->stop);
    double peak = 0.0;
    for (std::size_t m = from; m < to; ++m) peak = std::max(peak, powers.peak[m]);
    out.edrMaxPowerDbm = dsp::MwToDbm(peak);
  }
  if (acpRange > 0) {
    const AdjacentChannels acp = MeasureAdjacentChannels(real, imag, std::min(count, first->start * dsp::kCicFactor),
                                                         std::min(count, first->stop * dsp::kCicFactor), kTesterRateHz,
                                                         acpRange);
    out.acpValid = acp.valid;
    out.acpMessage = acp.message;
    out.acpDbm = acp.channelDbm;
  }
  return out;
}

}  // namespace emu::bt
