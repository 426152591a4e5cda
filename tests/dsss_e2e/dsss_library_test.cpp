// 802.11b measurements end to end, as a test engineer's program makes them:
// the modelled DUT put on the air through the virtual tester's control
// header, then the extension library's exports only (capture, analysis,
// retrieval).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "control/zremu_dut.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

constexpr int kRate11Index = 3;  // data-rate index of 11 Mbit/s (0..3: 1, 2, 5.5, 11 Mbit/s)
constexpr int kRate1Index = 0;
constexpr double kFreqMHz = 2437.0;
constexpr double kLevelDbm = -12.0;
constexpr int kPort = 3;
constexpr double kTriggerDb = -25.0;
constexpr double kHeadroomDb = 3.0;

double Average(const char* name) {
  double average = 0, minimum = 0, maximum = 0;
  EXPECT_EQ(ZR6050EXT_GetDoubleMeasurements(name, &average, &minimum, &maximum), 0) << name << ": "
                                                                                     << ZR6050EXT_GetLastErr();
  return average;
}

int IntValue(const char* name, int index = 0) {
  int value = -1;
  EXPECT_EQ(ZR6050EXT_GetIntMeasurement(name, &value, index), 0) << name << ": " << ZR6050EXT_GetLastErr();
  return value;
}

int ResultSets(const char* name) {
  int sets = 0;
  ZR6050EXT_GetNumberOfResultSet(name, &sets);
  return sets;
}

class DsssLibrary : public TesterFixture {
 protected:
  void SetUp() override {
    TesterFixture::SetUp();
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_DSSS_BURST;
    dut.dsssRateMbps = 11.0;
    dut.psduLength = 300;
    dut.levelDbm = kLevelDbm;
    dut.carrierHz = kFreqMHz * 1e6;
    dut.port = kPort;
    dut.idleUs = 50.0;
  }

  void Transmit(unsigned seed) {
    dut.seed = seed;
    std::printf("DUT seed %u\n", seed);
    ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError();
  }

  void Capture(int rateIndex, int packets, int captureUs) {
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(rateIndex, kFreqMHz, kLevelDbm + kHeadroomDb, captureUs, 0, packets,
                                             kPort, kTriggerDb),
              0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  }

  ZREMU_DutTransmitter dut{};
};

// Six packets of 300 octets at 11 Mbit/s (192 µs of PLCP and 219 µs of
// PSDU) with 30 dB of SNR in 20 MHz, a carrier 40 kHz off and a chip clock
// locked to it: averaged EVM and power, the offset, the rate of every set.
TEST_F(DsssLibrary, MultiPacketCaptureAt11Mbps) {
  dut.addNoise = 1;
  dut.snrDb = 30.0;
  dut.snrBandwidthHz = 20e6;
  dut.clockPpm = 40e3 / (kFreqMHz * 1e6) * 1e6;
  Transmit(2201);
  Capture(kRate11Index, 6, 420);
  ASSERT_EQ(ZR6050EXT_Analyze80211b(1, 1, 1), 0) << LastErr();
  ASSERT_EQ(ResultSets("evmAll"), 6);
  const double evm = Average("evmAll");
  std::printf("evmAll %.2f dB, power %.2f dBm, CFO %.0f Hz, clock %.2f ppm\n", evm, Average("rmsPowerNoGap"),
              Average("freqErr"), Average("clockErr"));
  // 0.875 / SNR (dsss_accuracy_test), the analyser's own floor well below.
  EXPECT_NEAR(evm, -30.0 + 10 * std::log10(0.875), 1.0);
  EXPECT_NEAR(Average("rmsPowerNoGap"), kLevelDbm, 0.3);
  EXPECT_NEAR(Average("freqErr"), 40e3, 1e3);
  EXPECT_NEAR(Average("clockErr"), dut.clockPpm, 3.0);
  EXPECT_EQ(Average("bitRate"), 11.0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(IntValue("psduCrcFail", i), 0);
    EXPECT_EQ(IntValue("lockedClock", i), 1);
  }
  EXPECT_LT(Average("evmPk"), 0.35);  // 16.3.7.9
}

