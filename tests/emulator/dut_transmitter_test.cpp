// The modelled DUT transmitter as the analyser records it: level, burst
// kinds, spur and noise, and the refusal of settings a transmitter cannot
// have.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "support/sequence_fixture.h"
#include "zrapi.h"

namespace {

class DutTransmitterTest : public SequenceFixture {
 protected:
  // One triggered packet of 203 µs at a 10 dBm reference level.
  void CaptureOnePacket() {
    Transmit();
    ASSERT_EQ(Capture(203, 1), 0) << ZREXT_GetLastErr();
  }
  std::complex<double> Sample(int n) const { return {Record().realSamples[n], Record().imagSamples[n]}; }
  double PowerDbm(int from, int count) const { return MeanPowerDbm(from, count); }
  // Power of the component at frequencyHz over [from, from + count), dBm.
  double ToneDbm(double frequencyHz, int from, int count) const {
    std::complex<double> sum;
    for (int n = from; n < from + count; ++n) {
      sum += Sample(n) * std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz * n / 80e6);
    }
    return 10.0 * std::log10(std::norm(sum) / (static_cast<double>(count) * count));
  }
};

// The burst of a triggered packet starts 80 samples in; 100 µs long.
constexpr int kBurstStart = 80;
constexpr int kBurstSamples = 8000;

TEST_F(DutTransmitterTest, BurstKindsAreSentAtTheirLevel) {
  const struct {
    const char* what;
    int waveform;
    double levelDbm;
  } cases[] = {{"tone", ZREMU_DUT_TONE_BURST, -12.5}, {"noise", ZREMU_DUT_NOISE_BURST, 3.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dut.waveform = c.waveform;
    dut.levelDbm = c.levelDbm;
    CaptureOnePacket();
    EXPECT_NEAR(PowerDbm(kBurstStart, kBurstSamples), c.levelDbm, 0.05);
    EXPECT_LT(PowerDbm(kBurstStart + kBurstSamples + 10, 1500), -50.0) << "idle after the burst";
  }
}

TEST_F(DutTransmitterTest, GivenSamplesAndFilesAreScaledOverTheirActivePart) {
  // 20 µs of silence, a 50 µs ramp-free burst of amplitude 3, 20 µs silence.
  std::vector<double> re(7200, 0.0);
  std::vector<double> im(7200, 0.0);
  for (int n = 1600; n < 5600; ++n) re[static_cast<std::size_t>(n)] = 3.0;
  zrapiCapture file;
  file.AssignSamples(re.data(), im.data(), 7200);
  ASSERT_EQ(file.Save("burst.sig"), 0);
  const struct {
    const char* what;
    int waveform;
  } cases[] = {{"samples", ZREMU_DUT_SAMPLES_BURST}, {"file", ZREMU_DUT_FILE_BURST}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dut.waveform = c.waveform;
    dut.burstReal = re.data();
    dut.burstImag = nullptr;
    dut.burstLength = 7200;
    dut.burstFile = "burst.sig";
    dut.levelDbm = -7.0;
    CaptureOnePacket();
    // The trigger fires on the burst, not on the file's leading silence.
    EXPECT_NEAR(PowerDbm(kBurstStart, 4000), -7.0, 0.01);
    EXPECT_LT(PowerDbm(kBurstStart + 4000, 1600), -50.0);
  }
}

TEST_F(DutTransmitterTest, SpurAndNoiseSitWhereTheyAreSet) {
  dut.addSpur = 1;
  dut.spurOffsetHz = 15e6;
  dut.spurDbc = -30.0;
  dut.addNoise = 1;
  dut.snrDb = 35.0;
  CaptureOnePacket();
  EXPECT_NEAR(ToneDbm(1e6, kBurstStart, kBurstSamples), 0.0, 0.1);
  EXPECT_NEAR(ToneDbm(15e6, kBurstStart, kBurstSamples), -30.0, 0.3);
  // Between bursts only the DUT's noise (-35 dBm) and the analyser's floor
  // (-55 dBm) remain.
  EXPECT_NEAR(PowerDbm(kBurstStart + kBurstSamples + 10, 1500), -35.0 + 10 * std::log10(1 + 0.01), 0.3);
}

TEST_F(DutTransmitterTest, ImpossibleSettingsAreRefusedAndTheOldStateKept) {
  ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0);
  const struct {
    const char* what;
    void (*change)(ZREMU_DutTransmitter&);
    int code;
    const char* reason;
  } cases[] = {
      {"port", [](ZREMU_DutTransmitter& d) { d.port = 1; }, 1, "port 1"},
      {"level", [](ZREMU_DutTransmitter& d) { d.levelDbm = 41.0; }, 1, "levelDbm"},
      {"burst length", [](ZREMU_DutTransmitter& d) { d.burstUs = 0.0; }, 1, "burstUs"},
      {"tone offset", [](ZREMU_DutTransmitter& d) { d.toneOffsetHz = 45e6; }, 1, "toneOffsetHz"},
      {"waveform", [](ZREMU_DutTransmitter& d) { d.waveform = 9; }, 1, "waveform 9"},
      {"samples without data", [](ZREMU_DutTransmitter& d) { d.waveform = ZREMU_DUT_SAMPLES_BURST; }, 1, "burstReal"},
      {"missing file",
       [](ZREMU_DutTransmitter& d) {
         d.waveform = ZREMU_DUT_FILE_BURST;
         d.burstFile = "no_such_burst.sig";
       },
       2, "no_such_burst.sig"},
      {"noise level", [](ZREMU_DutTransmitter& d) { d.addNoise = 1; d.snrDb = NAN; }, 1, "snrDb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZREMU_DutTransmitter bad = dut;
    c.change(bad);
    EXPECT_EQ(ZREMU_DutSetTransmitter(&bad), c.code);
    EXPECT_NE(std::string(ZREMU_DutLastError()).find(c.reason), std::string::npos) << ZREMU_DutLastError();
  }
  CaptureOnePacket();  // the earlier transmitter is still on the air
  EXPECT_NEAR(PowerDbm(kBurstStart, kBurstSamples), 0.0, 0.05);
}

}  // namespace
