// 802.11a/g packets for the analyser's tests: the project's transmitter at
// 20 MS/s, then the impairments of a real transmitter and channel applied by
// their textbook formulas, then (optionally) the tester's 80 MS/s.
#ifndef ZR_TESTS_OFDM_OFDM_TEST_SIGNALS_H
#define ZR_TESTS_OFDM_OFDM_TEST_SIGNALS_H

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/resampler.h"
#include "dut/impairments.h"
#include "wlan/ofdm/legacy_analysis.h"
#include "wlan/ofdm/legacy_tx.h"
#include "wlan/ofdm/ofdm_params.h"

namespace ofdm_test {

using Complex = std::complex<double>;
using Samples = std::vector<Complex>;
namespace phy = emu::phy::ofdm;

inline constexpr double kCoreRate = 20e6;
inline constexpr double kTesterRate = 80e6;
// Mean power of a DATA symbol from the transmitter: 52 unit-power
// subcarriers through a 1/64-scaled 64-point inverse FFT.
inline constexpr double kSymbolPowerMw = 52.0 / (64.0 * 64.0);

struct Impairments {
  double snrDb = std::numeric_limits<double>::infinity();  // per occupied subcarrier
  double cfoHz = 0.0;
  double clockPpm = 0.0;     // transmitter sample clock fast by this much
  double iqGainDb = 0.0;     // as emu::ApplyIqImbalance takes them
  double iqPhaseDeg = 0.0;
  double dcDbc = -std::numeric_limits<double>::infinity();  // carrier leakage against the packet power
};

// `length` octets: random octets (seeded) and a valid FCS as the last 4.
inline std::vector<std::uint8_t> RandomPsdu(int length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> psdu(static_cast<std::size_t>(length - 4));
  for (auto& octet : psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  const std::uint32_t fcs = phy::Crc32(psdu);
  for (int i = 0; i < 4; ++i) psdu.push_back(static_cast<std::uint8_t>(fcs >> (8 * i)));
  return psdu;
}

// One packet with 4 us of silence on each side, impaired, at `rate`.
// The transmitter's IQ modulator is unbalanced as the DUT model's is; its
// carrier leaks in at the packet's carrier; its sample clock is off by
// clockPpm; the channel adds a carrier offset and white noise whose power in
// each of the 64 bins of a 20 MS/s symbol is the subcarrier power over the SNR.
inline Samples Impair(const Samples& packet, const Impairments& imp, unsigned noiseSeed,
                      double rate = kCoreRate) {
  const std::size_t silence = 80;
  Samples s(silence, Complex{});
  const Complex dc = std::isfinite(imp.dcDbc) ? std::sqrt(kSymbolPowerMw * std::pow(10.0, imp.dcDbc / 10.0)) : 0.0;
  s.insert(s.end(), packet.begin(), packet.end());
  emu::ApplyIqImbalance(std::span(s).subspan(silence), imp.iqGainDb, imp.iqPhaseDeg);
  for (std::size_t n = silence; n < s.size(); ++n) s[n] += dc;
  s.resize(s.size() + silence);
  if (imp.clockPpm != 0.0) s = emu::ApplyClockOffset(s, imp.clockPpm, kCoreRate);
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] *= std::polar(1.0, 2.0 * std::numbers::pi * imp.cfoHz * static_cast<double>(n) / kCoreRate);
  }
  if (std::isfinite(imp.snrDb)) {
    const double noisePower = kSymbolPowerMw / 52.0 * 64.0 * std::pow(10.0, -imp.snrDb / 10.0);
    std::mt19937 rng(noiseSeed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(noisePower / 2.0));
    for (Complex& x : s) x += Complex(gauss(rng), gauss(rng));
  }
  if (rate != kCoreRate) s = emu::dsp::Resample(s, kCoreRate, rate);
  return s;
}

inline phy::TxPacket MakePacket(int rateMbps, int length, unsigned seed) {
  phy::TxConfig config;
  config.rateMbps = rateMbps;
  config.psdu = RandomPsdu(length, seed);
  config.scramblerSeed = static_cast<std::uint8_t>(1 + seed % 127);
  return phy::Transmit(config);
}

