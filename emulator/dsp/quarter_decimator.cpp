#include "dsp/quarter_decimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace emu::dsp {
namespace {

using Complex = std::complex<double>;

// Kaiser window parameter for 86 dB: 0.1102 (A - 8.7).
constexpr double kBeta = 0.1102 * (86.0 - 8.7);

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 100 && term > sum * 1e-17; ++k) {
    term *= x * x / 4.0 / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// Half-band filter with taps at -K..K: 1/2 at the centre, zero at the other
// even offsets, sin(pi k / 2) / (pi k) under a Kaiser window at the odd
// ones, those scaled to add up to 1/2 so that DC passes with gain 1. Pairs:
// taps[i] is the tap at offsets +-(2i + 1).
template <int K>
struct HalfBand {
  static constexpr int kPairs = (K + 1) / 2;
  std::array<double, kPairs> taps{};
  HalfBand() {
    double sum = 0.0;
    for (int i = 0; i < kPairs; ++i) {
      const double k = 2.0 * i + 1.0;
      const double r = k / (K + 1);
      taps[static_cast<std::size_t>(i)] = std::sin(std::numbers::pi * k / 2.0) / (std::numbers::pi * k) *
                                          BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
      sum += 2.0 * taps[static_cast<std::size_t>(i)];
    }
    for (double& t : taps) t *= 0.5 / sum;
  }
};

// 80 -> 40 MS/s: passband 8.3 MHz, stopband from 31.7 MHz (transition 0.29
// of the rate): 23 taps, -81.6 dB. 40 -> 20 MS/s: 8.3 / 11.7 MHz
// (transition 0.085): 63 taps, -84.2 dB.
constexpr int kFirstK = 11;
constexpr int kSecondK = 31;

// Two complex samples, (re, im) of sample j and then of j + 1, in one
// 16-byte vector (SSE2 on x86; any target's vector or scalar code elsewhere).
typedef float Pair __attribute__((vector_size(16)));

// A stage's taps in single precision.
template <int K>
std::array<float, HalfBand<K>::kPairs> FloatTaps(const HalfBand<K>& filter) {
  std::array<float, HalfBand<K>::kPairs> taps{};
  for (std::size_t i = 0; i < taps.size(); ++i) taps[i] = static_cast<float>(filter.taps[i]);
  return taps;
}

template <typename V>
[[gnu::always_inline]] inline void Load(V* v, const float* at) {
  std::memcpy(v, at, sizeof *v);
}

// Outputs 2p .. of a stage into *out, as many as a vector V of (re, im)
// float pairs holds. Inlined into each loop, so it takes the vector width
// and instruction set of the loop it is in; pointers only, so no vector
// crosses a call.
template <typename V, std::size_t kPairs>
[[gnu::always_inline]] inline void FilterAt(const std::array<float, kPairs>& taps, const float* even, const float* odd,
                                            std::size_t p, V* out) {
  const auto j = static_cast<std::ptrdiff_t>(2 * p);
  V a, b{}, x, y;
  Load(&a, even + 2 * j);
  a *= 0.5f;
  for (std::size_t i = 0; i < kPairs; i += 2) {
    const auto at = static_cast<std::ptrdiff_t>(i);
    Load(&x, odd + 2 * (j - at - 1));
    Load(&y, odd + 2 * (j + at));
    a += taps[i] * (x + y);
    if (i + 1 < kPairs) {
      Load(&x, odd + 2 * (j - at - 2));
      Load(&y, odd + 2 * (j + at + 1));
      b += taps[i + 1] * (x + y);
    }
  }
  *out = a + b;
}

// One half-band stage on the polyphase streams of its input: even[m] =
// x[2m] and odd[m] = x[2m + 1], complex floats stored (re, im). Output
// y[j] = x[2j] / 2 + sum_i taps[i] (x[2j - 2i - 1] + x[2j + 2i + 1])
//      = even[j] / 2 + sum_i taps[i] (odd[j - i - 1] + odd[j + i]),
// so consecutive outputs read consecutive samples of each stream: two
// outputs per vector. `odd` points at odd[0] with kPairs readable samples
// before it; both streams are readable (zero outside the signal) up to
// index outPairs * 2 + kPairs. `store(j, v)` takes outputs 2j and 2j + 1,
// for j from `first` to outPairs - 1.
template <int K, typename Store>
void HalveStreams(const HalfBand<K>& filter, const float* even, const float* odd, std::size_t first,
                  std::size_t outPairs, Store store) {
  const auto taps = FloatTaps(filter);
  for (std::size_t p = first; p < outPairs; ++p) {
    Pair v;
    FilterAt(taps, even, odd, p, &v);
    store(p, v);
  }
}

// Not on Windows, where GCC keeps the stack aligned to 16 bytes only and
// may spill 32- and 64-byte vectors to slots that are not aligned for them.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define ZREMU_DECIMATOR_AVX512 1

// HalveStreams with a vector V of several output pairs, inlined into the
// loop compiled for AVX-512 (eight outputs per vector) and used where the
// processor has it: each output's multiplications and additions are the
// narrow loop's in the same order (no fused multiply-add), so the outputs
// are the same to the bit. Pairs the wide loop leaves go through the narrow
// one. (A 32-byte AVX loop measured slower than the narrow one: 424 to 434
// against 403 to 425 us per 54 Mbit/s packet in three side-by-side runs.)
template <typename V, int K, typename Store>
[[gnu::always_inline]] inline void HalveStreamsWide(const HalfBand<K>& filter, const float* even, const float* odd,
                                                    std::size_t outPairs, Store store) {
  constexpr std::size_t kPairsPerVector = sizeof(V) / sizeof(Pair);
  const auto taps = FloatTaps(filter);
  std::size_t p = 0;
  for (; p + kPairsPerVector <= outPairs; p += kPairsPerVector) {
    V sum;
    FilterAt(taps, even, odd, p, &sum);
    for (std::size_t i = 0; i < kPairsPerVector; ++i) {
      Pair part;
      std::memcpy(&part, reinterpret_cast<const char*>(&sum) + i * sizeof part, sizeof part);
      store(p + i, part);
    }
  }
  HalveStreams(filter, even, odd, p, outPairs, store);
}

// AVX-512 brings fused multiply-add, which the compiler would otherwise
// use for the products and sums and so round them differently: this file is
// compiled with -ffp-contract=off (CMakeLists.txt), which GCC and clang both
// take.
template <int K, typename Store>
__attribute__((target("avx512f"))) void HalveStreamsAvx512(
    const HalfBand<K>& filter, const float* even, const float* odd, std::size_t outPairs, Store store) {
  typedef float Octet __attribute__((vector_size(64)));
  HalveStreamsWide<Octet>(filter, even, odd, outPairs, store);
}
#endif

template <int K, typename Store>
void Halve(DecimatorKernel kernel, const HalfBand<K>& filter, const float* even, const float* odd,
           std::size_t outPairs, Store store) {
#if ZREMU_DECIMATOR_AVX512
  if (kernel == DecimatorKernel::Avx512) {
    HalveStreamsAvx512(filter, even, odd, outPairs, store);
    return;
  }
#endif
  (void)kernel;
  HalveStreams(filter, even, odd, 0, outPairs, store);
}

}  // namespace

