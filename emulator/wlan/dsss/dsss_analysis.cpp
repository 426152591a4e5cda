#include "wlan/dsss/dsss_analysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>

#include "wlan/mpdu_builder.h"
#include "wlan/dsss/dsss_demod.h"
#include "wlan/dsss/dsss_front_end.h"
#include "wlan/dsss/dsss_metrics.h"
#include "wlan/dsss/dsss_reference_filter.h"

namespace emu::wlan::dsss {
namespace {

constexpr double kChipSec = 1.0 / kChipRateHz;
// The acquisition looks at up to this many preamble symbols.
constexpr int kAcquireSymbols = 40;
// A DSSS burst puts most of its energy into the Barker correlation at the
// symbol timing; OFDM or noise puts about 1/20.
constexpr double kMinBarkerShare = 0.3;
// Ramps may take 2 µs at each end (16.3.7.7): chips there are left out of
// the error vector figures.
constexpr int kRampChips = 22;
// Timing drift: blocks of chips correlated with their ideal chips a quarter
// chip early and late.
constexpr int kTimingBlockChips = 256;
constexpr int kTimingBlockStride = 1024;
constexpr double kTimingProbe = 0.25;
// Frequency error along the packet: one value per 20 µs.
constexpr double kFreqBlockSec = 20e-6;
// Largest clock offset accepted (a real device is within 25 ppm, 16.3.7.6).
constexpr double kMaxClockPpm = 200.0;

double Db10(double x) { return 10.0 * std::log10(std::max(x, 1e-30)); }

class Timer {
 public:
  Timer(StageTimes* times) : times_(times), start_(std::chrono::steady_clock::now()) {}
  void Stop(StageTimes::Stage stage) {
    if (times_ == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    times_->seconds[stage] += std::chrono::duration<double>(now - start_).count();
    start_ = now;
  }

 private:
  StageTimes* times_;
  std::chrono::steady_clock::time_point start_;
};

void CheckSettings(const RxSettings& s) {
  if (s.equalizerTaps != 1 && s.equalizerTaps != 5 && s.equalizerTaps != 7 && s.equalizerTaps != 9) {
    throw AnalysisFailure(kBadSettings, "equalizerTaps = " + std::to_string(s.equalizerTaps) + " is not 1, 5, 7 or 9");
  }
  if (s.dcRemoval != 0 && s.dcRemoval != 1) {
    throw AnalysisFailure(kBadSettings, "dcRemoval = " + std::to_string(s.dcRemoval) + " is not 0 or 1");
  }
  if (s.referenceFilter < 1 || s.referenceFilter > 3) {
    throw AnalysisFailure(kBadSettings, "referenceFilter = " + std::to_string(s.referenceFilter) + " is not 1, 2 or 3");
  }
  if (s.evmMethod != 1 && s.evmMethod != 2) {
    throw AnalysisFailure(kBadSettings, "evmMethod = " + std::to_string(s.evmMethod) + " is not 1 or 2");
  }
}

// Where the chips lie: chip k at t0 + k step (20 MS/s samples), the signal
// turned by -w per sample.
struct ChipGrid {
  double t0 = 0.0;
  double step = kCoreSamplesPerChip;
  double w = 0.0;
};

// Timing offset of the chips against their ideal ones, in chips, per block
// of the packet; a straight line through them moves and stretches the grid.
// `chips` are those taken on `grid` (the on-time probe: only the early and
// late ones are interpolated here).
ChipGrid RefineTiming(std::span<const Complex> x, const ChipGrid& grid, std::span<const Complex> chips,
                      const Decisions& d) {
  std::vector<double> at, offset;
  std::vector<Complex> probe;
  const int last = d.endChip - kRampChips;
  for (int k0 = kRampChips; k0 + kTimingBlockChips <= last; k0 += kTimingBlockStride) {
    double mag[3];
    for (int i = 0; i < 3; ++i) {
      const double tau = (i - 1) * kTimingProbe;
      std::span<const Complex> at = chips.subspan(static_cast<std::size_t>(k0), kTimingBlockChips);
      if (i != 1) {
        Interpolate(x, grid.t0 + (k0 + tau) * grid.step, grid.step, kTimingBlockChips, grid.w, probe);
        at = probe;
      }
      Complex c = 0.0;
      for (int k = 0; k < kTimingBlockChips; ++k) c += at[static_cast<std::size_t>(k)] * std::conj(d.reference[static_cast<std::size_t>(k0 + k)]);
      mag[i] = std::abs(c);
    }
    const double den = mag[0] - 2.0 * mag[1] + mag[2];
    if (!(den < 0.0)) continue;
    at.push_back(k0 + 0.5 * kTimingBlockChips);
    offset.push_back(std::clamp(0.5 * (mag[0] - mag[2]) / den, -0.5, 0.5) * kTimingProbe);
  }
  ChipGrid g = grid;
  if (at.empty()) return g;
  double slope = 0.0, mean = 0.0, meanAt = 0.0;
  for (std::size_t i = 0; i < at.size(); ++i) {
    mean += offset[i];
    meanAt += at[i];
  }
  mean /= static_cast<double>(at.size());
  meanAt /= static_cast<double>(at.size());
  if (at.size() >= 2) {
    double num = 0.0, den = 0.0;
    for (std::size_t i = 0; i < at.size(); ++i) {
      num += (at[i] - meanAt) * (offset[i] - mean);
      den += (at[i] - meanAt) * (at[i] - meanAt);
    }
    slope = den > 0.0 ? num / den : 0.0;
  }
  // offset(k) = mean + slope (k - meanAt) chips.
  g.t0 = grid.t0 + (mean - slope * meanAt) * grid.step;
  g.step = grid.step * (1.0 + slope);
  return g;
}

struct Region {
  std::size_t first, last;
};

double RmsEvm(std::span<const Complex> e, Region r) {
  if (r.last <= r.first) return 0.0;
  double sum = 0.0;
  for (std::size_t k = r.first; k < r.last; ++k) sum += std::norm(e[k]);
  return std::sqrt(sum / static_cast<double>(r.last - r.first));
}

// `folded`: the normalised chips through FoldChips.
double WorstPeakEvm(std::span<const Complex> folded, Region r) {
  constexpr std::size_t kWindow = 1000;  // 16.3.7.9: 1000 chips
  double worst = 0.0;
  if (r.last <= r.first) return 0.0;
  if (r.last - r.first < kWindow) return PeakEvm(folded.subspan(r.first, r.last - r.first));
  for (std::size_t k = r.first; k + kWindow <= r.last; k += kWindow) {
    worst = std::max(worst, PeakEvm(folded.subspan(k, kWindow)));
  }
  // The tail: the last 1000 chips.
  worst = std::max(worst, PeakEvm(folded.subspan(r.last - kWindow, kWindow)));
  return worst;
}

// Capture, burst and peak power and the largest 1 µs mean in the burst, in
// one pass (independent sums, so the additions overlap).
void CapturePower(std::span<const Complex> capture, double sampleRate, PacketAnalysis& a) {
  const auto window = static_cast<std::size_t>(std::max(1.0, std::round(sampleRate * 1e-6)));
  double before = 0.0, after = 0.0, burst = 0.0, peak = 0.0, sliding = 0.0, best = 0.0;
  for (std::size_t n = 0; n < a.burstStart; ++n) {
    before += std::norm(capture[n]);
    peak = std::max(peak, std::norm(capture[n]));
  }
  for (std::size_t n = a.burstStop; n < capture.size(); ++n) {
    after += std::norm(capture[n]);
    peak = std::max(peak, std::norm(capture[n]));
  }
  for (std::size_t n = a.burstStart; n < a.burstStop; ++n) {
    const double p = std::norm(capture[n]);
    burst += p;
    peak = std::max(peak, p);
    sliding += p - (n >= a.burstStart + window ? std::norm(capture[n - window]) : 0.0);
    best = std::max(best, sliding);
  }
  a.rmsPowerDbm = Db10((before + burst + after) / static_cast<double>(capture.size()));
  a.peakPowerDbm = Db10(peak);
  a.rmsPowerNoGapDbm = Db10(burst / static_cast<double>(std::max<std::size_t>(1, a.burstStop - a.burstStart)));
  const bool whole = a.burstStop - a.burstStart >= window;
  a.maxAvgPowerDbm = Db10((whole ? best : burst) / static_cast<double>(whole ? window : std::max<std::size_t>(1, a.burstStop - a.burstStart)));
}

}  // namespace

PacketAnalysis AnalyzePacket(std::span<const Complex> capture, double sampleRate, double carrierHz,
                             const RxSettings& settings, StageTimes* times) {
  CheckSettings(settings);
  if (!(sampleRate >= 2.0 * kCoreRateHz)) {
    throw AnalysisFailure(kBadSettings, "the capture's sample rate is below 40 MS/s");
  }
  Timer timer(times);
  thread_local std::vector<Complex> x;
  ToCoreRate(capture, sampleRate, x);
  const Burst burst = FindBurst(x, 20.0);
  const double toCapture = sampleRate / kCoreRateHz;
  PacketAnalysis a;
  a.burstStart = static_cast<std::size_t>(std::llround(static_cast<double>(burst.start) * toCapture));
  a.burstStop = std::min(capture.size(), static_cast<std::size_t>(std::llround(static_cast<double>(burst.stop) * toCapture)));
  CapturePower(capture, sampleRate, a);
  timer.Stop(StageTimes::kFrontEnd);

  const Acquisition acq = Acquire(x, burst.start, kAcquireSymbols);
  if (acq.barkerShare < kMinBarkerShare) {
    throw AnalysisFailure(kNoBurst, "the burst is not DSSS/CCK: its Barker correlation holds " +
                                        std::to_string(static_cast<int>(acq.barkerShare * 100.0)) +
                                        " % of its energy");
  }
  timer.Stop(StageTimes::kAcquire);

  // The chip grid from the first whole symbol of the burst; a first guess
  // at the chip clock from the carrier offset (a clock locked to the
  // carrier, as 16.3.7.6 allows and most devices have).
  const std::vector<Complex>& filtered = ReferenceFiltered(x, burst.start, burst.stop, settings.referenceFilter);
  ChipGrid grid;
  const double symbols = std::ceil((static_cast<double>(burst.start) - acq.symbolStart) / 20.0);
  grid.step = kCoreSamplesPerChip / (1.0 + (carrierHz > 0.0 ? acq.cfoHz / carrierHz : 0.0));
  grid.t0 = acq.symbolStart + symbols * 20.0 + 0.5 * grid.step;
  grid.w = 2.0 * std::numbers::pi * acq.cfoHz / kCoreRateHz;
  auto chipCount = [&](const ChipGrid& g) {
    const double span = static_cast<double>(burst.stop) - g.t0;
    return span > 0.0 ? static_cast<std::size_t>(span / g.step) : 0;
  };
  thread_local std::vector<Complex> chips;
  Interpolate(filtered, grid.t0, grid.step, chipCount(grid), grid.w, chips);
  timer.Stop(StageTimes::kChips);
  Decisions d = Decide(chips, burst.startsAtCapture);
  timer.Stop(StageTimes::kDecide);

  // Second pass: chip timing and clock from the decided chips, the carrier
  // offset from their phase trend; chips again on the refined grid.
  ChipGrid fine = RefineTiming(filtered, grid, chips, d);
  const PhaseTrend coarseTrend = FitPhase(chips, d.reference, d.symbolChips, kChipSec, kFreqBlockSec);
  fine.w += coarseTrend.radPerSec / kCoreRateHz;
  const double clockPpm = (kCoreSamplesPerChip / fine.step - 1.0) * 1e6;
  if (std::abs(clockPpm) > kMaxClockPpm) {
    throw AnalysisFailure(kNoBurst, "the chip clock is " + std::to_string(clockPpm) + " ppm off: not a DSSS packet");
  }
  Interpolate(filtered, fine.t0, fine.step, std::min(chipCount(fine), static_cast<std::size_t>(d.endChip) + 64), fine.w,
              chips);
  timer.Stop(StageTimes::kTiming);
  // Decisions again where the first grid was off by a tenth of a chip
  // somewhere in the packet (a chip clock far from the carrier's); else the
  // first decisions stand.
  const double shiftStart = (fine.t0 - grid.t0) / grid.step;
  const double shiftEnd = shiftStart + d.endChip * (fine.step - grid.step) / grid.step;
  if (std::max(std::abs(shiftStart), std::abs(shiftEnd)) > 0.1 || chips.size() < static_cast<std::size_t>(d.endChip)) {
    d = Decide(chips, burst.startsAtCapture);
    timer.Stop(StageTimes::kDecide);
  }

  a.longPreamble = d.longPreamble;
  a.headerCrcOk = d.headerCrcOk;
  a.rateKnown = d.rateKnown;
  a.rate = d.rate;
  a.header = d.header;
  a.octets = d.octets;
  a.plcpBits = d.plcpBits;
  a.psduBits = d.psduBits;
  a.scramblerSeed = d.scramblerSeed;
  a.decodedOctets = static_cast<int>(d.psduBits.size() / 8);
  a.psduComplete = d.rateKnown && d.decodedSymbols == d.psduSymbols;
  if (!d.headerCrcOk) {
    a.caution = "the PLCP header fails its CRC-16: the PSDU was not demodulated";
  } else if (!d.rateKnown) {
    a.caution = "the PLCP header's SIGNAL names no 802.11b rate: the PSDU was not demodulated";
  } else if (!a.psduComplete) {
    a.caution = "the capture ends before the packet does: the PSDU was cut after " + std::to_string(a.decodedOctets) +
                " of its " + std::to_string(a.octets) + " octets; its CRC-32 was not checked";
  } else {
    std::vector<std::uint8_t> octets(static_cast<std::size_t>(a.decodedOctets), 0);
    for (std::size_t i = 0; i < octets.size() * 8; ++i) octets[i / 8] |= static_cast<std::uint8_t>(d.psduBits[i] << (i % 8));
    a.fcsOk = octets.size() > 4 && phy::FcsValid(octets);
  }
  auto toCaptureSample = [&](int chip) { return (fine.t0 + chip * fine.step - 0.5 * fine.step) * toCapture; };
  a.sectionStarts = {toCaptureSample(0), toCaptureSample(d.headerChip), toCaptureSample(d.psduChip)};

  // Carrier: frequency, phase and phase noise from the symbols' phases.
  const auto n = static_cast<std::size_t>(d.endChip);
  const PhaseTrend trend = FitPhase(std::span(chips).first(n), d.reference, d.symbolChips, kChipSec, kFreqBlockSec);
  const double cfoHz = fine.w * kCoreRateHz / (2.0 * std::numbers::pi) + trend.radPerSec / (2.0 * std::numbers::pi);
  a.freqErrHz = cfoHz;
  a.rmsPhaseNoiseDeg = trend.rmsResidualDeg;
  const double chipStartSec = toCaptureSample(0) / sampleRate + 0.5 * kChipSec;
  for (std::size_t i = 0; i < trend.blockHz.size(); ++i) {
    a.freqVectorHz.push_back(cfoHz - trend.radPerSec / (2.0 * std::numbers::pi) + trend.blockHz[i]);
    a.freqVectorTimeSec.push_back(chipStartSec + trend.blockTimeSec[i]);
  }
  a.clockErrPpm = clockPpm;
  if (carrierHz > 0.0) {
    const double implied = cfoHz / carrierHz * 1e6;
    // Locked when the two agree within what the timing drift can resolve
    // over the packet (a fiftieth of a chip) or 2 ppm.
    const double resolvable = 0.02 / std::max(1.0, static_cast<double>(d.endChip)) * 1e6;
    a.lockedClock = std::abs(implied - clockPpm) <= std::max(2.0, resolvable);
  } else {
    a.lockedClock = (d.header.service & kServiceLockedClocks) != 0;
  }

  std::vector<Complex> y(n);
  {
    Complex turn = std::polar(1.0, -trend.phaseRad);
    const Complex advance = std::polar(1.0, -trend.radPerSec * kChipSec);
    for (std::size_t k = 0; k < n; ++k) {
      if ((k & 255u) == 0) turn = std::polar(1.0, -(trend.phaseRad + trend.radPerSec * static_cast<double>(k) * kChipSec));
      y[k] = chips[k] * turn;
      turn *= advance;
    }
  }
  // Chips of the ideal reference through the reference filter.
  const std::vector<Complex> ideal = FilteredReference(d.reference, settings.referenceFilter);

  const Region all{std::min<std::size_t>(kRampChips, n), n > static_cast<std::size_t>(kRampChips) ? n - kRampChips : n};
  // The image can be told from the signal only where chips leave the
  // preamble's axis (DQPSK and CCK).
  a.iqKnown = !d.longPreamble || (d.rateKnown && d.rate != Rate::k1Mbps && d.endChip > d.psduChip);
  LinearFit fit = FitWidelyLinear(y, ideal, all.first, all.last, a.iqKnown);
  double burstPower = 0.0;
  for (std::size_t i = burst.start; i < burst.stop; ++i) burstPower += std::norm(x[i]);
  burstPower /= static_cast<double>(burst.stop - burst.start);
  a.loLeakageDbc = Db10(std::norm(fit.d) / burstPower);
  const LinearFit rawFit = fit;
  if (settings.dcRemoval == 1) {
    for (Complex& v : y) v -= fit.d;
  }
  if (settings.equalizerTaps > 1) {
    y = Equalise(y, ideal, all.first, all.last, settings.equalizerTaps);
    const Complex dc = settings.dcRemoval == 1 ? Complex(0.0) : fit.d;
    fit = FitWidelyLinear(y, ideal, all.first, all.last, a.iqKnown);
    fit.d = dc;
  }
  if (a.iqKnown) {
    // y = m s + n s*: a = m + n = gI cos(p/2) + j gQ sin(p/2), b = m - n =
    // gQ cos(p/2) - j gI sin(p/2), up to the common gain and phase of m.
    const Complex rot = std::polar(1.0, -std::arg(fit.m));
    const Complex am = (fit.m + fit.n) * rot, bm = (fit.m - fit.n) * rot;
    const double gI = std::hypot(am.real(), bm.imag());
    const double gQ = std::hypot(bm.real(), am.imag());
    a.iqGain = gI > 0.0 ? gQ / gI : 1.0;
    a.iqPhaseDeg = 2.0 * std::atan2(am.imag() - bm.imag(), am.real() + bm.real()) * 180.0 / std::numbers::pi;
  }

  // Error vectors against the ideal chips, on the ideal chips' scale. The
  // IQ image stays in them (a transmitter impairment); the carrier leakage
  // too unless dcRemoval took it out.
  std::vector<Complex> e(n), normalised(n);
  const Complex unit = 1.0 / fit.m;
  for (std::size_t k = 0; k < n; ++k) {
    normalised[k] = y[k] * unit;
    e[k] = normalised[k] - ideal[k];
  }
  const Region preamble{all.first, std::min<std::size_t>(static_cast<std::size_t>(d.headerChip), all.last)};
  const Region header{static_cast<std::size_t>(d.headerChip), std::min<std::size_t>(static_cast<std::size_t>(d.psduChip), all.last)};
  const Region psdu{static_cast<std::size_t>(d.psduChip), all.last};
  a.evmRms = RmsEvm(e, all);
  a.evmPreamble = RmsEvm(e, preamble);
  a.evmHeader = RmsEvm(e, header);
  a.evmPsdu = RmsEvm(e, psdu);
  const std::vector<Complex> folded = FoldChips(normalised);
  a.evmPeak = WorstPeakEvm(folded, all);
  a.evmPeakPreamble = WorstPeakEvm(folded, preamble);
  a.evmPeakHeader = WorstPeakEvm(folded, header);
  a.evmPeakPsdu = WorstPeakEvm(folded, psdu);
  const std::size_t errFirst = static_cast<std::size_t>(d.psduChip);
  const std::size_t errLast = std::min(n, errFirst + kErrorVectorChips);
  a.errorVectors.assign(e.begin() + static_cast<long>(std::min(errFirst, n)), e.begin() + static_cast<long>(std::max(errFirst, errLast)));

  // Eye: the in-phase part between the chip instants of the PSDU's first chips.
  const int eyeChips = std::min(kEyeChips, d.endChip - d.psduChip);
  if (eyeChips > 0) {
    std::vector<Complex> eye;
    const double t0 = fine.t0 + d.psduChip * fine.step;
    Interpolate(filtered, t0, fine.step / kEyePointsPerChip, static_cast<std::size_t>(eyeChips * kEyePointsPerChip),
                fine.w, eye);
    const Complex removed = settings.dcRemoval == 1 ? rawFit.d : Complex(0.0);
    for (std::size_t i = 0; i < eye.size(); ++i) {
      const double t = (d.psduChip + static_cast<double>(i) / kEyePointsPerChip) * kChipSec;
      const Complex v = eye[i] * std::polar(1.0, -(trend.phaseRad + trend.radPerSec * t));
      a.eye.push_back(((v - removed) / rawFit.m).real());
    }
  }
  timer.Stop(StageTimes::kMetrics);
  return a;
}

}  // namespace emu::wlan::dsss
