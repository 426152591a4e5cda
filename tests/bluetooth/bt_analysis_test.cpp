// The analyser on synthesised packets: modulation, frequency and decoding
// figures against the configured values and the Bluetooth RF test
// specifications' limits. Seeds are fixed and printed.
#include "bluetooth/bt_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "bluetooth/bt_signals.h"
#include "dsp/analysis_failure.h"

using namespace emu::bt;

namespace {

int FailureCode(const TestCapture& c, double rate = 0.0) {
  try {
    Analyse(c, rate);
  } catch (const emu::dsp::AnalysisFailure& f) {
    std::printf("refused %d: %s\n", f.Code(), f.what());
    return f.Code();
  }
  return 0;
}

}  // namespace

// TRM/CA/07: a 0.32 index gives Δf1avg = 0.32 x 500 kHz = 160 kHz on
// 11110000 (the middle of a run of four reaches the full deviation); a DUT
// at 0.26 (130 kHz) fails the 140 kHz lower limit. Δf2 on 10101010 stays
// above the 115 kHz limit and the ratio above 0.8 at 0.32.
TEST(BluetoothAnalysis, BrModulationCharacteristics) {
  for (double index : {0.32, 0.26}) {
    ModulatorSettings m;
    m.modulationIndex = index;
    const auto f1 = Analyse(MakeCapture(BrWaveform("DH5", Pattern::P11110000, 100, m)));
    ASSERT_TRUE(f1.deltaF1);
    EXPECT_NEAR(f1.deltaF1->average, index * 500e3, 2e3) << index;
    EXPECT_EQ(f1.deltaF1->average >= 140e3, index == 0.32);
    const auto f2 = Analyse(MakeCapture(BrWaveform("DH5", Pattern::P10101010, 100, m)));
    ASSERT_TRUE(f2.deltaF2);
    std::printf("index %.2f: df1avg %.1f kHz, df2max(99.9%%) %.1f kHz, df2avg %.1f kHz\n", index,
                f1.deltaF1->average / 1e3, f2.deltaF2->max999 / 1e3, f2.deltaF2->average / 1e3);
    if (index == 0.32) {
      EXPECT_GE(f2.deltaF2->max999, 115e3);
      EXPECT_GE(f2.deltaF2->average / f1.deltaF1->average, 0.8);
      EXPECT_EQ(f2.deltaF2->below, 0U);
    }
    EXPECT_FALSE(f1.deltaF2);  // each figure only on its own pattern
    EXPECT_FALSE(f2.deltaF1);
  }
}

// Initial carrier and drift (TRM/CA/08, TRM/CA/09): an offset and a linear
// drift are read back within 1 kHz of what they are at the access code and
// over the 10101010 payload.
TEST(BluetoothAnalysis, BrOffsetAndDrift) {
  ModulatorSettings m;
  m.offsetHz = 31e3;
  m.driftHz = -18e3;
  const Waveform w = BrWaveform("DH3", Pattern::P10101010, 60, m);
  const double duration = static_cast<double>(w.samples.size()) / w.rateHz;
  const auto r = Analyse(MakeCapture(w, 20.0, 20.0, 0.0, 1e6, 7));
  // The access code's carrier is the one at its centre (36 µs after symbol
  // 0); the payload's last 10-bit block ends at the CRC.
  const double acHz = m.offsetHz + m.driftHz * (w.firstSymbolSec + 36e-6) / duration;
  EXPECT_NEAR(r.freqEstHz, acHz, 1e3);
  ASSERT_TRUE(r.driftHz);
  const double bodyBits = 8.0 * 60;
  const double lastBlockSec = w.firstSymbolSec + (72 + 54 + 16 + std::floor(bodyBits / 10) * 10 - 5 + 16) * 1e-6;
  const double expected = m.driftHz * (lastBlockSec - w.firstSymbolSec - 36e-6) / duration;
  std::printf("offset %.1f Hz (%.1f), drift %.1f Hz (%.1f)\n", r.freqEstHz, acHz, *r.driftHz, expected);
  EXPECT_NEAR(*r.driftHz, expected, 1e3);
  ASSERT_TRUE(r.maxDriftRateHzPerUs);
  EXPECT_NEAR(*r.maxDriftRateHzPerUs, std::fabs(m.driftHz) * 50e-6 / duration / 50.0, 20.0);
}

