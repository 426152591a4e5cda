// The symbol clock error a packet reports (clockErr), measured once the
// packet is decoded, against the points that were sent.
//
// Model. A transmitter whose sample clock is off by delta (a fraction)
// shifts DATA symbol n by delta x D_n samples, D_n = SymbolDelay(n) from the
// middle of the long training, which turns subcarrier k of that symbol by
//   u_kn delta,  u_kn = 2 pi k D_n / 64            (17.3.9.5: one reference
// for carrier and symbol clock; the carrier part is each symbol's common
// phase). The equalised subcarrier, turned by its sent point X_kn and about
// the symbol's common phase, has the phase
//   theta_kn = c_k + u_kn delta + noise,  var(noise) = sigma^2 / (2 |H_k|^2 |X_kn|^2),
// sigma^2 the noise power per subcarrier, H_k the channel. c_k is the error
// of the long training's channel estimate at subcarrier k: two long symbols
// of unit points, so c_k is itself a measurement at D = 0 (phase 0) of
// weight 2 |H_k|^2. The fit is least squares in delta and the 52 c_k with
// those weights:
//   delta = sum_k [S_k(u theta) - S_k(u) S_k(theta) / W_k]
//         / sum_k [S_k(u u)     - S_k(u)^2         / W_k],
// S_k(.) = sum_n |H_k|^2 |X_kn|^2 (.), W_k = 2 |H_k|^2 + S_k(1). A fit
// through c_k = 0 instead (the tracking's) takes the estimate's error for a
// slope: with N symbols that error outweighs the noise about 3N/8 times in
// variance, and slicing errors at a low SNR bias it further.
//
// Accuracy. Unbiased, with the Cramer-Rao bound of this model as its
// variance: var(delta) = (sigma^2 / 2) / sum_k [S_k(u u) - S_k(u)^2 / W_k].
// For unit channel and points that is, with SNR = 1 / sigma^2 per
// subcarrier (in-band SNR) and N symbols of D_n = 192 + 80 n samples,
//   sigma_delta = 64 / (2 pi) / sqrt(2 SNR x 12 402 x sum_n (D_n - D')^2)
// (12 402 = sum of k^2 over the 52 subcarriers, D' the mean of the D_n with
// the long training's two points at 0), about 2.8e-3 / sqrt(SNR N^3) for
// long packets: 1.9 ppm for 26 symbols (300 octets at 24 Mbit/s) at 20 dB
// and 0.6 ppm at 30 dB; 2.8 ppm for 500 octets at 54 Mbit/s (19 symbols)
// at 20 dB; 0.2 ppm for 1500 octets at 54 Mbit/s (56 symbols) at 30 dB. It
// holds while every reference point is right (the FCS passes); wrong points
// add their own error. Averaging over P packets divides it by sqrt(P).
#ifndef ZREMU_WLAN_OFDM_OFDM_CLOCK_ERROR_H
#define ZREMU_WLAN_OFDM_OFDM_CLOCK_ERROR_H

#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_channel.h"
#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// The drift delta (positive: the transmitter's clock is fast) left in
// `rows` (numSymbols rows of 64 equalised bins, FFT order, as tracking
// leaves them), against `reference`: the sent points of every subcarrier
// (the decoded bits encoded again), or zero where a subcarrier is not used.
// `common` and `weight`, when given, receive each symbol's
// sum_k |H_k|^2 Y_kn X_kn* (its common phase) and sum_k |H_k|^2 |X_kn|^2,
// which RmsPhaseNoise takes rather than reading the rows again.
double ClockDriftAgainstReference(std::span<const Complex> rows, std::span<const Complex> reference,
                                  const ChannelEstimate& channel, int numSymbols,
                                  std::vector<Complex>* common = nullptr, std::vector<double>* weight = nullptr);

}  // namespace emu::dsp::ofdm

#endif
