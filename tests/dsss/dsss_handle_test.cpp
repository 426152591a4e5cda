// The 802.11b and power-ramp analyses through the instrument handle: result
// objects whose members mean what link/zrapi.h says, settings that change
// what the analysis does, and refusals with their code and text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "dsss/dsss_test_signals.h"
#include "emulator/analysis_bench.h"
#include "ofdm/ofdm_test_signals.h"
#include "support/emulator_handle_fixture.h"

namespace {

using namespace dsss_test;
using analysis_bench::Fill;

class DsssHandle : public EmulatorHandleFixture {
 protected:
  const zrapiResult11b* Run(const Samples& s, const zrapiAnalysis11b& a) {
    Fill(capture, s);
    hndl->currentAnalysis = const_cast<zrapiAnalysis11b*>(&a);
    const int rc = hndl->Analyze(&capture);
    EXPECT_EQ(rc, 0) << hndl->errorText;
    return dynamic_cast<const zrapiResult11b*>(hndl->currentResult);
  }
  int Refusal(const Samples& s, zrapiAnalysis& a, std::string& text) {
    Fill(capture, s);
    hndl->currentAnalysis = &a;
    const int rc = hndl->Analyze(&capture);
    text = hndl->errorText;
    EXPECT_EQ(hndl->currentResult, nullptr);
    return rc;
  }
  zrapiAnalysis11b analysis;
  zrapiCapture capture;
};

TEST_F(DsssHandle, FillsTheResult) {
  const unsigned seed = 31;
  const auto psdu = RandomPsdu(300, seed);
  const auto tx = MakePacket(dsss::Rate::k11Mbps, false, 300, seed);
  const auto* r = Run(Impair(tx.samples, {.snrDb = 30, .cfoHz = -18e3, .dcDbc = -28.0}, seed), analysis);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->plcpCrcFail, 0);
  EXPECT_EQ(r->psduCrcFail, 0);
  EXPECT_EQ(r->longPreamble, 0);
  EXPECT_EQ(r->numPsduBytes, 300);
  EXPECT_EQ(r->bitRateInMHz, 11.0);
  EXPECT_EQ(r->errTxt, nullptr);
  EXPECT_EQ(r->bitRate.real[0], 11.0);
  EXPECT_EQ(r->modType.real[0], 3.0);
  EXPECT_EQ(r->scramblerInit.real[0], dsss::kShortScramblerSeed);
  ASSERT_EQ(r->psdu.length, 8 * 300);
  for (int i = 0; i < 8 * 300; ++i) {
    ASSERT_EQ(r->psdu.real[i], (psdu[static_cast<std::size_t>(i / 8)] >> (i % 8)) & 1) << "bit " << i;
  }
  ASSERT_EQ(r->plcp.length, 48);
  EXPECT_EQ(r->plcp.real[1], 1.0);  // SIGNAL 0x6E, least significant bit first: 0, 1, 1, 1, 0, 1, 1, 0
  EXPECT_EQ(r->plcp.real[0], 0.0);
  EXPECT_NEAR(r->freqErr.real[0], -18e3, 1e3);
  EXPECT_NEAR(r->loLeakageDb.real[0], -28.0, 1.0);
  const double theory = -30.0 + 10 * std::log10(0.875);
  EXPECT_NEAR(r->evmAll.real[0], theory, 1.0);
  EXPECT_NEAR(r->evmInPsdu.real[0], theory, 1.0);
  EXPECT_NEAR(r->evmInPlcp.real[0], theory, 2.0);
  EXPECT_LT(r->evmPk.real[0], 0.35);  // 16.3.7.9
  EXPECT_EQ(r->evmErr.length, 1000);
  ASSERT_NE(r->evmErr.imag, nullptr);
  EXPECT_EQ(r->eye.length, dsss::kEyeChips * dsss::kEyePointsPerChip);
  ASSERT_EQ(r->selectedIndex.length, 3);
  // 10 µs of silence, then the 72 µs preamble and 24 µs header.
  EXPECT_NEAR(r->selectedIndex.real[0], 800 + tx.firstChipSample - 40.0 / 11.0, 8.0);
  EXPECT_NEAR(r->selectedIndex.real[2] - r->selectedIndex.real[0], 96 * 80.0, 2.0);
  EXPECT_NEAR(r->startPointers.real[0], 800 + tx.firstChipSample, 40.0);
  const double level = 10 * std::log10(MeanPower(tx.samples));
  EXPECT_NEAR(r->rmsPowerNoGap.real[0], level, 0.3);
  EXPECT_LT(r->rmsPower.real[0], r->rmsPowerNoGap.real[0]);
  EXPECT_GT(r->pkPower.real[0], r->rmsMaxAvgPower.real[0]);
  EXPECT_FALSE(r->freqErrVect.length == 0);
  EXPECT_EQ(r->freqErrVect.length, r->freqErrTimeVect.length);
  EXPECT_NEAR(r->maxFreqErr.real[0], -18e3, 5e3);
  EXPECT_EQ(r->ampErr.length, 1);
  EXPECT_LT(r->rmsPhaseNoise.real[0], 3.0);
}