inline double Db(double ratio) { return 10.0 * std::log10(ratio); }

// EVM (dB) that white noise alone gives with the long-training channel
// estimate and per-symbol pilot phase tracking, for SNR s per subcarrier
// (noise power sigma^2 = 1/s against unit subcarrier power):
//  - the received point carries the noise sigma^2;
//  - the estimate H averages two long symbols: noise sigma^2/2, which the
//    equaliser passes on scaled by |X|^2 (1 on average);
//  - the common phase from the 4 pilots has the variance of the noise
//    component at right angles (half of sigma^2 + sigma^2/2) over 4:
//    3 sigma^2 / 16, times |X|^2.
// Data: sigma^2 (1 + 1/2 + 3/16). A pilot takes part in its own phase
// estimate, which removes 1/4 of its quadrature error: sigma^2 (3/4 + 3/4 x 3/4).
// To second order in the noise, dividing by H + e (e of variance v =
// sigma^2/2) gives E|n/(1+e)|^2 = sigma^2 (1 + v) and E|e/(1+e)|^2 = v + 2 v^2:
// sigma^4 more on every subcarrier, which shows at low SNR (0.25 dB at 10 dB).
struct EvmTheory {
  double data, pilot, all;
};
inline EvmTheory LtfEstimateEvmTheory(double snrDb) {
  const double sigma2 = std::pow(10.0, -snrDb / 10.0);
  const double data = sigma2 * (1.0 + 0.5 + 3.0 / 16.0) + sigma2 * sigma2;
  const double pilot = sigma2 * (0.75 + 0.75 * 0.75) + sigma2 * sigma2;
  return {Db(data), Db(pilot), Db((48.0 * data + 4.0 * pilot) / 52.0)};
}

// EVM (dB) with channel-estimate mode 2, the long-training estimate refined
// over the packet's N data symbols by their decisions (reliable at the SNRs
// used): per subcarrier the refined estimate averages the two long symbols
// and the N symbols, h = 1 + (2 e + S) / (N + 2), with e the long-training
// error (variance sigma^2/2) and S = sum of n_n X_n* (variance N sigma^2).
// To first order symbol n then shows
//   n_n - X_n [(2 e + S) / (N + 2) + j (phi_n - sum phi / (N + 2))],
// phi_n the pilot phase estimate's error. Its mean square over the symbols:
//  - noise and estimate: sigma^2 - 2 sigma^2/(N+2) + sigma^2/(N+2)
//    = sigma^2 (N + 1)/(N + 2), the estimate being fitted to the same noise;
//  - phase: phi_n = a + b_n, a from the pilots' long-training error
//    (sigma^2/16, the same in every symbol) and b_n from their own noise
//    (sigma^2/8); the refinement takes up the constant part, leaving
//    sigma^2/8 (1 - 2/(N+2) + N/(N+2)^2) + sigma^2/(4 (N+2)^2).
// Data: the sum of both, 9/8 sigma^2 for a long packet against mode 1's
// 27/16 sigma^2 (1.76 dB better). A pilot sees its own quadrature noise
// (sigma^2/2) less a quarter of the pilots' mean (3/8 sigma^2 left) and its
// in-phase noise (sigma^2/2): 7/8 sigma^2, scaled by (N + 1)/(N + 2) as the
// data's noise term.
inline EvmTheory RefinedEstimateEvmTheory(double snrDb, int numSymbols) {
  const double sigma2 = std::pow(10.0, -snrDb / 10.0);
  const double m = numSymbols + 2.0;
  const double data = sigma2 * (numSymbols + 1.0) / m +
                      sigma2 / 8.0 * (1.0 - 2.0 / m + numSymbols / (m * m)) + sigma2 / (4.0 * m * m);
  const double pilot = sigma2 * 7.0 / 8.0 * (numSymbols + 1.0) / m;
  return {Db(data), Db(pilot), Db((48.0 * data + 4.0 * pilot) / 52.0)};
}

}  // namespace ofdm_test

#endif
