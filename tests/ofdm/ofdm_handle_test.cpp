// The 802.11a/g analysis through the instrument handle: a result object
// whose members mean what link/zrapi.h says, or a refusal with its code and
// text and no result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "emulator/analysis_bench.h"
#include "ofdm/ofdm_test_signals.h"
#include "support/emulator_handle_fixture.h"

namespace {

using namespace ofdm_test;

using analysis_bench::Fill;

class OfdmHandle : public EmulatorHandleFixture {
 protected:
  zrapiAnalysisOFDM analysis;
  zrapiCapture capture;
};

TEST_F(OfdmHandle, FillsTheResult) {
  const unsigned seed = 21;
  const auto psdu = RandomPsdu(300, seed);
  // 24 Mbit/s (96 data bits a symbol): 16 + 2400 + 6 bits in 26 symbols.
  Fill(capture, Impair(MakePacket(24, 300, seed).samples, {.snrDb = 30, .cfoHz = 20e3}, seed, kTesterRate));
  hndl->currentAnalysis = &analysis;
  ASSERT_EQ(hndl->Analyze(&capture), 0) << hndl->errorText;
  const auto* r = dynamic_cast<const zrapiResultOFDM*>(hndl->currentResult);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->psduCrcFail, 0);
  EXPECT_EQ(r->plcpCrcPass, 1);
  EXPECT_EQ(r->dataRate, 24.0);
  EXPECT_EQ(r->numSymbols, 26);
  EXPECT_EQ(r->numPsduBytes, 300);
  ASSERT_EQ(r->psdu.length, 8 * 300);
  for (int i = 0; i < 8 * 300; ++i) {
    ASSERT_EQ(r->psdu.real[i], (psdu[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1) << "bit " << i;
  }
  ASSERT_EQ(r->plcp.length, 40);
  EXPECT_EQ(r->codingRate.real[0], 0.5);
  ASSERT_EQ(r->hhEst.length, 64);
  ASSERT_NE(r->hhEst.imag, nullptr);
  // Long training power: 52 unit subcarriers of a 1/64-scaled transform.
  double power = 0.0;
  for (int b = 0; b < 64; ++b) power += r->hhEst.real[b] * r->hhEst.real[b] + r->hhEst.imag[b] * r->hhEst.imag[b];
  EXPECT_NEAR(10 * std::log10(power), 10 * std::log10(kSymbolPowerMw), 0.2);
  EXPECT_EQ(r->hhEst.real[32], 0.0);  // guard bin
  EXPECT_NEAR(r->freqErr.real[0], 20e3, 1000.0);
  EXPECT_NEAR(r->rmsPowerNoGap.real[0], 10 * std::log10(kSymbolPowerMw), 0.5);
  EXPECT_LT(r->rmsPower.real[0], r->rmsPowerNoGap.real[0]);  // the silence around the burst
  EXPECT_GT(r->pkPower.real[0], r->rmsMaxAvgPower.real[0]);
  EXPECT_GE(r->rmsMaxAvgPower.real[0], r->rmsPowerNoGap.real[0]);
  EXPECT_EQ(r->evmSymbols.length, 26);
  EXPECT_EQ(r->freq_vector.length, 26);
  EXPECT_EQ(r->freq_vector_time.length, 26);
  // DATA symbol 0 is the sixth 4 us symbol after 4 us of silence: middle at 26 us.
  EXPECT_NEAR(r->freq_vector_time.real[0], 26e-6, 0.1e-6);
  EXPECT_NEAR(r->evmAll.real[0], LtfEstimateEvmTheory(30).all, 1.0);
  EXPECT_LT(r->evmPilot.real[0], 0.0);
  EXPECT_LT(r->rmsPhaseNoise.real[0], 2.0);
}

// The demodulated points lie on the rate's constellation (IEEE 802.11,
// 17.3.5.8: levels +-1, +-3, ... scaled by K_MOD), scattered by the noise as
// the channel-estimate theory says, for the first 64 DATA symbols at most.
TEST_F(OfdmHandle, DemodulatedPointsLieOnTheConstellation) {
  struct Case {
    int rateMbps;
    int keptSymbols;  // of 26 at 24 Mbit/s, of 101 at 6 Mbit/s
    std::vector<double> levels;
    bool quadrature;
  };
  const Case cases[] = {{24, 26, {-3 / std::sqrt(10.0), -1 / std::sqrt(10.0), 1 / std::sqrt(10.0), 3 / std::sqrt(10.0)}, true},
                        {6, 64, {-1.0, 1.0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rateMbps);
    const unsigned seed = 5;
    Fill(capture, Impair(MakePacket(c.rateMbps, 300, seed).samples, {.snrDb = 30}, seed, kTesterRate));
    hndl->currentAnalysis = &analysis;
    ASSERT_EQ(hndl->Analyze(&capture), 0) << hndl->errorText;
    const auto* r = dynamic_cast<const zrapiResultOFDM*>(hndl->currentResult);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->demodSymbols.length, 48 * c.keptSymbols);
    ASSERT_NE(r->demodSymbols.imag, nullptr);
    auto nearest = [&](double v) {
      double best = c.levels.front();
      for (double l : c.levels) best = std::fabs(v - l) < std::fabs(v - best) ? l : best;
      return best;
    };
    double error = 0.0, power = 0.0;
    for (int i = 0; i < r->demodSymbols.length; ++i) {
      const double re = r->demodSymbols.real[i], im = r->demodSymbols.imag[i];
      const double dRe = re - nearest(re), dIm = c.quadrature ? im - nearest(im) : im;
      ASSERT_LT(std::hypot(dRe, dIm), 0.2) << "point " << i;
      error += dRe * dRe + dIm * dIm;
      power += re * re + im * im;
    }
    error /= r->demodSymbols.length;
    power /= r->demodSymbols.length;
    EXPECT_NEAR(10 * std::log10(error), LtfEstimateEvmTheory(30).data, 1.0);
    EXPECT_NEAR(10 * std::log10(power), 10 * std::log10(1.0 + error), 0.1);
  }
}

TEST_F(OfdmHandle, RefusesWhatIsNotOfdm) {
  Samples tone(8000);
  for (std::size_t n = 1000; n < 7000; ++n) tone[n] = std::polar(0.1, 0.4 * static_cast<double>(n));
  Fill(capture, tone);
  hndl->currentAnalysis = &analysis;
  EXPECT_EQ(hndl->Analyze(&capture), 40);
  EXPECT_NE(std::strstr(hndl->errorText, "Analyze: 802.11a/g: not an OFDM packet"), nullptr) << hndl->errorText;
  EXPECT_EQ(hndl->currentResult, nullptr);
}

// A stage that cannot take what it is handed refuses through Analyze with a
// code and a text, never an exception out of the instrument: 300 000
// samples of a burst said to be taken at 250 GS/s are 12 500 times the
// analyser's 20 MS/s, beyond the resampler's 1:10 000 (its
// std::invalid_argument escaped before); an infinite rate is refused first.
TEST_F(OfdmHandle, RefusesASampleRateItCannotConvert) {
  hndl->currentAnalysis = &analysis;
  const struct {
    double rate;
    const char* text;
  } cases[] = {{250e9, "Analyze: 802.11a/g: Resampler: the rate ratio is beyond 1:10000"},
               {std::numeric_limits<double>::infinity(),
                "Analyze: 802.11a/g: OFDM analysis needs a finite sample rate of at least 20 MS/s"}};
  for (const auto& c : cases) {
    Samples burst(300000);
    for (std::size_t n = 0; n < burst.size(); ++n) burst[n] = std::polar(0.1, 0.3 * static_cast<double>(n));
    Fill(capture, burst);
    capture.sampleRate = c.rate;
    EXPECT_EQ(hndl->Analyze(&capture), 12) << c.rate;
    EXPECT_STREQ(hndl->errorText, c.text);
    EXPECT_EQ(hndl->currentResult, nullptr);
  }
}

}  // namespace