// Every BR and EDR type decodes whitened (the UAP and clock found by the
// HEC and the CRC), with the type its header names.
TEST(BluetoothAnalysis, EveryBrEdrTypeDecodesWhitened) {
  for (const PacketType& t : PacketTypes()) {
    if (t.family != Family::BrEdr) continue;
    const int length = std::min(t.maxPayload, 60);
    const auto r = Analyse(MakeCapture(BrWaveform(t.name, Pattern::Prbs9, length, {}, true)));
    EXPECT_EQ(r.analysisType, std::string(t.payloadModulation == Modulation::Gfsk ? "BR " : "EDR ") + t.name);
    ASSERT_TRUE(r.payloadErrors) << t.name;
    EXPECT_EQ(*r.payloadErrors, 0) << t.name;
    EXPECT_EQ(r.dataRateDetect, static_cast<double>(t.bitsPerSymbol)) << t.name;
    EXPECT_TRUE(r.caution.empty()) << r.caution;
  }
}

// EDR modulation accuracy: a clean packet's DEVM is far below 0.02; with
// white noise of SNR s (symbol energy over N0, the matched filter's noise
// bandwidth being the 1 MHz symbol rate) the differential error
// Z_k - Z_{k-1} S_k holds two noise terms: DEVM^2 = 2 / s / (1 + 1 / s).
// ωi reads the configured offset.
TEST(BluetoothAnalysis, EdrDevmAndFrequency) {
  ModulatorSettings m;
  m.offsetHz = -23e3;
  for (const char* type : {"2-DH5", "3-DH5"}) {
    const auto clean = Analyse(MakeCapture(BrWaveform(type, Pattern::Prbs9, 300, m)));
    ASSERT_TRUE(clean.edr) << type;
    EXPECT_LT(clean.edr->rmsDevm, 0.02) << type;
    EXPECT_LT(clean.edr->peakDevm, 0.05) << type;
    EXPECT_NEAR(clean.freqEstHeaderHz, m.offsetHz, 1e3) << type;
    EXPECT_NEAR(clean.edr->omega0Extreme, 0.0, 1e3) << type;
    ASSERT_TRUE(clean.edrRelativePowerDb);
    EXPECT_NEAR(*clean.edrRelativePowerDb, 0.0, 0.3);
    for (double snrDb : {24.0, 30.0}) {
      const std::uint64_t seed = 40 + static_cast<std::uint64_t>(snrDb);
      const auto noisy = Analyse(MakeCapture(BrWaveform(type, Pattern::Prbs9, 300, m), 20.0, 20.0, snrDb, 1e6, seed));
      ASSERT_TRUE(noisy.edr);
      const double s = std::pow(10.0, snrDb / 10.0);
      const double theory = std::sqrt(2.0 / s / (1.0 + 1.0 / s));
      std::printf("%s SNR %.0f dB seed %llu: DEVM %.4f, theory %.4f, 99%% %.4f, peak %.4f\n", type, snrDb,
                  static_cast<unsigned long long>(seed), noisy.edr->rmsDevm, theory, noisy.edr->devm99,
                  noisy.edr->peakDevm);
      EXPECT_NEAR(noisy.edr->rmsDevm, theory, 0.1 * theory) << type << " " << snrDb;
    }
  }
}

