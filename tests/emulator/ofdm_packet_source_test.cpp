// The packets an 802.11a/g DUT sends: valid frames that change from packet
// to packet, and their timing and level as the analyser captures them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "control/zremu_dut.h"
#include "dut/ofdm_packet_source.h"
#include "files/capture_file.h"
#include "support/sequence_fixture.h"
#include "wlan/ofdm/ofdm_params.h"

namespace {

using emu::OfdmPacketSettings;

// The CRC-32 of a frame with its FCS appended leaves the fixed residue
// 0x2144DF1C (after the final complement): a receiver's FCS check.
constexpr std::uint32_t kFcsResidue = 0x2144DF1C;

TEST(OfdmPacketSource, GeneratedFramesCarryAValidFcsAndDiffer) {
  for (const bool counter : {false, true}) {
    OfdmPacketSettings settings;
    settings.psduLength = 60;
    settings.counterPayload = counter;
    std::set<std::vector<std::uint8_t>> seen;
    for (std::uint64_t k = 4094; k < 4099; ++k) {
      const auto psdu = emu::PacketPsdu(settings, k);
      ASSERT_EQ(psdu.size(), 60u);
      EXPECT_EQ(emu::phy::ofdm::Crc32(psdu), kFcsResidue) << "packet " << k;
      // Sequence Control (octets 22-23): fragment number 0, then the
      // 12-bit sequence number, which wraps after 4095.
      EXPECT_EQ((psdu[22] | psdu[23] << 8), static_cast<int>(k % 4096) << 4);
      seen.insert(std::vector<std::uint8_t>(psdu.begin() + 24, psdu.end() - 4));
    }
    EXPECT_EQ(seen.size(), 5u) << (counter ? "counter" : "random") << ": every body differs";
  }
}

TEST(OfdmPacketSource, GivenFrameAndFixedSeedRepeatOtherwiseTheSeedVaries) {
  OfdmPacketSettings settings;
  settings.givenPsdu = {1, 2, 3};
  settings.scramblerSeed = 0x47;
  EXPECT_EQ(emu::PacketPsdu(settings, 9), settings.givenPsdu);
  EXPECT_EQ(emu::PacketScramblerSeed(settings, 9), 0x47);
  settings.scramblerSeed = 0;
  std::set<int> seeds;
  for (std::uint64_t k = 0; k < 20; ++k) {
    const int seed = emu::PacketScramblerSeed(settings, k);
    EXPECT_GE(seed, 1);
    EXPECT_LE(seed, 127);
    seeds.insert(seed);
  }
  EXPECT_GT(seeds.size(), 10u);
}

class OfdmBurstCapture : public SequenceFixture {
 protected:
  // 54 Mbit/s, 100 octets: N_SYM = ceil((16 + 800 + 6) / 216) = 4, so
  // 320 + 80 * 5 + 1 = 721 samples at 20 MS/s, 2884 at 80 MS/s.
  static constexpr int kPacketSamples = 2884;
  static constexpr int kWindowSamples = 50 * 80 - 2;  // a packet window of the record
  static constexpr int kTrigger = 80;

  void SetUp() override {
    SequenceFixture::SetUp();
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_OFDM_BURST;
    dut.levelDbm = -5.0;
  }
  std::complex<double> Sample(int packet, int n) const {
    const int i = packet * kWindowSamples + n;  // windows back to back
    return {Record().realSamples[i], Record().imagSamples[i]};
  }
  // |a - b|^2 / |a|^2 over the DATA symbols of two packets.
  double DataDifference(int a, int b) const {
    double difference = 0.0;
    double power = 0.0;
    for (int n = kTrigger + 400 * 4; n < kTrigger + kPacketSamples - 80; ++n) {
      difference += std::norm(Sample(a, n) - Sample(b, n));
      power += std::norm(Sample(a, n));
    }
    return difference / power;
  }
};

TEST_F(OfdmBurstCapture, PacketsAreDistinctAtTheirLevelAndLength) {
  Transmit();
  ASSERT_EQ(Capture(50, 3, 5.0), 0);
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    double burstMw = 0.0;
    for (int n = kTrigger; n < kTrigger + kPacketSamples; ++n) burstMw += std::norm(Sample(p, n));
    EXPECT_NEAR(10.0 * std::log10(burstMw / kPacketSamples), -5.0, 0.1);
    // The trigger opens the window 80 samples before the packet, which
    // ends 2884 samples later: silence (the analyser floor, -60 dBm) around it.
    double beforeMw = 0.0;
    for (int n = 0; n < kTrigger - 8; ++n) beforeMw += std::norm(Sample(p, n));
    double afterMw = 0.0;
    for (int n = kTrigger + kPacketSamples + 8; n < kWindowSamples; ++n) afterMw += std::norm(Sample(p, n));
    EXPECT_LT(10.0 * std::log10(beforeMw / (kTrigger - 8)), -50.0);
    EXPECT_LT(10.0 * std::log10(afterMw / (kWindowSamples - kTrigger - kPacketSamples - 8)), -50.0);
  }
  // Same preamble, new payload each time.
  EXPECT_GT(DataDifference(0, 1), 0.5);
  EXPECT_GT(DataDifference(1, 2), 0.5);
}

