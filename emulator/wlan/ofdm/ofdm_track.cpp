#include "wlan/ofdm/ofdm_track.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "wlan/ofdm/ofdm_demap.h"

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

// Angle of as many values as a vector V of doubles holds (re and im apart),
// every branch taken as a selection between both of its results: the same
// operations on each value, so the same angles. Inlined into each loop, so
// it takes the loop's vector width and instruction set; pointers only, so
// no vector crosses a call.
template <typename V, typename I>
[[gnu::always_inline]] inline void AngleLanes(const double* reIn, const double* imIn, double* out) {
  V re, im;
  std::memcpy(&re, reIn, sizeof re);
  std::memcpy(&im, imIn, sizeof im);
  const I magnitude = I{} + 0x7FFFFFFFFFFFFFFFLL;
  const V x = reinterpret_cast<V>(reinterpret_cast<I>(re) & magnitude);
  const V y = reinterpret_cast<V>(reinterpret_cast<I>(im) & magnitude);
  const I swapped = y > x;
  V t = swapped ? x / y : y / x;
  const I shifted = t > kTanEighth;
  t = shifted ? (t - 1.0) / (t + 1.0) : t;
  const V t2 = t * t;
  V series = V{} + kAtanSeries[10];
  for (std::size_t k = 10; k-- > 0;) series = kAtanSeries[k] + t2 * series;
  V a = t * series;
  a = shifted ? a + kPi / 4.0 : a;
  a = swapped ? kPi / 2.0 - a : a;
  a = re < 0.0 ? kPi - a : a;
  a = im < 0.0 ? -a : a;
  // Zero for z = 0 (and NaN parts), as Angle.
  a = (x > 0.0 || y > 0.0) ? a : V{};
  std::memcpy(out, &a, sizeof a);
}

// Real and imaginary parts of z[0 .. count) apart, for the vector loops.
void SplitParts(const Complex* z, std::size_t count, double* re, double* im) {
  for (std::size_t i = 0; i < count; ++i) {
    re[i] = z[i].real();
    im[i] = z[i].imag();
  }
}

// Not on Windows, where GCC keeps the stack aligned to 16 bytes only and
// may spill 32- and 64-byte vectors to slots that are not aligned for them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define ZREMU_ANGLES_AVX 1
// Four at a time with AVX where the processor has it (no fused
// multiply-add: the same operations as the narrow loop).
__attribute__((target("avx"))) std::size_t AnglesAvx(const double* re, const double* im, std::size_t count,
                                                    double* out) {
  typedef double Quad __attribute__((vector_size(32)));
  typedef long long QuadMask __attribute__((vector_size(32)));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) AngleLanes<Quad, QuadMask>(re + i, im + i, out + i);
  return i;
}
#endif

// Angles of re[i] + j im[i] for i < count.
void AnglesOfParts(const double* re, const double* im, std::size_t count, double* out) {
  std::size_t done = 0;
#if ZREMU_ANGLES_AVX
  static const bool avx = __builtin_cpu_supports("avx") != 0;
  if (avx) done = AnglesAvx(re, im, count, out);
#endif
  typedef double Pair __attribute__((vector_size(16)));
  typedef long long PairMask __attribute__((vector_size(16)));
  for (; done + 2 <= count; done += 2) AngleLanes<Pair, PairMask>(re + done, im + done, out + done);
  for (; done < count; ++done) out[done] = Angle(Complex(re[done], im[done]));
}

}  // namespace