// LE: an ideal index-0.5 packet gives Δf1avg = 250 kHz; PDU and CRC-24
// decode, unwhitened (direct test mode) and whitened.
TEST(BluetoothAnalysis, LeModulationAndDecoding) {
  const auto f1 = Analyse(MakeCapture(LeWaveform(Pattern::P11110000, 37)), kRateLe1M);
  ASSERT_TRUE(f1.deltaF1 && f1.le);
  EXPECT_NEAR(f1.deltaF1->average, 250e3, 2e3);
  EXPECT_EQ(f1.analysisType, "LE 1M");
  EXPECT_EQ(f1.le->pduLength, 37);
  EXPECT_TRUE(f1.le->crcOk.value_or(false));
  EXPECT_EQ(f1.le->accessAddress, kLeTestAccessAddress);
  const auto f2 = Analyse(MakeCapture(LeWaveform(Pattern::P10101010, 37)));
  ASSERT_TRUE(f2.deltaF2);
  EXPECT_EQ(f2.deltaF2->below, 0U);  // all above 185 kHz
  EXPECT_GE(f2.deltaF2->average / f1.deltaF1->average, 0.8);
  // Whitened on channel 17, 255 octets, LE 2M.
  LePacketSettings s;
  s.whitening = true;
  s.channelIndex = 17;
  s.payloadLength = 255;
  s.twoMbps = true;
  const auto w = Analyse(MakeCapture(ModulateLe(BuildLePacket(s), true, {})));
  ASSERT_TRUE(w.le);
  EXPECT_EQ(w.analysisType, "LE 2M");
  EXPECT_TRUE(w.le->crcOk.value_or(false));
  EXPECT_EQ(w.le->whiteningChannel.value_or(-1), 17);
  EXPECT_EQ(w.le->pduLength, 255);
}

// The LE dirty transmitter (RF-PHY.TS receiver tests): each impairment of
// the DUT is read back by the transmitter figures: the carrier offset, a
// linear drift, the modulation index through Δf1avg, and a symbol clock
// error that the receiver's timing follows to the packet's end.
TEST(BluetoothAnalysis, LeDirtyTransmitterSettingsAreMeasured) {
  struct Case {
    double offsetHz, driftHz, index, ppm;
  };
  for (const Case c : {Case{100e3, 0.0, 0.45, -50.0}, Case{-150e3, 0.0, 0.54, 50.0}, Case{19e3, 40e3, 0.48, 0.0}}) {
    ModulatorSettings m;
    m.offsetHz = c.offsetHz;
    m.driftHz = c.driftHz;
    m.modulationIndex = c.index;
    m.symbolTimingPpm = c.ppm;
    const Waveform w = LeWaveform(Pattern::P11110000, 255, m);
    const double duration = static_cast<double>(w.samples.size()) / w.rateHz;
    const auto r = Analyse(MakeCapture(w));
    ASSERT_TRUE(r.le && r.deltaF1);
    EXPECT_TRUE(r.le->crcOk.value_or(false));
    // f0 at the preamble's centre (4 µs after symbol 0).
    const double f0 = c.offsetHz + c.driftHz * (w.firstSymbolSec + 4e-6) / duration;
    std::printf("offset %.0f index %.2f ppm %.0f: f0 %.1f (%.1f), df1avg %.1f\n", c.offsetHz, c.index, c.ppm,
                r.le->f0Hz, f0, r.deltaF1->average);
    EXPECT_NEAR(r.le->f0Hz, f0, 1e3);
    EXPECT_NEAR(r.deltaF1->average / 500e3, c.index, 0.005);
    ASSERT_TRUE(r.le->deltaF0FnMaxHz);
    // The last block sits near the packet's end: the drift up to there.
    const double lastSec = w.firstSymbolSec + (8 + 32 + 16 + 255 * 8 - 5) * 1e-6;
    EXPECT_NEAR(*r.le->deltaF0FnMaxHz, std::fabs(c.driftHz) * (lastSec - w.firstSymbolSec - 4e-6) / duration, 1e3);
  }
}

