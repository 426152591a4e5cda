// Packets of later amendments behind the legacy preamble: the 802.11a/g
// analysis refuses them with a reason of their own instead of reading their
// SIG symbols as 6 Mbit/s data.
//
// The test signals are shaped as such packets only as far as the format
// decision looks: a 6 Mbit/s packet whose first two DATA symbols are turned
// onto the quadrature axis (QBPSK: data subcarriers times j, pilots as they
// were), as the HT-SIG symbols of an HT-mixed packet are (19.3.9.4.3), or
// only its second, as VHT-SIG-A is (21.3.8.3.3).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ofdm/ofdm_test_signals.h"
#include "wlan/ofdm/ofdm_symbol.h"

namespace {

namespace rx = emu::dsp::ofdm;
using namespace ofdm_test;

// The packet of MakePacket(6, length, seed) with DATA symbols 0 and 1
// (turnFirst, turnSecond) rotated by 90 degrees on their data subcarriers.
Samples Rotated(int length, unsigned seed, bool turnFirst, bool turnSecond) {
  phy::TxPacket packet = MakePacket(6, length, seed);
  const bool turn[2] = {turnFirst, turnSecond};
  for (int s = 0; s < 2; ++s) {
    if (!turn[s]) continue;
    for (int k : phy::kDataSubcarriers) packet.symbols[static_cast<std::size_t>(s) + 1][phy::FftBin(k)] *= Complex(0, 1);
  }
  Samples samples;
  phy::AppendField(samples, phy::ShortTrainingSymbol(), 0, phy::kShortTrainingLength, true);
  phy::AppendField(samples, phy::LongTrainingSymbol(), 2 * phy::kGuardLength, phy::kLongTrainingLength, true);
  for (const phy::FrequencySymbol& symbol : packet.symbols) {
    phy::AppendField(samples, symbol, phy::kGuardLength, phy::kSymbolLength, true);
  }
  return samples;
}

struct FormatCase {
  const char* name;
  bool turnFirst, turnSecond;
  const char* refusal;  // part of the refusal's text; null: analysed as 802.11a/g
};

class MixedFormat : public ::testing::TestWithParam<FormatCase> {};

// At 30 and 12 dB, with carrier offsets up to 100 kHz: the format is told
// on every packet, and an 802.11a/g packet at 6 Mbit/s stays analysed.
TEST_P(MixedFormat, RefusedWithItsOwnReason) {
  const FormatCase& c = GetParam();
  for (unsigned i = 0; i < 6; ++i) {
    const int length = 60 + 37 * static_cast<int>(i);
    const Impairments imp{.snrDb = i % 2 == 0 ? 30.0 : 12.0, .cfoHz = -100e3 + 40e3 * i};
    const Samples capture = Impair(Rotated(length, i, c.turnFirst, c.turnSecond), imp, i, kTesterRate);
    SCOPED_TRACE(testing::Message() << "packet " << i << " at " << imp.snrDb << " dB");
    try {
      const rx::PacketAnalysis r = rx::AnalyzePacket(capture, kTesterRate, {});
      EXPECT_EQ(c.refusal, nullptr) << "analysed as " << r.rateMbps << " Mbit/s, EVM " << Db(r.evmAll) << " dB";
      EXPECT_TRUE(r.fcsOk);
    } catch (const rx::AnalysisFailure& failure) {
      ASSERT_NE(c.refusal, nullptr) << failure.what();
      EXPECT_EQ(failure.Code(), rx::kOtherFormat);
      EXPECT_NE(std::string(failure.what()).find(c.refusal), std::string::npos) << failure.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ofdm, MixedFormat,
                         ::testing::Values(FormatCase{"ht_mixed", true, true, "802.11n HT-mixed"},
                                           FormatCase{"vht", false, true, "802.11ac VHT"},
                                           FormatCase{"legacy_6_mbps", false, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
