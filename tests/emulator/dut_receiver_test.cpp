// The modelled DUT receiver: sensitivity and waterfall per rate, saturation,
// reach (port, carrier, listening), ACK timing and seeded reproducibility.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

#include "control/zremu_control.h"
#include "control/zremu_dut_rx.h"
#include "dut/receiver.h"

namespace {

class DutReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZREMU_Reset();
    ZREMU_DutRxDefaults(&config);
  }
  void Configure() { ASSERT_EQ(ZREMU_DutRxConfigure(&config), 0); }
  // A signal that reaches the default DUT (port 2, 2412 MHz).
  static emu::DutIncoming At(double levelDbm) { return {2, 2412e6, levelDbm, false}; }

  ZREMU_DutReceiverConfig config{};
};

struct RateCase {
  int rateIndex;
  double minimumSensitivityDbm;  // the standard's minimum input sensitivity for the rate
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << "rate " << c.rateIndex; }

class DutRateTest : public DutReceiverTest, public ::testing::WithParamInterface<RateCase> {};

// PER is 10 % at the sensitivity and falls steeply above it; with a 6 dB
// noise figure every rate beats the standard's minimum sensitivity.
TEST_P(DutRateTest, WaterfallAroundTheSensitivity) {
  config.rateIndex = GetParam().rateIndex;
  Configure();
  const double s = ZREMU_DutRxSensitivity(config.rateIndex);
  EXPECT_LT(s, GetParam().minimumSensitivityDbm);
  EXPECT_NEAR(ZREMU_DutRxPacketErrorRate(s), 0.10, 1e-6);
  EXPECT_GT(ZREMU_DutRxPacketErrorRate(s - 2.0), 0.9);
  EXPECT_LT(ZREMU_DutRxPacketErrorRate(s + 1.5), 0.01);
  EXPECT_LT(ZREMU_DutRxPacketErrorRate(s + 4.0), 1e-6);
}

// Minimum sensitivities: 802.11b (1 and 11 Mbit/s), 802.11a/g (6 and
// 54 Mbit/s), 802.11n 20 MHz (MCS 0 and 7), Bluetooth (0.1 % BER at -70 dBm;
// 10 % PER of a 1000-byte packet needs a lower bit error rate than that).
INSTANTIATE_TEST_SUITE_P(Rates, DutRateTest,
                         ::testing::Values(RateCase{0, -80.0}, RateCase{3, -76.0}, RateCase{4, -82.0},
                                           RateCase{11, -65.0}, RateCase{12, -82.0}, RateCase{19, -64.0},
                                           RateCase{44, -70.0}, RateCase{50, -70.0}));

TEST_F(DutReceiverTest, NoiseFigureMovesEverySensitivityByItself) {
  Configure();
  const double before[] = {ZREMU_DutRxSensitivity(0), ZREMU_DutRxSensitivity(11), ZREMU_DutRxSensitivity(47)};
  config.noiseFigureDb += 3.0;
  Configure();
  EXPECT_NEAR(ZREMU_DutRxSensitivity(0) - before[0], 3.0, 1e-6);
  EXPECT_NEAR(ZREMU_DutRxSensitivity(11) - before[1], 3.0, 1e-6);
  EXPECT_NEAR(ZREMU_DutRxSensitivity(47) - before[2], 3.0, 1e-6);
}

TEST_F(DutReceiverTest, HigherRatesNeedMoreSignal) {
  // 802.11a/g 6..54 Mbit/s, then 802.11n MCS 0..7.
  for (int first : {4, 12}) {
    for (int rate = first; rate < first + 7; ++rate) {
      EXPECT_LT(ZREMU_DutRxSensitivity(rate), ZREMU_DutRxSensitivity(rate + 1)) << rate;
    }
  }
  EXPECT_TRUE(std::isnan(ZREMU_DutRxSensitivity(53)));
  EXPECT_TRUE(std::isnan(ZREMU_DutRxSensitivity(-1)));
}

TEST_F(DutReceiverTest, SetSensitivityMovesTheTenPercentPoint) {
  ASSERT_EQ(ZREMU_DutRxSetSensitivity(4, -80.0), 0);
  EXPECT_DOUBLE_EQ(ZREMU_DutRxSensitivity(4), -80.0);
  EXPECT_NEAR(ZREMU_DutRxPacketErrorRate(-80.0), 0.10, 1e-6);
  EXPECT_GT(ZREMU_DutRxPacketErrorRate(-83.0), 0.99);
  EXPECT_EQ(ZREMU_DutRxSetSensitivity(53, -80.0), -1);
  EXPECT_EQ(ZREMU_DutRxSetSensitivity(4, NAN), -1);
  // A new configuration goes back to the noise-figure model.
  Configure();
  EXPECT_LT(ZREMU_DutRxSensitivity(4), -90.0);
}