TEST(BluetoothAnalysis, RefusesWhatIsNotABluetoothPacket) {
  // A 200 µs tone and a burst of noise.
  Waveform tone;
  tone.samples.assign(1600, {1.0, 0.0});
  EXPECT_EQ(FailureCode(MakeCapture(tone)), kNotBluetooth);
  Waveform noise;
  emu::RandomSource random(5);
  for (int n = 0; n < 1600; ++n) noise.samples.push_back(random.GaussianPair());
  EXPECT_EQ(FailureCode(MakeCapture(noise)), kNotBluetooth);
  // An LE packet is no BR packet when BR is asked for.
  EXPECT_EQ(FailureCode(MakeCapture(LeWaveform(Pattern::Prbs9, 20)), 1.0), kNotBluetooth);
  // Silence only.
  EXPECT_EQ(FailureCode(MakeCapture(Waveform{}, 50.0, 50.0)), kNotBluetooth);
  // A capture that starts inside the access code, and one that ends in it.
  Waveform w = BrWaveform("DH1", Pattern::Prbs9, 27);
  Waveform late = w;
  late.samples.erase(late.samples.begin(), late.samples.begin() + 8 * 40);
  EXPECT_EQ(FailureCode(MakeCapture(late, 0.0)), kAccessCodeCut);
  Waveform early = w;
  early.samples.resize(8 * 50);
  EXPECT_EQ(FailureCode(MakeCapture(early, 20.0, 0.0)), kAccessCodeCut);
}

// A DH5 cut by the capture: frequency, deviation and power measured as far
// as it goes, a caution, no CRC.
TEST(BluetoothAnalysis, CutBurstIsMeasuredWithoutACrc) {
  Waveform w = BrWaveform("DH5", Pattern::P11110000, 339);
  w.samples.resize(static_cast<std::size_t>(1000e-6 * w.rateHz));
  const auto r = Analyse(MakeCapture(w, 20.0, 0.0));
  EXPECT_FALSE(r.payloadErrors);
  EXPECT_NE(r.caution.find("payload was cut"), std::string::npos) << r.caution;
  ASSERT_TRUE(r.deltaF1);
  EXPECT_NEAR(r.deltaF1->average, 160e3, 2e3);
  EXPECT_FALSE(r.bursts[0].complete);
}

// With noise that breaks a few bits of the sync word, the access code is
// still found: the least reliable bits are tried flipped. At 17 dB in 1 MHz
// (the noise spread over the whole 80 MHz) the sync word comes out exactly
// right in only 2 of these 10 packets (seeds 101..110); with the flips, in
// all of them.
TEST(BluetoothAnalysis, NoisyAccessCodeIsFound) {
  int found = 0;
  for (std::uint64_t seed = 101; seed <= 110; ++seed) {
    const auto c = MakeCapture(BrWaveform("DH1", Pattern::Prbs9, 27), 20.0, 20.0, 17.0, 1e6, seed);
    try {
      const auto r = Analyse(c, 1.0);
      if (r.analysisType.rfind("BR", 0) == 0) ++found;
    } catch (const emu::dsp::AnalysisFailure& f) {
      std::printf("seed %llu: %s\n", static_cast<unsigned long long>(seed), f.what());
    }
  }
  std::printf("found %d of 10 at 17 dB\n", found);
  EXPECT_EQ(found, 10);
}

// Adjacent channel power: the carrier's channel holds the packet's power,
// the neighbours at +-2 MHz and beyond lie far below it; a range past the
// captured +-40 MHz is not measured, and says why.
TEST(BluetoothAnalysis, AdjacentChannelPower) {
  const auto r = Analyse(MakeCapture(BrWaveform("DH1", Pattern::Prbs9, 27)), 0.0, 3);
  ASSERT_TRUE(r.acpValid);
  ASSERT_EQ(r.acpDbm.size(), 7U);
  EXPECT_NEAR(r.acpDbm[3], 0.0, 0.3);  // unit power: 0 dBm
  for (std::size_t k : {0U, 1U, 5U, 6U}) EXPECT_LT(r.acpDbm[k], -40.0) << k;
  const auto far = Analyse(MakeCapture(BrWaveform("DH1", Pattern::Prbs9, 27)), 0.0, 40);
  EXPECT_FALSE(far.acpValid);
  EXPECT_NE(far.acpMessage.find("beyond the captured band"), std::string::npos) << far.acpMessage;
  EXPECT_TRUE(far.acpDbm.empty());
}