// The settings of zrapiAnalysis11b change what the analysis does.
TEST_F(DsssHandle, SettingsChangeTheAnalysis) {
  const unsigned seed = 32;
  const auto tx = MakePacket(dsss::Rate::k11Mbps, true, 400, seed);
  const Samples noisy = Impair(tx.samples, {.snrDb = 22}, seed);
  const double rms = Run(noisy, analysis)->evmAll.real[0];
  zrapiAnalysis11b peak;
  peak.evmMethod = 1;
  const auto* p = Run(noisy, peak);
  EXPECT_NEAR(p->evmAll.real[0], 20 * std::log10(p->evmPk.real[0]), 1e-9);
  EXPECT_GT(p->evmAll.real[0], rms + 6.0);  // the largest of 1000 chips against the rms
  // A narrower reference filter lets less of the white noise into the EVM.
  zrapiAnalysis11b gaussian;
  gaussian.referenceFilter = 2;
  const double g = Run(noisy, gaussian)->evmAll.real[0];
  std::printf("seed %u: rms %.2f dB, Gaussian reference %.2f dB\n", seed, rms, g);
  EXPECT_LT(g, rms - 1.0);
  // Multipath: the equaliser takes the echo out of the EVM.
  Samples echo = noisy;
  for (std::size_t n = echo.size(); n-- > 7;) echo[n] += 0.2 * noisy[n - 7];
  const double plain = Run(echo, analysis)->evmAll.real[0];
  zrapiAnalysis11b equalised;
  equalised.equalizerTaps = 7;
  const double eq = Run(echo, equalised)->evmAll.real[0];
  std::printf("echo: EVM %.2f dB plain, %.2f dB with 7 taps\n", plain, eq);
  EXPECT_LT(eq, plain - 3.0);
  // Settings outside their ranges are refused.
  zrapiAnalysis11b bad;
  bad.equalizerTaps = 4;
  std::string text;
  EXPECT_EQ(Refusal(noisy, bad, text), 12);
  EXPECT_NE(text.find("equalizerTaps"), std::string::npos) << text;
}

// An OFDM packet is not DSSS; a capture that starts after the preamble has
// begun is refused; one that ends inside the PSDU is measured as far as it
// goes, with a caution and no CRC verdict.
TEST_F(DsssHandle, RefusalsAndACutPsdu) {
  std::string text;
  const Samples ofdm = ofdm_test::Impair(ofdm_test::MakePacket(24, 300, 3).samples, {.snrDb = 30}, 3,
                                         ofdm_test::kTesterRate);
  EXPECT_EQ(Refusal(ofdm, analysis, text), 40);
  EXPECT_NE(text.find("802.11b: the burst is not DSSS/CCK"), std::string::npos) << text;

  const auto tx = MakePacket(dsss::Rate::k1Mbps, true, 200, 33);
  const Samples whole = Impair(tx.samples, {.snrDb = 30, .cfoHz = 10e3}, 33);
  Samples late(whole.begin() + 800 + 60 * 80, whole.end());  // 60 of 128 SYNC symbols gone
  EXPECT_EQ(Refusal(late, analysis, text), 42);
  EXPECT_NE(text.find("SYNC symbols are missing"), std::string::npos) << text;

  // 1 Mbit/s: 192 µs of PLCP, then 1600 µs of PSDU; cut after 1020 µs.
  Samples cut(whole.begin(), whole.begin() + 800 + 1020 * 80);
  const auto* r = Run(cut, analysis);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->errTxt, nullptr);
  EXPECT_NE(std::string(r->errTxt).find("PSDU was cut after"), std::string::npos) << r->errTxt;
  EXPECT_EQ(r->plcpCrcFail, 0);
  EXPECT_EQ(r->psduCrcFail, 1);
  EXPECT_EQ(r->numPsduBytes, 200);
  EXPECT_GT(r->psdu.length, 8 * 90);
  EXPECT_LT(r->psdu.length, 8 * 110);
  const auto bits = dsss::PsduBits(RandomPsdu(200, 33));
  for (int i = 0; i < r->psdu.length; ++i) ASSERT_EQ(r->psdu.real[i], bits[static_cast<std::size_t>(i)]) << i;
  EXPECT_NEAR(r->freqErr.real[0], 10e3, 1e3);
  EXPECT_LT(r->evmAll.real[0], -25.0);
}

TEST_F(DsssHandle, PowerRamp) {
  dsss::TxConfig c;
  c.psdu = RandomPsdu(100, 34);
  c.rampOn = {1.0e-6, dsss::RampShape::kRaisedCosine};
  c.rampOff = {3.0e-6, dsss::RampShape::kRaisedCosine};
  Fill(capture, Impair(dsss::Transmit(c).samples, {.snrDb = 35}, 34));
  zrapiAnalysisPowerRamp ramp(false);
  hndl->currentAnalysis = &ramp;
  ASSERT_EQ(hndl->Analyze(&capture), 0) << hndl->errorText;
  const auto* r = dynamic_cast<const zrapiResultPowerRamp*>(hndl->currentResult);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->on_time.real[0], 1e-6, 0.3e-6);
  EXPECT_NEAR(r->off_time.real[0], 3e-6, 0.3e-6);
  EXPECT_EQ(r->on_mask_x.length, 4);
  EXPECT_EQ(r->off_mask_y.length, 4);
  EXPECT_EQ(r->on_power_inst.length, r->on_time_vect.length);
  EXPECT_EQ(r->off_power_peak.length, r->off_time_vect.length);
  zrapiAnalysisPowerRamp ofdmRamp(true);
  std::string text;
  EXPECT_EQ(Refusal(Samples(1000), ofdmRamp, text), 12);
}

}  // namespace
