#include "wlan/ofdm/ofdm_demap.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace emu::dsp::ofdm {
namespace {

// K_MOD of Table 17-11 per N_BPSC: 1, 1/sqrt(2), 1/sqrt(10), 1/sqrt(42).
double Kmod(int bits) {
  switch (bits) {
    case 1: return 1.0;
    case 2: return 0.70710678118654752;
    case 4: return 0.31622776601683794;
    default: return 0.15430334996209191;
  }
}

// The odd integer amplitude (-(M-1)..M-1) nearest to v, for M levels.
double NearestLevel(double v, int levels) {
  const double top = levels - 1;
  const double level = 2.0 * std::floor(v / 2.0) + 1.0;
  return std::clamp(level, -top, top);
}

// v clipped to [-a, a] as (|v + a| - |v - a|) / 2: no branch to
// mispredict on noisy values (a comparison compiles to one here).
inline double ClipTo(double v, double a) { return 0.5 * (std::abs(v + a) - std::abs(v - a)); }

float Clip(double v) { return static_cast<float>(ClipTo(v, 1.0)); }

// Soft bits of one axis value v in units of K_MOD (points at odd integers),
// Gray-coded as Tables 17-9 to 17-11: first bit by the sign, then for 16-QAM
// the inner/outer ring (1 inside |v| < 2), for 64-QAM the ring inside 4 and
// then the band 2 < |v| < 6.
template <int kBitsPerAxis>
inline void AxisSoftBits(double v, double weight, float* out) {
  out[0] = Clip(weight * v);
  if constexpr (kBitsPerAxis >= 2) out[1] = Clip(weight * ((kBitsPerAxis == 2 ? 2.0 : 4.0) - std::abs(v)));
  if constexpr (kBitsPerAxis == 3) out[2] = Clip(weight * (2.0 - std::abs(std::abs(v) - 4.0)));
}

template <int kBits>
inline void SoftBitsOf(Complex z, double weight, float* out) {
  if constexpr (kBits == 1) {
    AxisSoftBits<1>(z.real(), weight, out);
  } else {
    // I carries b0.., Q the second half (Tables 17-9 to 17-11).
    constexpr double kInverse = kBits == 2 ? 1.4142135623730950 : kBits == 4 ? 3.1622776601683794 : 6.4807406984078602;
    AxisSoftBits<kBits / 2>(z.real() * kInverse, weight, out);
    AxisSoftBits<kBits / 2>(z.imag() * kInverse, weight, out + kBits / 2);
  }
}

#if defined(__SSE2__)
// SoftBitsOf for both axes at once (kBits of 2, 4 or 6): the same
// operations on the real and the imaginary part, each bit converted to
// single precision as the casts convert, then put in b0 .. order.
template <int kBits>
inline void SoftBitsBothAxes(Complex z, double weight, float* out) {
  constexpr int kPerAxis = kBits / 2;
  constexpr double kInverse = kBits == 2 ? 1.4142135623730950 : kBits == 4 ? 3.1622776601683794 : 6.4807406984078602;
  const __m128d sign = _mm_set1_pd(-0.0), one = _mm_set1_pd(1.0), half = _mm_set1_pd(0.5), w = _mm_set1_pd(weight);
  const auto abs = [sign](__m128d x) { return _mm_andnot_pd(sign, x); };
  // Clip of ClipTo(x, 1) to float: 0.5 (|x + 1| - |x - 1|).
  const auto clip = [&](__m128d x) {
    return _mm_cvtpd_ps(_mm_mul_pd(half, _mm_sub_pd(abs(_mm_add_pd(x, one)), abs(_mm_sub_pd(x, one)))));
  };
  const __m128d v = _mm_mul_pd(_mm_loadu_pd(reinterpret_cast<const double*>(&z)), _mm_set1_pd(kInverse));
  const __m128 b0 = clip(_mm_mul_pd(w, v));  // (re, im, 0, 0)
  if constexpr (kPerAxis == 1) {
    _mm_storel_pi(reinterpret_cast<__m64*>(out), b0);
  } else {
    const __m128d ring = _mm_set1_pd(kPerAxis == 2 ? 2.0 : 4.0);
    const __m128 b1 = clip(_mm_mul_pd(w, _mm_sub_pd(ring, abs(v))));
    const __m128 first = _mm_unpacklo_ps(b0, b1);  // b0 re, b1 re, b0 im, b1 im
    if constexpr (kPerAxis == 2) {
      _mm_storeu_ps(out, first);
    } else {
      const __m128 b2 = clip(_mm_mul_pd(w, _mm_sub_pd(_mm_set1_pd(2.0), abs(_mm_sub_pd(abs(v), _mm_set1_pd(4.0))))));
      _mm_storel_pi(reinterpret_cast<__m64*>(out), first);
      _mm_store_ss(out + 2, b2);
      _mm_storeh_pi(reinterpret_cast<__m64*>(out + 3), first);
      _mm_store_ss(out + 5, _mm_shuffle_ps(b2, b2, 1));
    }
  }
}
#endif

template <int kBits>
void SymbolSoftBitsOf(const Complex* row, const double* weight, float* out) {
  for (std::size_t d = 0; d < phy::kNumDataSubcarriers; ++d) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(phy::kDataSubcarriers[d]));
#if defined(__SSE2__)
    if constexpr (kBits > 1) {
      SoftBitsBothAxes<kBits>(row[bin], weight[bin], out + d * kBits);
      continue;
    }
#endif
    SoftBitsOf<kBits>(row[bin], weight[bin], out + d * kBits);
  }
}

}  // namespace

