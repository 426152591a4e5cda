#include "dsp/ofdm_track.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/ofdm_demap.h"

namespace emu::dsp::ofdm {
namespace {

constexpr std::size_t kBins = phy::kFftSize;
constexpr double kPi = std::numbers::pi;

std::size_t Bin(int k) { return static_cast<std::size_t>(phy::FftBin(k)); }

// Known pilot value of subcarrier index p (0..3) in DATA symbol n.
double PilotValue(std::size_t p, int n) {
  return phy::kPilotValues[p] * phy::PilotPolarity(n + 1);
}

Complex PilotCorrelation(std::span<const Complex> row, const ChannelEstimate& channel, int n,
                         double* weightSum) {
  Complex sum = 0.0;
  double weights = 0.0;
  for (std::size_t p = 0; p < phy::kNumPilots; ++p) {
    const std::size_t bin = Bin(phy::kPilotSubcarriers[p]);
    const double w = std::norm(channel.h[bin]);
    sum += w * row[bin] * PilotValue(p, n);
    weights += w;
  }
  if (weightSum != nullptr) *weightSum = weights;
  return sum;
}

// atan(t) for |t| <= tan(pi / 8) as t (1 - t^2/3 + t^4/5 - ... + t^20/21),
// the series exact to 1e-9 there; coefficients 1/1, -1/3, .. 1/21 and the
// Horner steps from the last.
constexpr std::array<double, 11> kAtanSeries = [] {
  std::array<double, 11> c{};
  for (int k = 1; k <= 21; k += 2) c[static_cast<std::size_t>(k / 2)] = (k % 4 == 1 ? 1.0 : -1.0) / k;
  return c;
}();
constexpr double kTanEighth = 0.41421356237309505;

// arg(z) for the small residual phases of a derotated subcarrier, within
// 1e-9 rad anywhere: the quadrant and octant reduce it to atan(t) with
// |t| <= tan(pi / 8) (atan(t) = pi/4 + atan((t - 1) / (t + 1)) brings t
// above tan(pi/8) down), where the series holds.
double Angle(Complex z) {
  const double x = std::abs(z.real()), y = std::abs(z.imag());
  if (!(x > 0.0 || y > 0.0)) return 0.0;
  // atan(y / x) for 0 <= y <= x (the other octant by pi/2 - atan(x / y)).
  const bool swapped = y > x;
  double t = swapped ? x / y : y / x;
  const bool shifted = t > kTanEighth;
  if (shifted) t = (t - 1.0) / (t + 1.0);
  const double t2 = t * t;
  double series = kAtanSeries[10];
  for (std::size_t k = 10; k-- > 0;) series = kAtanSeries[k] + t2 * series;
  double a = t * series;
  if (shifted) a += kPi / 4.0;
  if (swapped) a = kPi / 2.0 - a;
  if (z.real() < 0.0) a = kPi - a;
  return z.imag() < 0.0 ? -a : a;
}

}  // namespace

void Angles(const Complex* z, std::size_t count, double* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Two at a time, every branch of Angle taken as a selection between both
  // of its results: the same operations on each value, so the same angles.
  const __m128d zero = _mm_setzero_pd(), sign = _mm_set1_pd(-0.0), tanEighth = _mm_set1_pd(kTanEighth),
                one = _mm_set1_pd(1.0), quarter = _mm_set1_pd(kPi / 4.0), halfPi = _mm_set1_pd(kPi / 2.0),
                pi = _mm_set1_pd(kPi);
  const auto select = [](__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
  };
  for (; i + 2 <= count; i += 2) {
    const __m128d first = _mm_loadu_pd(reinterpret_cast<const double*>(z + i));
    const __m128d second = _mm_loadu_pd(reinterpret_cast<const double*>(z + i + 1));
    const __m128d re = _mm_unpacklo_pd(first, second), im = _mm_unpackhi_pd(first, second);
    const __m128d x = _mm_andnot_pd(sign, re), y = _mm_andnot_pd(sign, im);
    const __m128d swapped = _mm_cmpgt_pd(y, x);
    __m128d t = select(swapped, _mm_div_pd(x, y), _mm_div_pd(y, x));
    const __m128d shifted = _mm_cmpgt_pd(t, tanEighth);
    t = select(shifted, _mm_div_pd(_mm_sub_pd(t, one), _mm_add_pd(t, one)), t);
    const __m128d t2 = _mm_mul_pd(t, t);
    __m128d series = _mm_set1_pd(kAtanSeries[10]);
    for (std::size_t k = 10; k-- > 0;) series = _mm_add_pd(_mm_set1_pd(kAtanSeries[k]), _mm_mul_pd(t2, series));
    __m128d a = _mm_mul_pd(t, series);
    a = select(shifted, _mm_add_pd(a, quarter), a);
    a = select(swapped, _mm_sub_pd(halfPi, a), a);
    a = select(_mm_cmplt_pd(re, zero), _mm_sub_pd(pi, a), a);
    a = select(_mm_cmplt_pd(im, zero), _mm_xor_pd(a, sign), a);
    // Zero for z = 0 (and NaN parts), as Angle.
    a = _mm_and_pd(a, _mm_or_pd(_mm_cmpgt_pd(x, zero), _mm_cmpgt_pd(y, zero)));
    _mm_storeu_pd(out + i, a);
  }
#endif
  for (; i < count; ++i) out[i] = Angle(z[i]);
}

double PilotPhase(std::span<const Complex> row, const ChannelEstimate& channel, int n) {
  return std::arg(PilotCorrelation(row, channel, n, nullptr));
}

double PilotAmplitude(std::span<const Complex> row, const ChannelEstimate& channel, int n) {
  double weights = 0.0;
  const Complex sum = PilotCorrelation(row, channel, n, &weights);
  return weights > 0.0 ? std::abs(sum) / weights : 1.0;
}

std::vector<double> CommonPhase(std::span<const Complex> rows, const ChannelEstimate& channel,
                                int numSymbols) {
  std::vector<double> phase(static_cast<std::size_t>(numSymbols));
  for (int n = 0; n < numSymbols; ++n) {
    phase[static_cast<std::size_t>(n)] =
        PilotPhase(rows.subspan(static_cast<std::size_t>(n) * kBins, kBins), channel, n);
  }
  return Unwrap(phase);
}

double PhaseJitter(std::span<const double> unwrappedPhase) {
  const std::size_t count = unwrappedPhase.size();
  if (count < 3) return 0.0;
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double x = static_cast<double>(n);
    sx += x;
    sy += unwrappedPhase[n];
    sxx += x * x;
    sxy += x * unwrappedPhase[n];
  }
  const double c = static_cast<double>(count);
  const double slope = (c * sxy - sx * sy) / (c * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / c;
  double sum = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double r = unwrappedPhase[n] - intercept - slope * static_cast<double>(n);
    sum += r * r;
  }
  return std::sqrt(sum / c);
}

