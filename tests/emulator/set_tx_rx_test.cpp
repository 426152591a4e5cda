// SetTxRx applies the analyser and generator settings as the tester would:
// only settings inside its limits, and all of them or none.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "control/zremu_control.h"
#include "instrument/instrument_state.h"
#include "support/emulator_handle_fixture.h"
#include "zrapi.h"

namespace {

using SetTxRxTest = EmulatorHandleFixture;

struct SettingCase {
  const char* name;
  std::function<void(zrapiHndl&)> change;
  const char* textPart;  // what errorText must mention; null when accepted
};

void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

class SettingLimitsTest : public SetTxRxTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingLimitsTest, AcceptsOrRefusesWithoutPartialChange) {
  const SettingCase& c = GetParam();
  ASSERT_EQ(hndl->SetTxRx(), 0);
  const zrapiReceiverSettings before = hndl->emu->appliedRx;
  const zrapiGeneratorSettings beforeTx = hndl->emu->appliedTx;
  // A valid change of another setting rides along: it must not be applied
  // when the tested one is refused.
  hndl->receiverSettings.triggerLevelDb = -13.0;
  c.change(*hndl);

  const int rc = hndl->SetTxRx();
  if (c.textPart == nullptr) {
    EXPECT_EQ(rc, 0) << hndl->errorText;
    EXPECT_EQ(hndl->emu->appliedRx.rfFreqHz, hndl->receiverSettings.rfFreqHz);
    EXPECT_EQ(hndl->emu->appliedRx.vsa[0].rfAmplDb, hndl->receiverSettings.vsa[0].rfAmplDb);
    EXPECT_EQ(hndl->emu->appliedRx.triggerLevelDb, -13.0);
    EXPECT_EQ(hndl->emu->appliedTx.vsg[0].rfGainDb, hndl->generatorSettings.vsg[0].rfGainDb);
    return;
  }
  EXPECT_NE(rc, 0);
  EXPECT_NE(std::string(hndl->errorText).find(c.textPart), std::string::npos) << hndl->errorText;
  EXPECT_EQ(hndl->emu->appliedRx.triggerLevelDb, before.triggerLevelDb);
  EXPECT_EQ(hndl->emu->appliedRx.vsa[0].rfAmplDb, before.vsa[0].rfAmplDb);
  EXPECT_EQ(hndl->emu->appliedRx.rfFreqHz, before.rfFreqHz);
  EXPECT_EQ(hndl->emu->appliedRx.vsa[0].port, before.vsa[0].port);
  EXPECT_EQ(hndl->emu->appliedRx.triggerTimeOut, before.triggerTimeOut);
  EXPECT_EQ(hndl->emu->appliedTx.rfFreqHz, beforeTx.rfFreqHz);
  EXPECT_EQ(hndl->emu->appliedTx.vsg[0].port, beforeTx.vsg[0].port);
  EXPECT_EQ(hndl->emu->appliedTx.vsg[0].rfGainDb, beforeTx.vsg[0].rfGainDb);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Limits, SettingLimitsTest,
    ::testing::Values(
        SettingCase{"ports_swapped", [](zrapiHndl& h) { h.receiverSettings.vsa[0].port = 3; h.generatorSettings.vsg[0].port = 2; }, nullptr},
        SettingCase{"band_edges", [](zrapiHndl& h) { h.receiverSettings.rfFreqHz = 2400e6; h.generatorSettings.rfFreqHz = 5950e6; }, nullptr},
        SettingCase{"levels_at_limits", [](zrapiHndl& h) { h.receiverSettings.vsa[0].rfAmplDb = 30.0; h.generatorSettings.vsg[0].rfGainDb = -110.0; }, nullptr},
        SettingCase{"external_trigger", [](zrapiHndl& h) { h.receiverSettings.triggerType = 2; }, nullptr},
        SettingCase{"analyser_port_1", [](zrapiHndl& h) { h.receiverSettings.vsa[0].port = 1; }, "analyser port 1"},
        SettingCase{"analyser_port_4", [](zrapiHndl& h) { h.receiverSettings.vsa[0].port = 4; }, "analyser port 4"},
        SettingCase{"generator_port_0", [](zrapiHndl& h) { h.generatorSettings.vsg[0].port = 0; }, "generator port 0"},
        SettingCase{"analyser_between_bands", [](zrapiHndl& h) { h.receiverSettings.rfFreqHz = 3600e6; }, "analyser frequency 3600"},
        SettingCase{"analyser_below_2g4", [](zrapiHndl& h) { h.receiverSettings.rfFreqHz = 2399.9e6; }, "analyser frequency"},
        SettingCase{"generator_above_5g", [](zrapiHndl& h) { h.generatorSettings.rfFreqHz = 5950.1e6; }, "generator frequency 5950.1"},
        SettingCase{"generator_frequency_nan", [](zrapiHndl& h) { h.generatorSettings.rfFreqHz = kNaN; }, "generator frequency"},
        SettingCase{"reference_too_high", [](zrapiHndl& h) { h.receiverSettings.vsa[0].rfAmplDb = 30.5; }, "reference level 30.50"},
        SettingCase{"reference_too_low", [](zrapiHndl& h) { h.receiverSettings.vsa[0].rfAmplDb = -41.0; }, "reference level -41.00"},
        SettingCase{"output_too_high", [](zrapiHndl& h) { h.generatorSettings.vsg[0].rfGainDb = 10.5; }, "output level 10.50"},
        SettingCase{"output_too_low", [](zrapiHndl& h) { h.generatorSettings.vsg[0].rfGainDb = -120.0; }, "output level -120.00"},
        SettingCase{"trigger_type_3", [](zrapiHndl& h) { h.receiverSettings.triggerType = 3; }, "trigger type 3"},
        SettingCase{"time_out_zero", [](zrapiHndl& h) { h.receiverSettings.triggerTimeOut = 0.0; }, "trigger time-out 0"},
        SettingCase{"time_out_nan", [](zrapiHndl& h) { h.receiverSettings.triggerTimeOut = kNaN; }, "trigger time-out"}));

TEST_F(SetTxRxTest, DisconnectedHandleAppliesNothing) {
  ASSERT_EQ(hndl->ConClose(), 0);
  EXPECT_NE(hndl->SetTxRx(), 0);
  EXPECT_NE(std::string(hndl->errorText).find("not connected"), std::string::npos);
  EXPECT_FALSE(hndl->emu->applied);
}

TEST_F(SetTxRxTest, InjectedFaultAppliesNothing) {
  ZREMU_InjectFault("SetTxRx", 3, "synthesiser unlocked", 0);
  hndl->receiverSettings.rfFreqHz = 5500e6;
  EXPECT_EQ(hndl->SetTxRx(), 3);
  EXPECT_STREQ(hndl->errorText, "synthesiser unlocked");
  EXPECT_FALSE(hndl->emu->applied);
}

TEST_F(SetTxRxTest, SuccessClearsTheEarlierErrorText) {
  hndl->receiverSettings.vsa[0].port = 7;
  ASSERT_NE(hndl->SetTxRx(), 0);
  hndl->receiverSettings.vsa[0].port = 2;
  EXPECT_EQ(hndl->SetTxRx(), 0);
  EXPECT_STREQ(hndl->errorText, "");
  EXPECT_TRUE(hndl->emu->applied);
}

}  // namespace
