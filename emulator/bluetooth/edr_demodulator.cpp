#include "bluetooth/edr_demodulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bluetooth/bt_modulator.h"

namespace emu::bt {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr int kMatchedHalfSpan = 6;  // symbols each side
constexpr int kSyncSymbols = 11;     // reference and ten sync symbols

// Matched filter outputs at centre + k * period for k in [0, count).
std::vector<Complex> MatchedOutputs(std::span<const Complex> x, double centre, double period, std::size_t count,
                                    double omegaIHz, double rateHz) {
  std::vector<Complex> z(count);
  const int half = static_cast<int>(std::ceil(kMatchedHalfSpan * period));
  // One set of taps when the grid keeps the same fraction (period whole).
  std::vector<double> taps(static_cast<std::size_t>(2 * half + 1));
  double tapFraction = -1.0;
  // The header's carrier offset (ωi) comes off with a phasor that turns by
  // one symbol's worth each step.
  Complex derotate = std::polar(1.0, -2.0 * kPi * omegaIHz * centre / rateHz);
  const Complex step = std::polar(1.0, -2.0 * kPi * omegaIHz * period / rateHz);
  for (std::size_t k = 0; k < count; ++k) {
    const double c = centre + static_cast<double>(k) * period;
    const double base = std::floor(c);
    const double frac = c - base;
    if (std::fabs(frac - tapFraction) > 1e-6) {
      for (int i = -half; i <= half; ++i) {
        taps[static_cast<std::size_t>(i + half)] = SrrcPulse((static_cast<double>(i) - frac) / period, kSrrcRollOff);
      }
      tapFraction = frac;
    }
    Complex acc = 0.0;
    const long n0 = static_cast<long>(base);
    for (int i = -half; i <= half; ++i) {
      const long n = n0 + i;
      if (n >= 0 && static_cast<std::size_t>(n) < x.size()) acc += x[static_cast<std::size_t>(n)] * taps[static_cast<std::size_t>(i + half)];
    }
    z[k] = acc * derotate;
    derotate *= step;
  }
  return z;
}

// Nearest DPSK phase step: multiples of pi/4 (8DPSK) or odd ones only.
double NearestStep(double angle, bool eightPhase) {
  if (eightPhase) return std::round(angle / (kPi / 4)) * (kPi / 4);
  return (std::floor(angle / (kPi / 2)) + 0.5) * (kPi / 2);
}

// Mean squared phase-step error of z (a quick quality figure for timing).
double StepError(const std::vector<Complex>& z) {
  double sum = 0.0;
  for (std::size_t k = 1; k < z.size(); ++k) {
    const double a = std::arg(z[k] * std::conj(z[k - 1]));
    const double e = a - NearestStep(a, true);
    sum += e * e;
  }
  return z.size() > 1 ? sum / static_cast<double>(z.size() - 1) : 1e9;
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  const auto k = static_cast<std::size_t>(std::min<double>(static_cast<double>(v.size() - 1), std::ceil(q * static_cast<double>(v.size())) - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// Bits of a phase step, the inverse of DpskPhaseStep.
void AppendStepBits(double step, bool eightPhase, std::vector<std::uint8_t>& bits) {
  static const std::uint8_t kDqpsk[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  static const std::uint8_t kDpsk8[8][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1},
                                            {1, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 1, 1}};
  if (!eightPhase) {
    for (const auto& b : kDqpsk) {
      if (std::fabs(std::remainder(DpskPhaseStep(Modulation::Dqpsk, b) - step, 2 * kPi)) < 1e-6) {
        bits.insert(bits.end(), b, b + 2);
        return;
      }
    }
  } else {
    for (const auto& b : kDpsk8) {
      if (std::fabs(std::remainder(DpskPhaseStep(Modulation::Dpsk8, b) - step, 2 * kPi)) < 1e-6) {
        bits.insert(bits.end(), b, b + 3);
        return;
      }
    }
  }
}

double MeanPower(std::span<const Complex> x, double from, double to) {
  const auto a = static_cast<std::size_t>(std::max(0.0, std::ceil(from)));
  const auto b = std::min(x.size(), static_cast<std::size_t>(std::max(0.0, std::floor(to))));
  if (b <= a) return 0.0;
  double sum = 0.0;
  for (std::size_t n = a; n < b; ++n) sum += std::norm(x[n]);
  return sum / static_cast<double>(b - a);
}

}  // namespace

bool LooksLikeDpsk(std::span<const Complex> x, double headerEnd, double period, std::size_t stop) {
  // 20 symbols from 7 symbols after the header (past any guard of 4.75 to
  // 5.25 µs and the first sync symbols).
  const double from = headerEnd + 7.0 * period;
  const double to = std::min(static_cast<double>(stop), from + 20.0 * period);
  if (to - from < 5.0 * period) return false;
  double sum = 0.0;
  double sum2 = 0.0;
  std::size_t n = 0;
  for (auto k = static_cast<std::size_t>(from); k < static_cast<std::size_t>(to); ++k) {
    const double a = std::abs(x[k]);
    sum += a;
    sum2 += a * a;
    ++n;
  }
  const double mean = sum / static_cast<double>(n);
  const double var = sum2 / static_cast<double>(n) - mean * mean;
  // Constant-envelope GFSK keeps its spread under a few percent; SRRC-shaped
  // DPSK swings by tens of percent.
  return mean > 0.0 && std::sqrt(std::max(0.0, var)) / mean > 0.08;
}

EdrFigures DemodulateEdr(std::span<const Complex> x, double rateHz, double gfskFirst, double period,
                         std::size_t lastGfskSymbol, double omegaIHz, std::size_t stop, int bitsPerSymbol) {
  EdrFigures r;
  r.symbolPeriod = period;
  const double headerEnd = gfskFirst + (static_cast<double>(lastGfskSymbol) + 0.5) * period;
  // The reference symbol's centre: the guard (4.75 to 5.25 µs) and half a
  // symbol after the header; search +-0.8 µs around 5 µs in whole samples,
  // then refine the fraction.
  const double nominal = headerEnd + (kEdrGuardUs * 1e-6 * rateHz) + 0.5 * period;
  const int reach = static_cast<int>(std::ceil(0.8e-6 * rateHz));
  const std::size_t probe = 40;
  if (nominal + (probe + kMatchedHalfSpan) * period > static_cast<double>(stop)) return r;
  double best = nominal;
  double bestError = 1e9;
  for (int d = -reach; d <= reach; ++d) {
    const double e = StepError(MatchedOutputs(x, nominal + d, period, probe, omegaIHz, rateHz));
    if (e < bestError) {
      bestError = e;
      best = nominal + d;
    }
  }
  // Fine timing: golden-section search of the step error within +-1 sample.
  double lo = best - 1.0;
  double hi = best + 1.0;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  double c = hi - g * (hi - lo);
  double d = lo + g * (hi - lo);
  double fc = StepError(MatchedOutputs(x, c, period, probe, omegaIHz, rateHz));
  double fd = StepError(MatchedOutputs(x, d, period, probe, omegaIHz, rateHz));
  for (int it = 0; it < 18; ++it) {
    if (fc < fd) {
      hi = d;
      d = c;
      fd = fc;
      c = hi - g * (hi - lo);
      fc = StepError(MatchedOutputs(x, c, period, probe, omegaIHz, rateHz));
    } else {
      lo = c;
      c = d;
      fc = fd;
      d = lo + g * (hi - lo);
      fd = StepError(MatchedOutputs(x, d, period, probe, omegaIHz, rateHz));
    }
  }
  r.referencePosition = 0.5 * (lo + hi);
  // A DPSK part shows as clean phase steps: far below the 0.2 rad^2 of
  // random phases.
  if (bestError > 0.1) return r;

  // Every symbol whose centre lies inside the burst.
  const double span = (static_cast<double>(stop) - r.referencePosition) / period;
  const std::size_t total = span > 0.0 ? static_cast<std::size_t>(span) + 1 : 0;
  if (total < kSyncSymbols + 2) return r;
  r.z = MatchedOutputs(x, r.referencePosition, period, total, omegaIHz, rateHz);

  // Modulation: 8DPSK puts phase steps on even multiples of pi/4 too.
  bool eightPhase = bitsPerSymbol == 3;
  if (bitsPerSymbol == 0) {
    std::size_t even = 0;
    for (std::size_t k = kSyncSymbols; k < r.z.size(); ++k) {
      const double a = std::arg(r.z[k] * std::conj(r.z[k - 1]));
      if (std::lround(a / (kPi / 4)) % 2 == 0) ++even;
    }
    eightPhase = even * 5 > (r.z.size() - kSyncSymbols);  // over 20 %; DQPSK has none
  }
  r.found = true;
  r.modulation = eightPhase ? Modulation::Dpsk8 : Modulation::Dqpsk;
  for (std::size_t k = kSyncSymbols; k < r.z.size(); ++k) {
    const double a = std::arg(r.z[k] * std::conj(r.z[k - 1]));
    AppendStepBits(std::remainder(NearestStep(a, eightPhase), 2 * kPi), eightPhase, r.payloadBits);
  }
  return r;
}

void MeasureEdr(std::span<const Complex> x, double rateHz, double gfskFirst, std::size_t lastGfskSymbol,
                double omegaIHz, std::size_t symbols, EdrFigures& r) {
  const std::vector<Complex>& z = r.z;
  const double period = r.symbolPeriod;
  const bool eightPhase = r.modulation == Modulation::Dpsk8;
  r.symbols = std::min(symbols, z.size());
  // Blocks of 50 symbols from the first sync symbol: ω0, then DEVM.
  double firstBlockHz = 0.0;
  double sumE = 0.0;
  double sumZ = 0.0;
  const double step = 2.0 * kPi * period / rateHz;  // phase per symbol of 1 Hz
  for (std::size_t b0 = 1; b0 < r.symbols; b0 += kDevmBlockSymbols) {
    const std::size_t b1 = std::min(r.symbols, b0 + kDevmBlockSymbols);
    // Frequency of the block from the phase-step residuals (two passes:
    // decisions, then decisions with the first estimate removed).
    double omega = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
      Complex acc = 0.0;
      for (std::size_t k = b0; k < b1; ++k) {
        const double a = std::arg(z[k] * std::conj(z[k - 1])) - omega * step;
        const double s = NearestStep(a, k < static_cast<std::size_t>(kSyncSymbols) || eightPhase);
        acc += z[k] * std::conj(z[k - 1]) * std::polar(1.0, -s);
      }
      omega = std::arg(acc) / step;
    }
    if (b0 == 1) firstBlockHz = omega;
    r.blockOmega0.push_back(omega);
    double blockE = 0.0;
    double blockZ = 0.0;
    std::vector<double> errors;
    for (std::size_t k = b0; k < b1; ++k) {
      const Complex zk = z[k] * std::polar(1.0, -omega * step * static_cast<double>(k - b0 + 1));
      const Complex zp = z[k - 1] * std::polar(1.0, -omega * step * static_cast<double>(k - b0));
      const double s = NearestStep(std::arg(zk * std::conj(zp)), k < static_cast<std::size_t>(kSyncSymbols) || eightPhase);
      const double e = std::norm(zk - zp * std::polar(1.0, s));
      errors.push_back(e);
      blockE += e;
      blockZ += std::norm(zk);
    }
    const double meanZ = blockZ / static_cast<double>(b1 - b0);
    for (double e : errors) r.symbolDevm.push_back(std::sqrt(e / meanZ));
    sumE += blockE;
    sumZ += blockZ;
  }
  for (double w : r.blockOmega0) {
    if (std::fabs(w) > std::fabs(r.omega0Extreme)) r.omega0Extreme = w;
    if (std::fabs(w + omegaIHz) > std::fabs(r.omegaI0Extreme)) r.omegaI0Extreme = w + omegaIHz;
    if (std::fabs(w - firstBlockHz) > std::fabs(r.edrOnlyExtreme)) r.edrOnlyExtreme = w - firstBlockHz;
  }
  r.rmsDevm = sumZ > 0.0 ? std::sqrt(sumE / sumZ) : 0.0;
  r.peakDevm = r.symbolDevm.empty() ? 0.0 : *std::max_element(r.symbolDevm.begin(), r.symbolDevm.end());
  r.devm99 = Percentile(r.symbolDevm, 0.99);
  // Relative power: the GFSK part from its first symbol to the header's
  // end, the DPSK part from the reference symbol to the last symbol.
  const double headerEnd = gfskFirst + (static_cast<double>(lastGfskSymbol) + 0.5) * period;
  r.gfskPowerMw = MeanPower(x, gfskFirst, headerEnd);
  r.dpskPowerMw = MeanPower(x, r.referencePosition, r.referencePosition + static_cast<double>(r.symbols - 1) * period);
}

}  // namespace emu::bt
