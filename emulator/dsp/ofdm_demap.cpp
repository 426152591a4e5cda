#include "dsp/ofdm_demap.h"

#include <algorithm>
#include <cmath>

namespace emu::dsp::ofdm {
namespace {

// K_MOD of Table 17-11 per N_BPSC, and the number of amplitude levels on
// each axis (1 for BPSK's single real axis).
double Kmod(int bits) {
  switch (bits) {
    case 1: return 1.0;
    case 2: return 1.0 / std::sqrt(2.0);
    case 4: return 1.0 / std::sqrt(10.0);
    default: return 1.0 / std::sqrt(42.0);
  }
}

// The odd integer amplitude (-(M-1)..M-1) nearest to v, for M levels.
double NearestLevel(double v, int levels) {
  const double top = levels - 1;
  const double level = 2.0 * std::floor(v / 2.0) + 1.0;
  return std::clamp(level, -top, top);
}

float Clip(double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); }

// Soft bits of one axis value v in units of K_MOD (points at odd integers),
// Gray-coded as Tables 17-9 to 17-11: first bit by the sign, then for 16-QAM
// the inner/outer ring (1 inside |v| < 2), for 64-QAM the ring inside 4 and
// then the band 2 < |v| < 6.
void AxisSoftBits(double v, int bitsPerAxis, double weight, float* out) {
  out[0] = Clip(weight * v);
  if (bitsPerAxis >= 2) out[1] = Clip(weight * ((bitsPerAxis == 2 ? 2.0 : 4.0) - std::abs(v)));
  if (bitsPerAxis == 3) out[2] = Clip(weight * (2.0 - std::abs(std::abs(v) - 4.0)));
}

}  // namespace

Complex NearestPoint(Complex z, int bitsPerSubcarrier) {
  if (bitsPerSubcarrier == 1) return {z.real() >= 0.0 ? 1.0 : -1.0, 0.0};
  const double k = Kmod(bitsPerSubcarrier);
  const int levels = 1 << (bitsPerSubcarrier / 2);
  return {k * NearestLevel(z.real() / k, levels), k * NearestLevel(z.imag() / k, levels)};
}

void SoftBits(Complex z, int bitsPerSubcarrier, double weight, float* out) {
  if (bitsPerSubcarrier == 1) {
    out[0] = Clip(weight * z.real());
    return;
  }
  const double k = Kmod(bitsPerSubcarrier);
  const int perAxis = bitsPerSubcarrier / 2;
  // I carries b0.., Q the second half (Tables 17-9 to 17-11).
  AxisSoftBits(z.real() / k, perAxis, weight, out);
  AxisSoftBits(z.imag() / k, perAxis, weight, out + perAxis);
}

void Deinterleave(std::span<const float> in, std::span<const int> table, std::span<float> out) {
  for (std::size_t k = 0; k < table.size(); ++k) out[k] = in[static_cast<std::size_t>(table[k])];
}

}  // namespace emu::dsp::ofdm
