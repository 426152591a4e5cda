// Rate conversion: passband flatness and timing, image and alias rejection
// measured with tones, and the error an 802.11a/g packet picks up on a round
// trip between 20 and 80 MS/s.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/resampler.h"
#include "support/tone_measure.h"
#include "wlan/ofdm/legacy_tx.h"

namespace {

using emu::dsp::Resampler;
using Vector = std::vector<std::complex<double>>;

struct RatePair {
  const char* name;
  double inputHz;
  double outputHz;
};

// Exact phases (20 <-> 80, a recording at 30.72 MS/s) and interpolated
// phases (a rate that is not a whole number of hertz).
const RatePair kRatePairs[] = {
    {"Up20to80", 20e6, 80e6},
    {"Down80to20", 80e6, 20e6},
    {"Up30p72to80", 30.72e6, 80e6},
    {"Down80to30p72", 80e6, 30.72e6},
    {"UpOddRate", 25.0000037e6, 80e6},
    {"DownOddRate", 80e6, 11.1111111e6},
};

class ResamplerRates : public ::testing::TestWithParam<RatePair> {
 protected:
  double LowRate() const { return std::min(GetParam().inputHz, GetParam().outputHz); }
  // A converted tone long enough for a 4000-sample measurement away from the ends.
  Vector Converted(double frequencyHz, const Resampler& resampler) const {
    const double ratio = GetParam().inputHz / GetParam().outputHz;
    const auto length = static_cast<std::size_t>(6000.0 * ratio) + 1;
    return resampler.Process(ToneAt(frequencyHz, GetParam().inputHz, length));
  }
};

TEST_P(ResamplerRates, PassbandToneKeepsAmplitudeAndTiming) {
  const Resampler resampler(GetParam().inputHz, GetParam().outputHz);
  const double edge = emu::dsp::kResamplerPassbandEdge;
  for (const double fraction : {0.0, 0.05, -0.2, 0.3, -0.38, edge, -edge}) {
    const double f = fraction * LowRate();
    const Vector y = Converted(f, resampler);
    // Referred to time 0 with the output's own clock, a tone delayed by the
    // filter would show a phase of -2 pi f delay.
    const std::complex<double> a = ComponentAt(y, GetParam().outputHz, f, 1000, 4000);
    SCOPED_TRACE(testing::Message() << "tone at " << f << " Hz");
    EXPECT_LE(std::fabs(AmplitudeDb(std::abs(a))), emu::dsp::kResamplerPassbandRippleDb);
    EXPECT_LT(std::fabs(std::arg(a)), 2e-4);
  }
}

TEST_P(ResamplerRates, ImagesAndAliasesAreAtLeast80dBDown) {
  const Resampler resampler(GetParam().inputHz, GetParam().outputHz);
  const double in = GetParam().inputHz;
  const double out = GetParam().outputHz;
  double worst = -std::numeric_limits<double>::infinity();
  // Input tones at the passband edge and across the stopband, up to the
  // input's Nyquist frequency.
  const double pass = emu::dsp::kResamplerPassbandEdge;
  const double stop = emu::dsp::kResamplerStopbandEdge;
  for (const double fraction : {-pass, pass, stop, -stop, 0.75, -1.1, 1.6, -2.3, 3.1}) {
    const double f = fraction * LowRate();
    if (std::fabs(f) >= in / 2) continue;
    // A passband tone must leave no image (f + m * in) in the output band;
    // a stopband tone must not come through where it folds to.
    std::vector<double> unwanted;
    if (std::fabs(f) <= emu::dsp::kResamplerPassbandEdge * LowRate()) {
      for (int m = -8; m <= 8; ++m) {
        if (m != 0 && std::fabs(f + m * in) < out / 2) unwanted.push_back(f + m * in);
      }
    } else {
      unwanted.push_back(std::remainder(f, out));
    }
    const Vector y = Converted(f, resampler);
    for (const double g : unwanted) {
      const double level = AmplitudeDb(std::abs(ComponentAt(y, out, g, 1000, 4000)));
      EXPECT_LE(level, -emu::dsp::kResamplerStopbandDb) << "input tone " << f << " Hz, component at " << g;
      worst = std::max(worst, level);
    }
  }
  std::printf("%s: worst image or alias %.1f dB\n", GetParam().name, worst);
  EXPECT_TRUE(std::isfinite(worst)) << "no image or alias fell in the output band";
}

INSTANTIATE_TEST_SUITE_P(Rates, ResamplerRates, ::testing::ValuesIn(kRatePairs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Resampler, IntegerUpsamplingKeepsEveryInputSampleAtItsInstant) {
  // Input sample n is at time n / 20 MHz, output sample 4n at 4n / 80 MHz:
  // the same instant, and the filter's zero crossings fall on the other
  // input samples, so any input comes through unchanged there.
  std::mt19937 rng(7);
  std::normal_distribution<double> normal;
  Vector input(300);
  for (auto& x : input) x = {normal(rng), normal(rng)};
  const Vector output = Resampler(20e6, 80e6).Process(input);
  ASSERT_EQ(output.size(), 4 * input.size());
  double worst = 0.0;
  for (std::size_t n = 0; n < input.size(); ++n) worst = std::max(worst, std::abs(output[4 * n] - input[n]));
  EXPECT_LT(worst, 1e-12);
}

TEST(Resampler, OutputSpansTheInputDuration) {
  struct Case {
    double in;
    double out;
    std::size_t inputLength;
    std::size_t outputLength;
  };
  const Case cases[] = {
      {20e6, 80e6, 881, 3524}, {80e6, 20e6, 3524, 881}, {80e6, 20e6, 3523, 881},
      {80e6, 30.72e6, 1000, 384}, {30.72e6, 80e6, 384, 1000}, {10e6, 80e6, 0, 0},
  };
  for (const auto& c : cases) {
    const Vector output = Resampler(c.in, c.out).Process(Vector(c.inputLength, 1.0));
    EXPECT_EQ(output.size(), c.outputLength) << c.in << " -> " << c.out << " of " << c.inputLength;
  }
  EXPECT_EQ(Resampler(25.0000037e6, 80e6).OutputLength(1000), 3200u);
}

TEST(Resampler, RefusesRatesThatCannotBeConverted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [in, out] : {std::pair{0.0, 80e6}, {-20e6, 80e6}, {20e6, nan}, {inf, 80e6}, {1.0, 80e6}}) {
    EXPECT_THROW(Resampler(in, out), std::invalid_argument) << in << " -> " << out;
  }
}

TEST(Resampler, OfdmPacketSurvivesTheRoundTripBelowMinus50dB) {
  // A 54 Mbit/s packet of 1000 octets at 20 MS/s, up to the tester's
  // 80 MS/s and back: the error over its DATA symbols, relative to their
  // power, is the EVM the conversion alone would cause.
  emu::phy::ofdm::TxConfig config;
  config.rateMbps = 54;
  config.psdu.resize(1000);
  std::mt19937 rng(2024);
  for (auto& octet : config.psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  const Vector input = emu::phy::ofdm::Transmit(config).samples;
  const Vector up = emu::dsp::Resample(input, 20e6, 80e6);
  const Vector back = emu::dsp::Resample(up, 80e6, 20e6);
  ASSERT_EQ(back.size(), input.size());
  // As an analyser measures it: each DATA symbol's 64 samples after its
  // guard interval to subcarriers (direct DFT), the 52 used ones compared.
  double error = 0.0;
  double power = 0.0;
  const std::size_t symbols = (input.size() - emu::phy::ofdm::kPreambleLength) / 80 - 1;
  for (std::size_t s = 1; s <= symbols; ++s) {
    const std::size_t first = emu::phy::ofdm::kPreambleLength + 80 * s + 16;
    for (int k = -26; k <= 26; ++k) {
      if (k == 0) continue;
      std::complex<double> x = 0.0;
      std::complex<double> y = 0.0;
      for (int n = 0; n < 64; ++n) {
        const auto turn = std::polar(1.0, -2.0 * std::numbers::pi * k * n / 64.0);
        x += input[first + static_cast<std::size_t>(n)] * turn;
        y += back[first + static_cast<std::size_t>(n)] * turn;
      }
      error += std::norm(y - x);
      power += std::norm(x);
    }
  }
  const double evmDb = 10.0 * std::log10(error / power);
  std::printf("54 Mbit/s packet, 20 -> 80 -> 20 MS/s: error %.1f dB\n", evmDb);
  EXPECT_LT(evmDb, -50.0);
}

}  // namespace
