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
      {"noise bandwidth", [](ZREMU_DutTransmitter& d) { d.addNoise = 1; d.snrBandwidthHz = 90e6; }, 1, "snrBandwidthHz"},
      {"ofdm rate", [](ZREMU_DutTransmitter& d) { d.waveform = ZREMU_DUT_OFDM_BURST; d.ofdmRateMbps = 11; }, 1, "ofdmRateMbps = 11"},
      {"ofdm length", [](ZREMU_DutTransmitter& d) { d.waveform = ZREMU_DUT_OFDM_BURST; d.psduLength = 27; }, 1, "psduLength = 27"},
      {"ofdm payload", [](ZREMU_DutTransmitter& d) { d.waveform = ZREMU_DUT_OFDM_BURST; d.ofdmPayload = 2; }, 1, "ofdmPayload"},
      {"scrambler", [](ZREMU_DutTransmitter& d) { d.waveform = ZREMU_DUT_OFDM_BURST; d.ofdmScramblerSeed = 128; }, 1, "ofdmScramblerSeed"},
      {"clock", [](ZREMU_DutTransmitter& d) { d.clockPpm = -250.0; }, 1, "clockPpm"},
      {"iq gain", [](ZREMU_DutTransmitter& d) { d.iqGainDb = 7.0; }, 1, "iqGainDb"},
      {"phase noise corner", [](ZREMU_DutTransmitter& d) { d.phaseNoiseRmsDeg = 1.0; d.phaseNoiseCornerHz = 0.0; }, 1, "phaseNoiseCornerHz"},
      {"taps", [](ZREMU_DutTransmitter& d) { d.multipathTaps = ZREMU_DUT_MAX_TAPS + 1; }, 1, "multipathTaps"},
      {"tap delay", [](ZREMU_DutTransmitter& d) { d.multipathTaps = 1; d.multipathDelayNs[0] = -5.0; }, 1, "multipathDelayNs"},
      {"tilt", [](ZREMU_DutTransmitter& d) { d.tiltDb = 25.0; }, 1, "tiltDb"},
      {"pa", [](ZREMU_DutTransmitter& d) { d.addPaCompression = 1; d.paSmoothness = 0.0; }, 1, "paSmoothness"},
      {"lo leakage", [](ZREMU_DutTransmitter& d) { d.addDcOffset = 1; d.dcOffsetDbc = 3.0; }, 1, "dcOffsetDbc"},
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

TEST_F(DutTransmitterTest, NoiseBandwidthSetsTheDensity) {
  // 20 dB SNR within 16.6 MHz: over the 80 MHz the analyser records, the
  // noise is 10 log10(80 / 16.6) = 6.83 dB stronger, -13.17 dBm for 0 dBm.
  dut.addNoise = 1;
  dut.snrDb = 20.0;
  dut.snrBandwidthHz = 16.6e6;
  CaptureOnePacket();
  const double expectedMw = std::pow(10.0, (-20.0 + 10.0 * std::log10(80.0 / 16.6)) / 10.0) + 1e-5 * 10.0;
  EXPECT_NEAR(PowerDbm(kBurstStart + kBurstSamples + 10, 1500), 10.0 * std::log10(expectedMw), 0.3);
}

TEST_F(DutTransmitterTest, CarrierMovesWithTheSampleClock) {
  // One reference clocks the samples and synthesises the carrier: 20 ppm
  // fast moves a 1 MHz tone on a 2412 MHz carrier by (2412 + 1) MHz * 20e-6.
  dut.clockPpm = 20.0;
  CaptureOnePacket();
  const double expectedHz = (2412e6 + 1e6) * 20e-6;
  // Phase advance between 400-sample blocks (5 us, a quarter cycle of the
  // 48 kHz offset, so unambiguous), averaged over the burst.
  constexpr int kBlock = 400;
  auto block = [&](int first) {
    std::complex<double> sum;
    for (int n = first; n < first + kBlock; ++n) sum += Sample(n) * std::polar(1.0, -2.0 * std::numbers::pi * 1e6 * n / 80e6);
    return sum;
  };
  std::complex<double> advance;
  for (int first = kBurstStart + 100; first + 2 * kBlock <= kBurstStart + kBurstSamples; first += kBlock) {
    advance += block(first + kBlock) * std::conj(block(first));
  }
  EXPECT_NEAR(std::arg(advance) / (2.0 * std::numbers::pi * kBlock / 80e6), expectedHz, 200.0);
}

}  // namespace
