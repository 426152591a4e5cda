// The standard's worked example packet (100 octets at 36 Mbit/s) through the
// analyser, at its own 20 MS/s and at the tester's 80 MS/s: what it decodes
// is compared with the example's own tables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "dsp/resampler.h"
#include "phy/worked_example.h"
#include "wlan/ofdm/legacy_analysis.h"

namespace {

using emu::dsp::ofdm::AnalyzePacket;
using emu::dsp::ofdm::Complex;

class WorkedExample : public ::testing::TestWithParam<double> {};

TEST_P(WorkedExample, DecodesToItsPsdu) {
  const double rate = GetParam();
  // The 881 samples with 10 us of silence around them, as a capture holds a burst.
  std::vector<Complex> capture(200);
  const auto packet = worked_example::Samples("packet_time.txt");
  ASSERT_EQ(packet.size(), 881u);
  capture.insert(capture.end(), packet.begin(), packet.end());
  capture.resize(capture.size() + 200);
  if (rate != 20e6) capture = emu::dsp::Resample(capture, 20e6, rate);

  const auto result = AnalyzePacket(capture, rate, {});
  std::printf("worked example at %.0f MS/s: EVM %.1f dB\n", rate / 1e6, 10 * std::log10(result.evmAll));
  EXPECT_EQ(result.rateMbps, worked_example::kRateMbps);
  EXPECT_EQ(result.lengthOctets, 100);
  EXPECT_EQ(result.numDataSymbols, 6);
  EXPECT_EQ(result.scramblerState, worked_example::kSeed);
  EXPECT_EQ(result.psduOctets, worked_example::Octets("psdu.hex"));
  EXPECT_FALSE(result.fcsOk);  // the example's FCS is not the CRC-32 of its octets
  const std::vector<std::uint8_t> signal(result.plcpBits.begin(), result.plcpBits.begin() + 24);
  EXPECT_EQ(signal, worked_example::Bits("signal_bits.hex"));
  // The tables are rounded to 3 decimals: about -49 dB of the packet's RMS,
  // -47 dB once the channel estimate's share is added.
  EXPECT_LT(10 * std::log10(result.evmAll), -44.0);
}

INSTANTIATE_TEST_SUITE_P(Ofdm, WorkedExample, ::testing::Values(20e6, 80e6),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param / 1e6)) + "MSps"; });

}  // namespace