Complex NearestPoint(Complex z, int bitsPerSubcarrier) {
  if (bitsPerSubcarrier == 1) return {z.real() >= 0.0 ? 1.0 : -1.0, 0.0};
  const double k = Kmod(bitsPerSubcarrier);
  const double inverse = 1.0 / k;
  const int levels = 1 << (bitsPerSubcarrier / 2);
  return {k * NearestLevel(z.real() * inverse, levels), k * NearestLevel(z.imag() * inverse, levels)};
}

void NearestPoints(std::span<const Complex> row, int bitsPerSubcarrier, std::span<Complex> out) {
  const auto each = [&](auto decide) {
    for (int k : phy::kDataSubcarriers) {
      const auto bin = static_cast<std::size_t>(phy::FftBin(k));
      out[bin] = decide(row[bin]);
    }
  };
  if (bitsPerSubcarrier == 1) {
    each([](Complex z) { return Complex(z.real() >= 0.0 ? 1.0 : -1.0, 0.0); });
    return;
  }
  const double k = Kmod(bitsPerSubcarrier);
  const double inverse = 1.0 / k;
  const double top = (1 << (bitsPerSubcarrier / 2)) - 1;
  // The odd integer nearest to v, clipped to the outermost level: v is
  // first brought into [-top, top] (which keeps each level's own decision
  // region; a NaN is taken as 0), then 2 floor(v / 2) + 1, the floor by
  // truncation of a positive value.
#if defined(__SSE2__)
  // Both axes of a point at once, by the same operations.
  const __m128d scale = _mm_set1_pd(inverse), kmod = _mm_set1_pd(k), limit = _mm_set1_pd(top),
                half = _mm_set1_pd(0.5), four = _mm_set1_pd(4.0), two = _mm_set1_pd(2.0), one = _mm_set1_pd(1.0),
                sign = _mm_set1_pd(-0.0);
  const __m128i fourInt = _mm_set1_epi32(4);
  for (int subcarrier : phy::kDataSubcarriers) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(subcarrier));
    const __m128d v = _mm_mul_pd(_mm_loadu_pd(reinterpret_cast<const double*>(&row[bin])), scale);
    __m128d u = _mm_mul_pd(half, _mm_sub_pd(_mm_andnot_pd(sign, _mm_add_pd(v, limit)),
                                            _mm_andnot_pd(sign, _mm_sub_pd(v, limit))));
    u = _mm_and_pd(u, _mm_cmpord_pd(u, u));
    const __m128i index = _mm_sub_epi32(_mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(half, u), four)), fourInt);
    const __m128d level = _mm_add_pd(_mm_mul_pd(two, _mm_cvtepi32_pd(index)), one);
    _mm_storeu_pd(reinterpret_cast<double*>(&out[bin]), _mm_mul_pd(kmod, level));
  }
#else
  const auto level = [top](double v) {
    double u = ClipTo(v, top);
    if (!(u == u)) u = 0.0;
    return 2.0 * (static_cast<int>(0.5 * u + 4.0) - 4) + 1.0;
  };
  each([&](Complex z) { return Complex(k * level(z.real() * inverse), k * level(z.imag() * inverse)); });
#endif
}

void SoftBits(Complex z, int bitsPerSubcarrier, double weight, float* out) {
  switch (bitsPerSubcarrier) {
    case 1: SoftBitsOf<1>(z, weight, out); break;
    case 2: SoftBitsOf<2>(z, weight, out); break;
    case 4: SoftBitsOf<4>(z, weight, out); break;
    default: SoftBitsOf<6>(z, weight, out); break;
  }
}

void SymbolSoftBits(const Complex* row, int bitsPerSubcarrier, const double* weight, float* out) {
  switch (bitsPerSubcarrier) {
    case 1: SymbolSoftBitsOf<1>(row, weight, out); break;
    case 2: SymbolSoftBitsOf<2>(row, weight, out); break;
    case 4: SymbolSoftBitsOf<4>(row, weight, out); break;
    default: SymbolSoftBitsOf<6>(row, weight, out); break;
  }
}

void Deinterleave(std::span<const float> in, std::span<const int> table, std::span<float> out) {
  for (std::size_t k = 0; k < table.size(); ++k) out[k] = in[static_cast<std::size_t>(table[k])];
}

}  // namespace emu::dsp::ofdm