// The 802.11b mask (-30 dBr from 11 MHz, -50 dBr from 22 MHz, 16.3.7.5):
// the clean DUT passes; a PA driven into compression spreads its spectrum
// and fails.
TEST_F(DsssLibrary, MaskVerdictCleanAndCompressed) {
  int pass[2] = {-1, -1};
  for (int compressed = 0; compressed < 2; ++compressed) {
    dut.addPaCompression = compressed;
    dut.paBackoffDb = -3.0;
    dut.paSmoothness = 1.0;
    Transmit(2202);
    Capture(kRate11Index, 3, 420);
    ASSERT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11B, 0.99), 0) << LastErr();
    EXPECT_EQ(ZR6050EXT_GetIntMeasurement("MASK_PASS", &pass[compressed], 0), 0) << LastErr();
    std::printf("%s: mask pass %d, violations %.2f %%\n", compressed ? "compressed" : "clean", pass[compressed],
                Average("VIOLATION_PERCENT_VSA1"));
  }
  EXPECT_EQ(pass[0], 1);
  EXPECT_EQ(pass[1], 0);
}

// A multi-analysis capture with EVM and POWER_RAMP entries: the ramp
// analysis takes its entry's packets and measures the DUT's 1 µs ramps
// against the 2 µs limit.
TEST_F(DsssLibrary, MultiAnalysisWithPowerRamp) {
  dut.dsssRampOnUs = 1.0;
  dut.dsssRampOffUs = 1.0;
  dut.psduLength = 100;
  Transmit(2203);
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(kRate11Index, kFreqMHz, kLevelDbm + kHeadroomDb, 0, kPort, kTriggerDb),
            0)
      << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 280, 2), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER_RAMP, 280, 4), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_Analyze80211b(1, 1, 1), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AnalyzePowerRamp80211b(), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(ResultSets("evmAll"), 2);
  ASSERT_EQ(ResultSets("on_time"), 4);
  const double on = Average("on_time"), off = Average("off_time");
  std::printf("ramps: on %.3f us, off %.3f us\n", on * 1e6, off * 1e6);
  EXPECT_NEAR(on, 1e-6, 0.2e-6);
  EXPECT_NEAR(off, 1e-6, 0.2e-6);
  EXPECT_LT(on, 2e-6);  // 16.3.7.7
  EXPECT_LT(off, 2e-6);
}

// A 1 Mbit/s packet of 200 octets lasts 1 792 µs, longer than the 1 020 µs
// the library captures: it is measured as far as the capture goes, with its
// PSDU reported cut and no CRC verdict claimed.
TEST_F(DsssLibrary, LongPacketCutByTheCapture) {
  dut.dsssRateMbps = 1.0;
  dut.psduLength = 200;
  dut.cfoHz = -25e3;
  Transmit(2204);
  Capture(kRate1Index, 2, 1020);
  ASSERT_EQ(ZR6050EXT_Analyze80211b(1, 1, 1), 0) << LastErr();
  EXPECT_EQ(IntValue("psduCrcFail"), 1);
  EXPECT_EQ(IntValue("plcpCrcFail"), 0);
  EXPECT_EQ(IntValue("numPsduBytes"), 200);
  EXPECT_NEAR(Average("freqErr"), -25e3, 1e3);
  EXPECT_LT(Average("evmAll"), -25.0);
  EXPECT_NEAR(Average("rmsPowerNoGap"), kLevelDbm, 0.3);
}

}  // namespace

namespace {

// The DUT refuses 802.11b settings it cannot send, with the setting named.
TEST(DsssDut, RefusesSettingsItCannotSend) {
  ZREMU_DutTransmitter dut{};
  ZREMU_DutDefaults(&dut);
  dut.waveform = ZREMU_DUT_DSSS_BURST;
  struct Case {
    const char* setting;
    void (*apply)(ZREMU_DutTransmitter&);
  };
  const Case cases[] = {
      {"dsssRateMbps", [](ZREMU_DutTransmitter& d) { d.dsssRateMbps = 6.0; }},
      {"long preamble", [](ZREMU_DutTransmitter& d) { d.dsssRateMbps = 1.0; d.dsssLongPreamble = 0; }},
      {"dsssRampOnUs", [](ZREMU_DutTransmitter& d) { d.dsssRampOnUs = 12.0; }},
      {"dsssRampShape", [](ZREMU_DutTransmitter& d) { d.dsssRampShape = 2; }},
      {"psduLength", [](ZREMU_DutTransmitter& d) { d.psduLength = 5000; }},
  };
  for (const Case& c : cases) {
    ZREMU_DutTransmitter bad = dut;
    c.apply(bad);
    EXPECT_EQ(ZREMU_DutSetTransmitter(&bad), 1) << c.setting;
    EXPECT_NE(std::string(ZREMU_DutLastError()).find(c.setting), std::string::npos) << ZREMU_DutLastError();
  }
  EXPECT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError();
  ZREMU_DutOff();
}

}  // namespace
