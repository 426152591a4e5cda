#include "wlan/ofdm/ofdm_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace emu::dsp::ofdm {
namespace {

constexpr std::size_t kShortPeriod = 16;  // 0.8 us at 20 MS/s
constexpr std::size_t kCorrelationLength = 48;
constexpr double kShortTrainingMetric = 0.7;
constexpr std::size_t kShortPlateau = 32;
constexpr std::size_t kLongPeriod = 64;
constexpr std::size_t kLongCorrelationLength = 32;
constexpr double kLongTrainingMetric = 0.8;
constexpr std::size_t kLongPlateau = 16;

// The first run of `plateau` positions in a row, from `from` on (at most
// `searchLength` positions, none past x.size() - length - lag), where
// |sum x[n + i + lag] x*[n + i]|^2 >= metric^2 E1 E2 over i < length, E1 and
// E2 the energies of the two windows. Returns {start, end} of the run (end
// where the metric first falls again), or {0, 0} for none.
ShortTrainingSpan FindPlateau(std::span<const Complex> x, std::size_t from, std::size_t searchLength,
                              std::size_t lag, std::size_t length, double metric, std::size_t plateau) {
  if (x.size() < lag + length) return {};
  const std::size_t end = std::min(from + searchLength, x.size() - lag - length + 1);
  const double bound = metric * metric;
  std::size_t runStart = 0, run = 0;
  // The three window sums slide by one term in and one out, and are summed
  // afresh every kResum positions so that rounding cannot build up.
  constexpr std::size_t kResum = 64;
  Complex c = 0.0;
  double e1 = 0.0, e2 = 0.0;
  for (std::size_t n = from; n < end; ++n) {
    if ((n - from) % kResum == 0) {
      c = 0.0;
      e1 = e2 = 0.0;
      for (std::size_t i = 0; i < length; ++i) {
        const Complex a = x[n + i], b = x[n + i + lag];
        c += Multiply(b, std::conj(a));
        e1 += std::norm(a);
        e2 += std::norm(b);
      }
    } else {
      const Complex aOut = x[n - 1], bOut = x[n - 1 + lag];
      const Complex aIn = x[n + length - 1], bIn = x[n + length - 1 + lag];
      c += Multiply(bIn, std::conj(aIn)) - Multiply(bOut, std::conj(aOut));
      e1 += std::norm(aIn) - std::norm(aOut);
      e2 += std::norm(bIn) - std::norm(bOut);
    }
    if (e1 > 0.0 && e2 > 0.0 && std::norm(c) >= bound * e1 * e2) {
      if (run++ == 0) runStart = n;
    } else {
      if (run >= plateau) return {runStart, n};
      run = 0;
    }
  }
  if (run >= plateau) return {runStart, end};
  return {};
}

}  // namespace