TEST_F(DutReceiverTest, SaturatesAboveTheMaximumInput) {
  config.maxInputDbm = -20.0;
  Configure();
  EXPECT_LT(ZREMU_DutRxPacketErrorRate(-20.0), 1e-9);
  EXPECT_EQ(ZREMU_DutRxPacketErrorRate(-19.9), 1.0);
  EXPECT_EQ(emu::DutReceivePackets(At(-19.0), 50, 50.0, true).acked, 0);
  EXPECT_EQ(emu::DutReceivePackets(At(-30.0), 50, 50.0, true).acked, 50);
}

TEST_F(DutReceiverTest, SignalsThatDoNotReachLoseEveryPacket) {
  const struct {
    const char* label;
    emu::DutIncoming incoming;
    bool listening;
  } cases[] = {
      {"reaches", {2, 2412e6, -50.0, false}, true},
      {"other port", {3, 2412e6, -50.0, false}, true},
      {"carrier 200 kHz off", {2, 2412.2e6, -50.0, false}, true},
      {"carrier 100 kHz off", {2, 2412.1e6, -50.0, false}, true},
      {"silent segment", {2, 2412e6, -50.0, true}, true},
      {"not listening", {2, 2412e6, -50.0, false}, false},
  };
  for (const auto& c : cases) {
    config.listening = c.listening ? 1 : 0;
    Configure();
    const bool reaches = emu::DutReaches(c.incoming);
    const emu::DutReception r = emu::DutReceivePackets(c.incoming, 40, 50.0, true);
    EXPECT_EQ(r.sent, 40) << c.label;
    EXPECT_EQ(r.acked, reaches ? 40 : 0) << c.label;
    const bool shouldReach = std::string(c.label) == "reaches" || std::string(c.label) == "carrier 100 kHz off";
    EXPECT_EQ(reaches, shouldReach) << c.label;
  }
}

TEST_F(DutReceiverTest, AckTimesSpreadAroundTheResponseTimeWithinTheTimeOut) {
  config.ackResponseUs = 16.0;
  config.ackSpreadUs = 0.5;
  Configure();
  const emu::DutReception r = emu::DutReceivePackets(At(-50.0), 500, 50.0, true);
  EXPECT_EQ(r.acked, 500);
  EXPECT_GE(r.ackMinUs, 15.5);
  EXPECT_LE(r.ackMaxUs, 16.5);
  EXPECT_LT(r.ackMinUs, 15.6);  // 500 draws cover the spread
  EXPECT_GT(r.ackMaxUs, 16.4);

  // ACKs later than the time-out are not counted.
  const emu::DutReception late = emu::DutReceivePackets(At(-50.0), 100, 15.0, true);
  EXPECT_EQ(late.acked, 0);
  EXPECT_EQ(late.ackMinUs, 0.0);
  EXPECT_EQ(late.ackMaxUs, 0.0);
  EXPECT_EQ(emu::DutReceivePackets(At(-50.0), 100, 50.0, false).acked, 0);
}

TEST_F(DutReceiverTest, LossesAtTheSensitivityFollowTheModelAndRepeatWithTheSeed) {
  config.seed = 77;
  Configure();
  const double s = ZREMU_DutRxSensitivity(config.rateIndex);
  const emu::DutReception first = emu::DutReceivePackets(At(s), 4000, 50.0, true);
  // 10 % lost; the binomial spread over 4000 packets is 0.5 %.
  EXPECT_NEAR(1.0 - first.acked / 4000.0, 0.10, 0.025);
  Configure();
  EXPECT_EQ(emu::DutReceivePackets(At(s), 4000, 50.0, true).acked, first.acked);
}

TEST_F(DutReceiverTest, RefusesConfigurationsOutOfRange) {
  Configure();
  const double sensitivity = ZREMU_DutRxSensitivity(4);
  const struct {
    const char* label;
    void (*spoil)(ZREMU_DutReceiverConfig&);
  } cases[] = {
      {"port 1", [](ZREMU_DutReceiverConfig& c) { c.port = 1; }},
      {"rate 53", [](ZREMU_DutReceiverConfig& c) { c.rateIndex = 53; }},
      {"no packet bytes", [](ZREMU_DutReceiverConfig& c) { c.packetBytes = 0; }},
      {"NaN noise figure", [](ZREMU_DutReceiverConfig& c) { c.noiseFigureDb = NAN; }},
      {"negative tolerance", [](ZREMU_DutReceiverConfig& c) { c.frequencyToleranceHz = -1.0; }},
      {"spread over response", [](ZREMU_DutReceiverConfig& c) { c.ackSpreadUs = 20.0; }},
      {"infinite channel", [](ZREMU_DutReceiverConfig& c) { c.channelHz = INFINITY; }},
  };
  for (const auto& c : cases) {
    ZREMU_DutReceiverConfig bad = config;
    bad.noiseFigureDb = 20.0;  // would move every sensitivity if it were applied
    c.spoil(bad);
    EXPECT_EQ(ZREMU_DutRxConfigure(&bad), -1) << c.label;
    EXPECT_DOUBLE_EQ(ZREMU_DutRxSensitivity(4), sensitivity) << c.label;
  }
  EXPECT_EQ(ZREMU_DutRxConfigure(nullptr), -1);
}

}  // namespace