bool DecimatorKernelAvailable(DecimatorKernel kernel) {
#if ZREMU_DECIMATOR_AVX512
  if (kernel == DecimatorKernel::Avx512) return __builtin_cpu_supports("avx512f") != 0;
#endif
  return kernel == DecimatorKernel::Narrow;
}

void DecimateByFour(std::span<const Complex> input, std::vector<Complex>& output) {
  static const DecimatorKernel best =
      DecimatorKernelAvailable(DecimatorKernel::Avx512) ? DecimatorKernel::Avx512 : DecimatorKernel::Narrow;
  DecimateByFourWith(best, input, output);
}

void DecimateByFourWith(DecimatorKernel kernel, std::span<const Complex> input, std::vector<Complex>& output) {
  if (!DecimatorKernelAvailable(kernel)) kernel = DecimatorKernel::Narrow;
  static const HalfBand<kFirstK> first;
  static const HalfBand<kSecondK> second;
  constexpr std::size_t kFirstPad = HalfBand<kFirstK>::kPairs + 2;
  constexpr std::size_t kSecondPad = HalfBand<kSecondK>::kPairs + 2;
  const std::size_t n = input.size();
  const std::size_t half = (n + 1) / 2;
  const std::size_t quarter = (half + 1) / 2;
  // Output pairs of each stage, and the samples each stream must hold.
  const std::size_t firstPairs = (half + 1) / 2;
  const std::size_t secondPairs = (quarter + 1) / 2;
  thread_local std::vector<float> even1, odd1, even2, odd2, out;
  // Stage 1's polyphase streams of the input, zero outside it (single
  // precision keeps the rounding near -140 dB, far below any EVM measured).
  // Only what the samples leave is cleared: the buffers are kept from one
  // call to the next.
  const auto clearFrom = [](std::vector<float>& v, std::size_t from) {
    std::fill(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(), 0.0f);
  };
  even1.resize(2 * (2 * firstPairs + kFirstPad));
  odd1.resize(2 * (kFirstPad + 2 * firstPairs + kFirstPad));
  clearFrom(even1, 2 * ((n + 1) / 2));
  std::fill_n(odd1.begin(), 2 * kFirstPad, 0.0f);
  clearFrom(odd1, 2 * kFirstPad + 2 * (n / 2));
  float* odd1Zero = odd1.data() + 2 * kFirstPad;
  // Each sample's (re, im) to single precision (with SSE2 both parts in one
  // conversion, rounded as the casts round).
  const auto toFloats = [](const Complex& z, float* to) {
#if defined(__SSE2__)
    _mm_storel_pi(reinterpret_cast<__m64*>(to), _mm_cvtpd_ps(_mm_loadu_pd(reinterpret_cast<const double*>(&z))));
#else
    to[0] = static_cast<float>(z.real());
    to[1] = static_cast<float>(z.imag());
#endif
  };
  float* even1Data = even1.data();
  const Complex* in = input.data();
  for (std::size_t m = 0; 2 * m + 1 < n; ++m) {
    toFloats(in[2 * m], even1Data + 2 * m);
    toFloats(in[2 * m + 1], odd1Zero + 2 * m);
  }
  if (n % 2 != 0) toFloats(in[n - 1], even1Data + n - 1);
  // Stage 1 writes its outputs straight into stage 2's streams.
  even2.resize(2 * (2 * secondPairs + kSecondPad));
  odd2.resize(2 * (kSecondPad + 2 * secondPairs + kSecondPad));
  clearFrom(even2, 2 * firstPairs);
  std::fill_n(odd2.begin(), 2 * kSecondPad, 0.0f);
  clearFrom(odd2, 2 * kSecondPad + 2 * firstPairs);
  float* odd2Zero = odd2.data() + 2 * kSecondPad;
  Halve(kernel, first, even1.data(), odd1Zero, firstPairs, [&](std::size_t p, Pair v) {
    std::memcpy(&even2[2 * p], &v, 2 * sizeof(float));
    std::memcpy(odd2Zero + 2 * p, reinterpret_cast<const char*>(&v) + 2 * sizeof(float), 2 * sizeof(float));
  });
  // The middle signal has `half` samples; one computed past its end (odd
  // `half`) is not part of it.
  if (half % 2 != 0) {
    odd2Zero[2 * (half / 2)] = 0.0f;
    odd2Zero[2 * (half / 2) + 1] = 0.0f;
  }
  out.resize(4 * secondPairs);
  Halve(kernel, second, even2.data(), odd2Zero, secondPairs,
        [&](std::size_t p, Pair v) { std::memcpy(&out[4 * p], &v, sizeof v); });
  output.resize(quarter);
  const float* result = out.data();
  Complex* to = output.data();
  for (std::size_t m = 0; m < quarter; ++m) {
#if defined(__SSE2__)
    _mm_storeu_pd(reinterpret_cast<double*>(to + m),
                  _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(result + 2 * m)))));
#else
    to[m] = {result[2 * m], result[2 * m + 1]};
#endif
  }
}

}  // namespace emu::dsp