namespace {

#if defined(__SSE2__)
// Four running values kept two to a vector, back into their array.
void Spill(__m128d low, __m128d high, std::array<double, 4>& to) {
  _mm_storeu_pd(&to[0], low);
  _mm_storeu_pd(&to[2], high);
}
#endif

// The vector loops of Slide, for a vector V of two or four doubles; inlined
// into each caller, so they take its vector width and instruction set.
// four[m] = ((p[m] + p[m + 1]) + p[m + 2]) + p[m + 3] for m from `from` to
// `to` (L at a time); returns where they stopped.
template <typename V>
[[gnu::always_inline]] inline std::size_t FourSums(const double* p, std::size_t from, std::size_t to, double* four) {
  constexpr std::size_t kLanes = sizeof(V) / sizeof(double);
  std::size_t m = from;
  for (; m + kLanes <= to; m += kLanes) {
    V a, b, c, d;
    std::memcpy(&a, p + m, sizeof a);
    std::memcpy(&b, p + m + 1, sizeof b);
    std::memcpy(&c, p + m + 2, sizeof c);
    std::memcpy(&d, p + m + 3, sizeof d);
    const V sum = a + b + c + d;
    std::memcpy(four + m, &sum, sizeof sum);
  }
  return m;
}

// The four running sums and their largest values (running[i] holds out[n]
// for n = i mod 4), four outputs a step from n on; returns where it stopped.
template <typename V>
[[gnu::always_inline]] inline std::size_t RunSums(const double* in, const double* gone, std::size_t n,
                                                  std::size_t count, double* out, double* running, double* largest) {
  constexpr std::size_t kLanes = sizeof(V) / sizeof(double), kVectors = 4 / kLanes;
  V run[kVectors], top[kVectors];
  std::memcpy(run, running, sizeof run);
  std::memcpy(top, largest, sizeof top);
  for (; n + 4 <= count; n += 4) {
    for (std::size_t r = 0; r < kVectors; ++r) {
      V entering, leaving;
      std::memcpy(&entering, in + n - 4 + kLanes * r, sizeof entering);
      std::memcpy(&leaving, gone + n - 4 + kLanes * r, sizeof leaving);
      run[r] = run[r] + (entering - leaving);
      if (out != nullptr) std::memcpy(out + n + kLanes * r, &run[r], sizeof run[r]);
      // std::max(top, run): run only where larger (a NaN run is passed over).
      top[r] = run[r] > top[r] ? run[r] : top[r];
    }
  }
  std::memcpy(running, run, sizeof run);
  std::memcpy(largest, top, sizeof top);
  return n;
}

typedef double Pair __attribute__((vector_size(16)));

// Not on Windows, where GCC keeps the stack aligned to 16 bytes only and
// may spill 32- and 64-byte vectors to slots that are not aligned for them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define ZREMU_SLIDE_AVX 1
// Both loops four doubles to a vector where the processor has AVX (the same
// additions and comparisons lane by lane).
__attribute__((target("avx"))) std::size_t FourSumsAvx(const double* p, std::size_t to, double* four) {
  typedef double Quad __attribute__((vector_size(32)));
  return FourSums<Quad>(p, 0, to, four);
}
__attribute__((target("avx"))) std::size_t RunSumsAvx(const double* in, const double* gone, std::size_t count,
                                                      double* out, double* running, double* largest) {
  typedef double Quad __attribute__((vector_size(32)));
  return RunSums<Quad>(in, gone, 4, count, out, running, largest);
}
#endif

// The sliding sums of `window` values, out[n] = out[n - 4] + (in - gone)
// with in and gone the sums of the four values entering and leaving the
// window (as four independent running sums, so the additions do not wait on
// each other; in vectors where the processor has them). The four-value sums
// are taken once per position into a buffer, so each output reads two of
// them instead of eight values. Writes every out[n] when `out` is given;
// returns the largest.
double Slide(std::span<const double> power, std::size_t window, double* out) {
  const std::size_t count = power.size() - window + 1;
  double sum = 0.0;
  for (std::size_t n = 0; n < window; ++n) sum += power[n];
  std::array<double, 4> running{sum, sum, sum, sum};
  for (std::size_t n = 1; n < std::min<std::size_t>(count, 4); ++n) {
    sum += power[n + window - 1] - power[n - 1];
    running[n] = sum;
  }
  if (out != nullptr) std::copy_n(running.begin(), std::min<std::size_t>(count, 4), out);
  if (count <= 4) return *std::max_element(running.begin(), running.begin() + static_cast<std::ptrdiff_t>(count));
  thread_local std::vector<double> four;
  const std::size_t fours = count - 4 + window;
  four.resize(fours);
  std::array<double, 4> largest = running;
  // Positions n + window - 4 (entering) and n - 4 (leaving) of out[n].
  const double* in = four.data() + window;
  const double* gone = four.data();
  std::size_t m = 0, n = 4;
#if ZREMU_SLIDE_AVX
  static const bool avx = __builtin_cpu_supports("avx") != 0;
  if (avx) {
    m = FourSumsAvx(power.data(), fours, four.data());
    n = RunSumsAvx(in, gone, count, out, running.data(), largest.data());
  }
#endif
  m = FourSums<Pair>(power.data(), m, fours, four.data());
  for (; m < fours; ++m) four[m] = power[m] + power[m + 1] + power[m + 2] + power[m + 3];
  n = RunSums<Pair>(in, gone, n, count, out, running.data(), largest.data());
  for (; n < count; ++n) {
    running[n % 4] = running[n % 4] + (in[n - 4] - gone[n - 4]);
    if (out != nullptr) out[n] = running[n % 4];
    largest[n % 4] = std::max(largest[n % 4], running[n % 4]);
  }
  return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

}  // namespace

double SlidingSums(std::span<const double> power, std::size_t window, std::vector<double>& out) {
  if (window == 0 || power.size() < window) {
    out.clear();
    return 0.0;
  }
  out.resize(power.size() - window + 1);
  return Slide(power, window, out.data());
}

double LargestSlidingSum(std::span<const double> power, std::size_t window) {
  if (window == 0 || power.size() < window) return 0.0;
  return Slide(power, window, nullptr);
}

namespace {

// The largest value and the sum of values[0 .. size) as four running maxima
// and sums (value n goes to sums n mod 4 in whole blocks of four, the rest
// to the first), the values given by value(n), which may also store them.
template <typename Value>
MaxAndSum LargestAndTotalOf(std::size_t size, Value value) {
  MaxAndSum result;
  if (size == 0) return result;
  const double first = value(0);
  std::array<double, 4> peak{first, first, first, first}, total{};
  std::size_t n = 0;
#if defined(__SSE2__)
  // The four running maxima and sums two to a vector; peak < v ? v : peak
  // is maxpd(v, peak).
  __m128d peak01 = _mm_set1_pd(first), peak23 = peak01, total01 = _mm_setzero_pd(), total23 = total01;
  for (; n + 4 <= size; n += 4) {
    const __m128d v01 = value.Two(n), v23 = value.Two(n + 2);
    total01 = _mm_add_pd(total01, v01);
    total23 = _mm_add_pd(total23, v23);
    peak01 = _mm_max_pd(v01, peak01);
    peak23 = _mm_max_pd(v23, peak23);
  }
  Spill(peak01, peak23, peak);
  Spill(total01, total23, total);
#else
  for (; n + 4 <= size; n += 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      const double v = value(n + i);
      total[i] += v;
      peak[i] = peak[i] < v ? v : peak[i];
    }
  }
#endif
  for (; n < size; ++n) {
    const double v = value(n);
    total[0] += v;
    peak[0] = peak[0] < v ? v : peak[0];
  }
  result.max = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
  result.sum = (total[0] + total[1]) + (total[2] + total[3]);
  return result;
}

// Values read from an array.
struct Stored {
  const double* values;
  double operator()(std::size_t n) const { return values[n]; }
#if defined(__SSE2__)
  __m128d Two(std::size_t n) const { return _mm_loadu_pd(values + n); }
#endif
};

}  // namespace

MaxAndSum LargestAndTotal(std::span<const double> values) {
  return LargestAndTotalOf(values.size(), Stored{values.data()});
}

ShortTrainingSpan FindShortTraining(std::span<const Complex> x, std::size_t from, std::size_t searchLength) {
  const ShortTrainingSpan found =
      FindPlateau(x, from, searchLength, kShortPeriod, kCorrelationLength, kShortTrainingMetric, kShortPlateau);
  if (found.plateauEnd == 0) {
    throw AnalysisFailure(kNoPacket, "not an OFDM packet: no 802.11a/g short training on the rising edge of a burst");
  }
  return found;
}

bool LongTrainingRepeats(std::span<const Complex> x, std::size_t from, std::size_t searchLength) {
  return FindPlateau(x, from, searchLength, kLongPeriod, kLongCorrelationLength, kLongTrainingMetric, kLongPlateau)
             .plateauEnd != 0;
}

}  // namespace emu::dsp::ofdm
