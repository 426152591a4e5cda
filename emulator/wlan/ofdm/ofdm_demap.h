// Demapping of equalised subcarriers (17.3.5.8, Tables 17-8 to 17-11):
// decisions on the nearest constellation point, soft bits for the Viterbi
// decoder, and deinterleaving (17.3.5.7).
#ifndef ZREMU_WLAN_OFDM_OFDM_DEMAP_H
#define ZREMU_WLAN_OFDM_OFDM_DEMAP_H

#include <span>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// The constellation point of N_BPSC bits (1, 2, 4 or 6) nearest to z, on the
// normalised constellation (average power 1, K_MOD of Table 17-11).
Complex NearestPoint(Complex z, int bitsPerSubcarrier);
// NearestPoint of the 48 data subcarriers of one symbol (64 FFT bins, FFT
// order) into the same bins of `out`; other bins are left as they are.
void NearestPoints(std::span<const Complex> row, int bitsPerSubcarrier, std::span<Complex> out);

// The N_BPSC soft bits of z, b0 first, in [-1, +1] (+1 a confident 1, 0 no
// information): on each axis the bits of the Gray-coded amplitude are
// piecewise-linear distances to their decision boundaries (the max-log
// approximation), scaled so that a point at the smallest half-distance
// between constellation points gives 1, weighted by `weight` (the channel
// power of the subcarrier relative to the mean, so that faded subcarriers
// count less) and clipped to [-1, +1].
void SoftBits(Complex z, int bitsPerSubcarrier, double weight, float* out);
// SoftBits of the 48 data subcarriers of one symbol (64 FFT bins, FFT
// order), in the order of 17.3.5.10's data subcarriers: 48 x N_BPSC values,
// subcarrier d weighted by weight[its bin].
void SymbolSoftBits(const Complex* row, int bitsPerSubcarrier, const double* weight, float* out);

// out[k] = in[table[k]]: undoes the interleaver whose table maps coded bit k
// to position table[k] of the symbol.
void Deinterleave(std::span<const float> in, std::span<const int> table, std::span<float> out);

}  // namespace emu::dsp::ofdm

#endif
