// The analyser's 80 -> 20 MS/s decimator against its stated response: a tone
// in the passband comes out at its amplitude and frequency (the phase of
// sample 4m of the input: no delay), a tone that would fold onto the
// passband comes out at least 80 dB down.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "dsp/quarter_decimator.h"

namespace {

using Complex = std::complex<double>;

TEST(QuarterDecimator, PassesTheChannelAndRejectsWhatWouldFoldOntoIt) {
  const struct {
    double toneHz;
    bool passes;
  } cases[] = {
      {0.0, true},      {1.3e6, true},    {-5.1e6, true},    {8.125e6, true},   {-8.3e6, true},
      {11.7e6, false},  {-11.7e6, false}, {15.0e6, false},   {-19.9e6, false},  {28.3e6, false},
      {-31.7e6, false}, {36.0e6, false},  {-39.99e6, false},
  };
  constexpr std::size_t kInput = 16000;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tone " << c.toneHz / 1e6 << " MHz");
    std::vector<Complex> input(kInput);
    const double step = 2.0 * std::numbers::pi * c.toneHz / 80e6;
    for (std::size_t n = 0; n < kInput; ++n) input[n] = std::polar(1.0, step * static_cast<double>(n));
    std::vector<Complex> output;
    emu::dsp::DecimateByFour(input, output);
    ASSERT_EQ(output.size(), kInput / 4);
    // Away from the ends, where the filter runs into the zeros outside.
    double worstDb = -400.0, worstPhase = 0.0;
    for (std::size_t m = 100; m + 100 < output.size(); ++m) {
      const Complex expected = std::polar(1.0, step * 4.0 * static_cast<double>(m));
      const double gainDb = 20.0 * std::log10(std::abs(output[m]));
      if (c.passes) {
        worstDb = std::max(worstDb, std::abs(gainDb));
        worstPhase = std::max(worstPhase, std::abs(std::arg(output[m] / expected)));
      } else {
        worstDb = std::max(worstDb, gainDb);
      }
    }
    if (c.passes) {
      EXPECT_LT(worstDb, 0.001);
      EXPECT_LT(worstPhase, 1e-6);
    } else {
      EXPECT_LT(worstDb, -emu::dsp::kQuarterDecimatorStopbandDb);
    }
  }
}

// The 20 MHz 802.11n subcarriers beyond the passband, as the header says:
// +-27 and +-28 come out 0.007 and 0.09 dB down, 11.25 MHz folds onto 8.75
// MHz 40 dB down (the design's figures, -0.0073, -0.0914 and -39.7 dB).
TEST(QuarterDecimator, OuterHtSubcarriersLieInTheTransitionBand) {
  const struct {
    double toneHz, gainDb, toleranceDb;
  } cases[] = {{8.4375e6, -0.0073, 0.001}, {-8.75e6, -0.0914, 0.002}, {11.25e6, -39.7, 0.5}};
  constexpr std::size_t kInput = 16000;
  for (const auto& c : cases) {
    std::vector<Complex> input(kInput);
    const double step = 2.0 * std::numbers::pi * c.toneHz / 80e6;
    for (std::size_t n = 0; n < kInput; ++n) input[n] = std::polar(1.0, step * static_cast<double>(n));
    std::vector<Complex> output;
    emu::dsp::DecimateByFour(input, output);
    // The tone's component over the middle of the output (at 11.25 MHz the
    // folded tone at -8.75 MHz).
    Complex sum = 0.0;
    for (std::size_t m = 100; m + 100 < output.size(); ++m) sum += output[m] * std::polar(1.0, -step * 4.0 * static_cast<double>(m));
    const double gainDb = 20.0 * std::log10(std::abs(sum) / static_cast<double>(output.size() - 200));
    EXPECT_NEAR(gainDb, c.gainDb, c.toleranceDb) << c.toneHz / 1e6 << " MHz";
  }
}

}  // namespace

namespace {

// The AVX-512 loop (where the processor has it) gives the narrow loop's
// outputs to the bit, on noise of lengths that end each stage on a whole
// vector or inside one.
TEST(QuarterDecimator, WideLoopMatchesTheNarrowOne) {
  if (!emu::dsp::DecimatorKernelAvailable(emu::dsp::DecimatorKernel::Avx512)) GTEST_SKIP() << "no AVX-512 here";
  std::mt19937 rng(8);
  std::normal_distribution<double> gauss;
  for (std::size_t length : {1U, 2U, 5U, 8U, 13U, 16U, 31U, 33U, 64U, 1001U, 4096U}) {
    std::vector<Complex> input(length);
    for (auto& x : input) x = {gauss(rng), gauss(rng)};
    std::vector<Complex> narrow, wide;
    emu::dsp::DecimateByFourWith(emu::dsp::DecimatorKernel::Narrow, input, narrow);
    emu::dsp::DecimateByFourWith(emu::dsp::DecimatorKernel::Avx512, input, wide);
    EXPECT_EQ(wide, narrow) << length << " samples";
  }
}

}  // namespace
