// The symbol clock error of a packet against the Cramer-Rao bound of its
// model (wlan/ofdm/ofdm_clock_error.h): many packets of a clock that is right or
// off by a known amount, the spread of the readings against the bound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "ofdm/ofdm_test_signals.h"

namespace {

using namespace ofdm_test;

// Standard deviation (ppm) that the bound allows one packet of N DATA
// symbols at an SNR per subcarrier, for unit channel and points: the phase
// of subcarrier k in symbol n moves by 2 pi k D_n / 64 per unit of drift,
// D_n = 192 + 80 n samples from the middle of the long training, each phase
// read with the variance 1 / (2 SNR); the channel estimate's unknown phase
// per subcarrier, itself measured at D = 0 with the weight of two symbols,
// leaves the spread of D about its mean.
double ClockCrbPpm(double snrDb, int numSymbols) {
  double sum = 0.0, sumSquares = 0.0;
  for (int n = 0; n < numSymbols; ++n) {
    const double d = 192.0 + 80.0 * n;
    sum += d;
    sumSquares += d * d;
  }
  const double spread = sumSquares - sum * sum / (numSymbols + 2.0);
  double k2 = 0.0;
  for (int k = 1; k <= 26; ++k) k2 += 2.0 * k * k;
  const double perIndex = 2.0 * std::numbers::pi / 64.0;
  const double snr = std::pow(10.0, snrDb / 10.0);
  return 1e6 / std::sqrt(2.0 * snr * k2 * perIndex * perIndex * spread);
}

// 40 packets of 300 octets at 24 Mbit/s (26 symbols) at 20 and 30 dB, every
// FCS passing: the spread over them within 1.3 times the bound (the spread
// of 40 samples is known to 11 %: three of those) and their mean within
// three standard errors of the clock set. The fit through the channel
// estimate's error that the tracking uses, the reported figure before,
// spread 3.4 ppm at 20 dB (the bound 1.9) and 1.1 ppm at 30 dB (0.6).
TEST(ClockError, SpreadOverPacketsAtTheCramerRaoBound) {
  const struct {
    double snrDb;
    double clockPpm;
  } cases[] = {{20.0, 0.0}, {30.0, 20.0}};
  constexpr int kPackets = 40;
  for (const auto& c : cases) {
    double sum = 0.0, sumSquares = 0.0;
    int symbols = 0;
    for (int p = 0; p < kPackets; ++p) {
      const unsigned seed = 4000u + static_cast<unsigned>(p);
      const auto tx = MakePacket(24, 300, seed);
      const Impairments imp{.snrDb = c.snrDb, .cfoHz = c.clockPpm * 1e-6 * 5.2e9, .clockPpm = c.clockPpm};
      const auto r = emu::dsp::ofdm::AnalyzePacket(Impair(tx.samples, imp, seed + 500u), kCoreRate, {});
      ASSERT_TRUE(r.fcsOk) << "seed " << seed;
      symbols = r.numDataSymbols;
      sum += r.clockErrPpm;
      sumSquares += r.clockErrPpm * r.clockErrPpm;
    }
    const double mean = sum / kPackets;
    const double spread = std::sqrt((sumSquares - kPackets * mean * mean) / (kPackets - 1));
    const double bound = ClockCrbPpm(c.snrDb, symbols);
    std::printf("%.0f dB, clock %+.0f ppm, %d symbols (seeds 4000..%d): mean %.3f ppm, spread %.3f ppm, bound %.3f ppm\n",
                c.snrDb, c.clockPpm, symbols, 4000 + kPackets - 1, mean, spread, bound);
    EXPECT_LT(spread, 1.3 * bound) << c.snrDb;
    EXPECT_NEAR(mean, c.clockPpm, 3.0 * bound / std::sqrt(kPackets)) << c.snrDb;
  }
}

}  // namespace