void Angles(const Complex* z, std::size_t count, double* out) {
  std::array<double, kNumOccupied> re, im;
  for (std::size_t i = 0; i < count; i += re.size()) {
    const std::size_t block = std::min(count - i, re.size());
    SplitParts(z + i, block, re.data(), im.data());
    AnglesOfParts(re.data(), im.data(), block, out + i);
  }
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
  // Per symbol, for the subcarriers with a reference (the others add
  // nothing): which they are, the received value turned by the reference,
  // and then derotated by the common phase (real and imaginary parts apart).
  std::array<std::size_t, kNumOccupied> which{};
  std::array<Complex, kNumOccupied> turned{};
  std::array<double, kNumOccupied> aboutRe{}, aboutIm{}, phases{};
#if defined(__SSE2__)
  // Complex products two parts to a vector, as Multiply takes them: a b =
  // (ar br - ai bi, ar bi + ai br), the difference as the sum with the
  // negated product. The numerator and denominator go side by side.
  const __m128d imagSign = _mm_set_pd(-0.0, 0.0), realSign = _mm_set_pd(0.0, -0.0);
  const auto multiply = [realSign](__m128d a, __m128d b) {
    const __m128d first = _mm_mul_pd(_mm_unpacklo_pd(a, a), b);
    const __m128d second = _mm_mul_pd(_mm_unpackhi_pd(a, a), _mm_shuffle_pd(b, b, 1));
    return _mm_add_pd(first, _mm_xor_pd(second, realSign));
  };
  __m128d sums = _mm_setzero_pd();  // (numerator, denominator)
#else
  double numerator = 0.0;
  double denominator = 0.0;
#endif
  for (int n = 0; n < numSymbols; ++n) {
    const std::size_t base = static_cast<std::size_t>(n) * kBins;
    std::size_t used = 0;
    for (std::size_t i = 0; i < kNumOccupied; ++i)
      if (reference[base + Bin(kOccupied[i])] != 0.0) which[used++] = i;
    // Common phase of the symbol from all its references, so that the
    // slope across the subcarriers is measured about it.
    Complex common = 0.0;
#if defined(__SSE2__)
    __m128d commonParts = _mm_setzero_pd();
    for (std::size_t u = 0; u < used; ++u) {
      const std::size_t at = base + Bin(kOccupied[which[u]]);
      const __m128d t = multiply(_mm_loadu_pd(reinterpret_cast<const double*>(&rows[at])),
                                 _mm_xor_pd(_mm_loadu_pd(reinterpret_cast<const double*>(&reference[at])), imagSign));
      _mm_storeu_pd(reinterpret_cast<double*>(&turned[u]), t);
      commonParts = _mm_add_pd(commonParts, _mm_mul_pd(_mm_set1_pd(channelPower[which[u]]), t));
    }
    _mm_storeu_pd(reinterpret_cast<double*>(&common), commonParts);
#else
    for (std::size_t u = 0; u < used; ++u) {
      const std::size_t at = base + Bin(kOccupied[which[u]]);
      turned[u] = Multiply(rows[at], std::conj(reference[at]));
      common += channelPower[which[u]] * turned[u];
    }
#endif
    const double commonSize = std::abs(common);
    const Complex derotate = commonSize > 0.0 ? std::conj(common) / commonSize : Complex(1.0);
    for (std::size_t u = 0; u < used; ++u) {
      const Complex about = Multiply(turned[u], derotate);
      aboutRe[u] = about.real();
      aboutIm[u] = about.imag();
    }
    AnglesOfParts(aboutRe.data(), aboutIm.data(), used, phases.data());
    // Radians per subcarrier index of this symbol's delay.
    const double x1 = 2.0 * kPi * SymbolDelay(n) / phy::kFftSize;
    for (std::size_t u = 0; u < used; ++u) {
      const std::size_t i = which[u];
      const double w = channelPower[i] * std::norm(reference[base + Bin(kOccupied[i])]);
      const double x = x1 * kOccupied[i];
#if defined(__SSE2__)
      // (w phase x, w x x)
      sums = _mm_add_pd(sums, _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(w), _mm_set_pd(x, phases[u])), _mm_set1_pd(x)));
#else
      numerator += w * phases[u] * x;
      denominator += w * x * x;
#endif
    }
  }
#if defined(__SSE2__)
  alignas(16) double parts[2];
  _mm_store_pd(parts, sums);
  const double numerator = parts[0], denominator = parts[1];
#endif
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
