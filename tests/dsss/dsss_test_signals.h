// 802.11b packets for the analyser's tests: the project's transmitter at
// 80 MS/s, then a real transmitter's and channel's impairments applied by
// their textbook formulas (independently of the analyser).
#ifndef ZR_TESTS_DSSS_DSSS_TEST_SIGNALS_H
#define ZR_TESTS_DSSS_DSSS_TEST_SIGNALS_H

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "dut/impairments.h"
#include "wlan/ofdm/ofdm_params.h"
#include "wlan/dsss/dsss_analysis.h"
#include "wlan/dsss/dsss_tx.h"

namespace dsss_test {

using Complex = std::complex<double>;
using Samples = std::vector<Complex>;
namespace dsss = emu::wlan::dsss;

inline constexpr double kRate = 80e6;

struct Impairments {
  double snrDb = std::numeric_limits<double>::infinity();  // signal power over the noise in 20 MHz
  double cfoHz = 0.0;
  double clockPpm = 0.0;  // transmitter clock fast by this much (chips and samples)
  double iqGainDb = 0.0;
  double iqPhaseDeg = 0.0;
  double dcDbc = -std::numeric_limits<double>::infinity();  // against the packet's mean power
  double phaseNoiseDeg = 0.0;
};

// `length` octets: random octets (seeded) and a valid FCS as the last 4.
inline std::vector<std::uint8_t> RandomPsdu(int length, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> psdu(static_cast<std::size_t>(length - 4));
  for (auto& octet : psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  const std::uint32_t fcs = emu::phy::ofdm::Crc32(psdu);
  for (int i = 0; i < 4; ++i) psdu.push_back(static_cast<std::uint8_t>(fcs >> (8 * i)));
  return psdu;
}

inline dsss::TxPacket MakePacket(dsss::Rate rate, bool longPreamble, int length, unsigned seed) {
  dsss::TxConfig c;
  c.rate = rate;
  c.longPreamble = longPreamble;
  c.psdu = RandomPsdu(length, seed);
  return dsss::Transmit(c);
}

inline double MeanPower(const Samples& s) {
  double p = 0.0;
  for (const Complex& v : s) p += std::norm(v);
  return p / static_cast<double>(s.size());
}

// 10 µs of silence on each side; IQ modulator, LO leakage, phase noise,
// then clock, carrier offset and white noise.
inline Samples Impair(const Samples& packet, const Impairments& imp, unsigned seed) {
  const std::size_t silence = 800;
  const double power = MeanPower(packet);
  Samples s(silence, Complex{});
  s.insert(s.end(), packet.begin(), packet.end());
  s.resize(s.size() + silence);
  const std::span<Complex> active = std::span(s).subspan(silence, packet.size());
  emu::ApplyIqImbalance(active, imp.iqGainDb, imp.iqPhaseDeg);
  if (imp.phaseNoiseDeg > 0.0) {
    emu::RandomSource random(seed + 7);
    emu::ApplyPhaseNoise(active, imp.phaseNoiseDeg, 100e3, kRate, random);
  }
  if (std::isfinite(imp.dcDbc)) {
    const Complex dc = std::sqrt(power * std::pow(10.0, imp.dcDbc / 10.0));
    for (Complex& v : active) v += dc;
  }
  if (imp.clockPpm != 0.0) s = emu::ApplyClockOffset(s, imp.clockPpm, kRate);
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] *= std::polar(1.0, 2.0 * std::numbers::pi * imp.cfoHz * static_cast<double>(n) / kRate);
  }
  if (std::isfinite(imp.snrDb)) {
    // Power snrDb below the packet's within 20 MHz: four times that over 80.
    const double noise = 4.0 * power * std::pow(10.0, -imp.snrDb / 10.0);
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, std::sqrt(noise / 2.0));
    for (Complex& x : s) x += Complex(gauss(rng), gauss(rng));
  }
  return s;
}

inline dsss::PacketAnalysis Analyze(const Samples& s, const dsss::RxSettings& settings = {}, double carrierHz = 0.0) {
  return dsss::AnalyzePacket(s, kRate, carrierHz, settings);
}

inline double Db20(double x) { return 20.0 * std::log10(x); }

}  // namespace dsss_test

#endif
