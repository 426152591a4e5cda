// Bluetooth measurements end to end, as a test engineer's program makes
// them: the modelled DUT on the air through the virtual tester's control
// header, then the extension library's exports only. Captures hold at most
// 1 020 µs per packet: the longer types carry payloads that fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "control/zremu_dut.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

constexpr double kFreqMHz = 2441.0;
constexpr double kLevelDbm = -12.0;
constexpr int kPort = 2;
constexpr double kTriggerDb = -25.0;
// Data-rate indexes: 44 GFSK, 47 pi/4-DQPSK, 50 8DPSK.
constexpr int kGfskIndex = 44;
constexpr int kDqpskIndex = 47;
constexpr int kDpsk8Index = 50;

double Average(const char* name) {
  double average = 0, minimum = 0, maximum = 0;
  EXPECT_EQ(ZR6050EXT_GetDoubleMeasurements(name, &average, &minimum, &maximum), 0) << name << ": "
                                                                                     << ZR6050EXT_GetLastErr();
  return average;
}

int ResultSets(const char* name) {
  int sets = 0;
  ZR6050EXT_GetNumberOfResultSet(name, &sets);
  return sets;
}

std::string Text(const char* name, int set = 0) {
  char text[256] = {0};
  EXPECT_EQ(ZR6050EXT_GetStringMeasurement(name, text, sizeof text, set), 0) << name << ": " << ZR6050EXT_GetLastErr();
  return text;
}

class BluetoothLibrary : public TesterFixture {
 protected:
  void SetUp() override {
    TesterFixture::SetUp();
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_BLUETOOTH_BURST;
    dut.levelDbm = kLevelDbm;
    dut.carrierHz = kFreqMHz * 1e6;
    dut.port = kPort;
    dut.idleUs = 200.0;
  }

  void Transmit(int packet, int octets, int pattern, unsigned seed) {
    dut.btPacket = packet;
    dut.btPayloadOctets = octets;
    dut.btPattern = pattern;
    dut.seed = seed;
    std::printf("DUT packet %d, %d octets, seed %u\n", packet, octets, seed);
    ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError();
  }

  void Capture(int rateIndex, int packets, int captureUs) {
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(rateIndex, kFreqMHz, kLevelDbm + 3.0, captureUs, 0, packets, kPort,
                                             kTriggerDb),
              0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  }

  ZREMU_DutTransmitter dut{};
};

// Three packets of each type the RF tests use, with payloads that fit the
// capture: every one found with its type, its CRC good, and the burst power
// at the DUT's level.
TEST_F(BluetoothLibrary, MultiPacketCapturesOfEachType) {
  struct Case {
    int packet, octets, rateIndex, captureUs;
    double rate;
    const char* type;
  };
  const Case cases[] = {
      {ZREMU_BT_DH1, 27, kGfskIndex, 400, 1.0, "BR DH1"},
      {ZREMU_BT_DH3, 100, kGfskIndex, 1020, 1.0, "BR DH3"},
      {ZREMU_BT_DH5, 100, kGfskIndex, 1020, 1.0, "BR DH5"},
      {ZREMU_BT_2DH5, 200, kDqpskIndex, 1020, 2.0, "EDR 2-DH5"},
      {ZREMU_BT_3DH5, 300, kDpsk8Index, 1020, 3.0, "EDR 3-DH5"},
      {ZREMU_BT_LE1M, 37, kGfskIndex, 420, 1.01, "LE 1M"},
  };
  unsigned seed = 2301;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Transmit(c.packet, c.octets, ZREMU_BT_PRBS9, seed++);
    Capture(c.rateIndex, 3, c.captureUs);
    ASSERT_EQ(ZR6050EXT_AnalyzeBluetooth(0.0, 0), 0) << LastErr();
    ASSERT_EQ(ResultSets("P_av_each_burst"), 3);
    EXPECT_NEAR(Average("P_av_each_burst"), kLevelDbm, 0.3);
    EXPECT_EQ(Average("dataRateDetect"), c.rate);
    EXPECT_EQ(Average("payloadErrors"), 0.0);
    EXPECT_NEAR(Average("freq_est"), 0.0, 2e3);
    for (int set = 0; set < 3; ++set) EXPECT_EQ(Text("analysisType", set), c.type);
    if (c.rate == 2.0 || c.rate == 3.0) {
      EXPECT_LT(Average("EdrEVMAv"), 0.03);
    }
    if (c.rate == 1.01) {
      EXPECT_EQ(Average("leIsCrcOk"), 1.0);
    }
  }
}

// An offset and a drift of the DUT read back through the library, and a
// DH5 longer than the capture is measured as far as it goes with a caution
// and without a payload CRC.
TEST_F(BluetoothLibrary, OffsetDriftAndACutPacket) {
  dut.cfoHz = 40e3;
  Transmit(ZREMU_BT_DH1, 27, ZREMU_BT_11110000, 2401);
  Capture(kGfskIndex, 2, 400);
  ASSERT_EQ(ZR6050EXT_AnalyzeBluetooth(1.0, 2), 0) << LastErr();
  EXPECT_NEAR(Average("freq_est"), 40e3, 1e3);
  EXPECT_NEAR(Average("deltaF1Average"), 160e3, 2e3);
  // ACP over +-2 channels: the carrier's channel holds nearly all power.
  double acp[5] = {0};
  int length = 0;
  ASSERT_EQ(ZR6050EXT_GetVectorMeasurement("maxPowerAcpDbm", acp, 5, &length, 0), 0) << LastErr();
  ASSERT_EQ(length, 5);
  EXPECT_NEAR(acp[2], kLevelDbm, 0.5);
  EXPECT_LT(acp[0], acp[2] - 25.0);
  EXPECT_LT(acp[4], acp[2] - 25.0);

  dut.cfoHz = 0.0;
  Transmit(ZREMU_BT_DH5, -1, ZREMU_BT_11110000, 2402);
  Capture(kGfskIndex, 2, 1020);
  ASSERT_EQ(ZR6050EXT_AnalyzeBluetooth(0.0, 0), 0) << LastErr();
  EXPECT_EQ(ResultSets("payloadErrors"), 0);
  EXPECT_NE(Text("sCaution").find("payload was cut"), std::string::npos);
  EXPECT_NEAR(Average("deltaF1Average"), 160e3, 2e3);
}

}  // namespace