std::vector<Complex> KnownPilots(int numSymbols) {
  std::vector<Complex> pilots(static_cast<std::size_t>(numSymbols) * kBins);
  for (int n = 0; n < numSymbols; ++n) {
    for (std::size_t p = 0; p < phy::kNumPilots; ++p) {
      pilots[static_cast<std::size_t>(n) * kBins + Bin(phy::kPilotSubcarriers[p])] = PilotValue(p, n);
    }
  }
  return pilots;
}

std::vector<Complex> Decide(std::span<const Complex> rows, int numSymbols, int bitsPerSubcarrier) {
  std::vector<Complex> decided(rows.size());
  for (int n = 0; n < numSymbols; ++n) {
    const std::size_t base = static_cast<std::size_t>(n) * kBins;
    for (std::size_t p = 0; p < phy::kNumPilots; ++p) {
      decided[base + Bin(phy::kPilotSubcarriers[p])] = PilotValue(p, n);
    }
    NearestPoints(rows.subspan(base, kBins), bitsPerSubcarrier, std::span(decided).subspan(base, kBins));
  }
  return decided;
}

double EstimateClockDrift(std::span<const Complex> rows, std::span<const Complex> reference,
                          const ChannelEstimate& channel, int numSymbols) {
  std::array<double, kNumOccupied> channelPower{};
  for (std::size_t i = 0; i < kNumOccupied; ++i) channelPower[i] = std::norm(channel.h[Bin(kOccupied[i])]);
  double numerator = 0.0;
  double denominator = 0.0;
  // Per symbol, for the subcarriers with a reference (the others add
  // nothing): which they are, the received value turned by the reference,
  // and then derotated by the common phase.
  std::array<std::size_t, kNumOccupied> which{};
  std::array<Complex, kNumOccupied> turned{}, about{};
  std::array<double, kNumOccupied> phases{};
  for (int n = 0; n < numSymbols; ++n) {
    const std::size_t base = static_cast<std::size_t>(n) * kBins;
    std::size_t used = 0;
    for (std::size_t i = 0; i < kNumOccupied; ++i)
      if (reference[base + Bin(kOccupied[i])] != 0.0) which[used++] = i;
    // Common phase of the symbol from all its references, so that the
    // slope across the subcarriers is measured about it.
    Complex common = 0.0;
    for (std::size_t u = 0; u < used; ++u) {
      const std::size_t at = base + Bin(kOccupied[which[u]]);
      turned[u] = Multiply(rows[at], std::conj(reference[at]));
      common += channelPower[which[u]] * turned[u];
    }
    const double commonSize = std::abs(common);
    const Complex derotate = commonSize > 0.0 ? std::conj(common) / commonSize : Complex(1.0);
    for (std::size_t u = 0; u < used; ++u) about[u] = Multiply(turned[u], derotate);
    Angles(about.data(), used, phases.data());
    // Radians per subcarrier index of this symbol's delay.
    const double x1 = 2.0 * kPi * SymbolDelay(n) / phy::kFftSize;
    for (std::size_t u = 0; u < used; ++u) {
      const std::size_t i = which[u];
      const double w = channelPower[i] * std::norm(reference[base + Bin(kOccupied[i])]);
      const double x = x1 * kOccupied[i];
      numerator += w * phases[u] * x;
      denominator += w * x * x;
    }
  }
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

void RemoveClockDrift(std::span<Complex> rows, int numSymbols, double drift) {
  // exp(-j 2 pi k tau / 64) for k = -26 .. 26, stepped from k = -26 by one
  // subcarrier's turn (53 products keep the rounding near 1e-14). Four
  // symbols go side by side, so their chains of products overlap.
  constexpr int kSide = 4;
  for (int first = 0; first < numSymbols; first += kSide) {
    const int lanes = std::min(kSide, numSymbols - first);
    std::array<Complex, kSide> step{}, turn{};
    std::array<Complex*, kSide> row{};
    for (int l = 0; l < lanes; ++l) {
      const double tau = drift * SymbolDelay(first + l);
      const double w = -2.0 * kPi * tau / phy::kFftSize;
      step[static_cast<std::size_t>(l)] = Complex(std::cos(w), std::sin(w));
      turn[static_cast<std::size_t>(l)] = std::polar(1.0, -26.0 * w);
      row[static_cast<std::size_t>(l)] = rows.data() + static_cast<std::size_t>(first + l) * kBins;
    }
    for (int k = -26; k <= 26; ++k) {
      for (std::size_t l = 0; l < static_cast<std::size_t>(lanes); ++l) {
        if (k != 0) row[l][Bin(k)] = Multiply(row[l][Bin(k)], turn[l]);
        turn[l] = Multiply(turn[l], step[l]);
      }
    }
  }
}

double TrackClockDrift(std::span<Complex> rows, const ChannelEstimate& channel, int numSymbols) {
  constexpr int kFirstStretch = 64;
  const std::vector<Complex> pilots = KnownPilots(numSymbols);
  double drift = 0.0;
  for (int span = std::min(numSymbols, kFirstStretch); span > 0; span = std::min(numSymbols, 4 * span)) {
    const double more = EstimateClockDrift(rows, pilots, channel, span);
    RemoveClockDrift(rows, numSymbols, more);
    drift += more;
    if (span == numSymbols) break;
  }
  return drift;
}

double PhaseSlope(std::span<const double> unwrappedPhase) {
  double numerator = 0.0, denominator = 0.0;
  for (std::size_t n = 0; n < unwrappedPhase.size(); ++n) {
    const double t = SymbolDelay(static_cast<int>(n));
    numerator += unwrappedPhase[n] * t;
    denominator += t * t;
  }
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

void RemovePhaseSlope(std::span<Complex> rows, int numSymbols, double slope) {
  for (int n = 0; n < numSymbols; ++n) {
    const Complex turn = std::polar(1.0, -slope * SymbolDelay(n));
    const std::size_t base = static_cast<std::size_t>(n) * kBins;
    for (std::size_t b = 0; b < kBins; ++b) rows[base + b] = Multiply(rows[base + b], turn);
  }
}

std::vector<double> Unwrap(std::span<const double> phase) {
  std::vector<double> out(phase.begin(), phase.end());
  for (std::size_t n = 1; n < out.size(); ++n) {
    out[n] = out[n - 1] + std::remainder(phase[n] - phase[n - 1], 2.0 * kPi);
  }
  return out;
}

std::vector<double> TrackedPhase(std::span<const double> unwrappedPhase, int mode) {
  const std::size_t count = unwrappedPhase.size();
  if (mode == 1) return std::vector<double>(count, 0.0);
  if (mode == 2) return {unwrappedPhase.begin(), unwrappedPhase.end()};
  // Mode 3: trend plus a moving average over 10 symbols (n - 4 .. n + 5,
  // clipped at the ends) of the residual, so a carrier offset is followed
  // exactly and only the symbol-to-symbol jitter is smoothed.
  const double slope = PhaseSlope(unwrappedPhase);
  std::vector<double> residual(count);
  for (std::size_t n = 0; n < count; ++n) residual[n] = unwrappedPhase[n] - slope * SymbolDelay(static_cast<int>(n));
  std::vector<double> out(count);
  for (std::size_t n = 0; n < count; ++n) {
    const std::size_t first = n >= 4 ? n - 4 : 0;
    const std::size_t last = std::min(count, n + 6);
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) sum += residual[i];
    out[n] = slope * SymbolDelay(static_cast<int>(n)) + sum / static_cast<double>(last - first);
  }
  return out;
}

void ApplyCorrection(std::span<Complex> rows, std::span<const double> phase, std::span<const double> gain) {
  for (std::size_t n = 0; n < phase.size(); ++n) {
    Complex c = std::polar(1.0, -phase[n]);
    if (!gain.empty() && gain[n] > 0.0) c /= gain[n];
    const std::size_t base = n * kBins;
    for (std::size_t b = 0; b < kBins; ++b) rows[base + b] = Multiply(rows[base + b], c);
  }
}

}  // namespace emu::dsp::ofdm