TEST_F(OfdmBurstCapture, AGivenFrameWithAFixedSeedIsTheSamePacketEveryTime) {
  const std::vector<unsigned char> frame(100, 0xA5);
  dut.psdu = frame.data();
  dut.psduLength = 100;
  Transmit();
  ASSERT_EQ(Capture(50, 2, 5.0), 0);
  // Only the analyser's noise, 65 dB below its reference, tells them apart.
  EXPECT_LT(DataDifference(0, 1), 1e-4);
}

TEST(DutWaveformWriter, WritesEachPacketWithItsIdleGapForTheGenerator) {
  ZREMU_DutTransmitter config;
  ZREMU_DutDefaults(&config);
  config.waveform = ZREMU_DUT_OFDM_BURST;
  config.levelDbm = -12.0;
  config.idleUs = 20.0;
  config.addNoise = 1;  // the air's noise is not part of the waveform
  std::vector<std::vector<std::complex<double>>> packets;
  for (unsigned burst : {0u, 1u}) {
    const std::string file = "packet" + std::to_string(burst) + ".sig";
    ASSERT_EQ(ZREMU_DutWriteWaveform(&config, burst, file.c_str()), 0) << ZREMU_DutLastError();
    zrapiCapture waveform;
    std::string error;
    ASSERT_EQ(emu::LoadCaptureFile(file.c_str(), waveform, error), 0) << error;
    EXPECT_EQ(waveform.sampleRate, 80e6);
    // 2884 samples of packet (54 Mbit/s, 100 octets) and 20 us of idle.
    ASSERT_EQ(waveform.numSamples, 2884 + 1600);
    std::vector<std::complex<double>> samples(static_cast<std::size_t>(waveform.numSamples));
    for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = {waveform.realSamples[n], waveform.imagSamples[n]};
    double packetMw = 0.0;
    for (int n = 0; n < 2884; ++n) packetMw += std::norm(samples[static_cast<std::size_t>(n)]);
    EXPECT_NEAR(10.0 * std::log10(packetMw / 2884), -12.0, 0.05);
    for (int n = 2884 + 8; n < waveform.numSamples; ++n) ASSERT_EQ(samples[static_cast<std::size_t>(n)], 0.0) << n;
    packets.push_back(samples);
  }
  double difference = 0.0;
  for (int n = 1600; n < 2800; ++n) difference += std::norm(packets[0][n] - packets[1][n]);
  EXPECT_GT(difference / 1200 / std::pow(10.0, -1.2), 0.5) << "two packets, two payloads";
}

TEST(DutWaveformWriter, RefusesWhatTheDutWouldAndUnwritableFiles) {
  ZREMU_DutTransmitter config;
  ZREMU_DutDefaults(&config);
  config.waveform = ZREMU_DUT_OFDM_BURST;
  config.ofdmRateMbps = 7;
  EXPECT_EQ(ZREMU_DutWriteWaveform(&config, 0, "bad.sig"), 1);
  EXPECT_NE(std::string(ZREMU_DutLastError()).find("ofdmRateMbps"), std::string::npos) << ZREMU_DutLastError();
  config.ofdmRateMbps = 6;
  EXPECT_EQ(ZREMU_DutWriteWaveform(&config, 0, "no_such_folder/packet.sig"), 3);
  EXPECT_NE(std::string(ZREMU_DutLastError()).find("ZREMU_DutWriteWaveform"), std::string::npos);
  EXPECT_EQ(ZREMU_DutWriteWaveform(nullptr, 0, "x.sig"), 1);
}

}  // namespace
