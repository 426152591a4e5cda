// The virtual tester's sequence capture: the limits of a sequence, and
// what the analyser records from the modelled DUT.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "control/zremu_waveform.h"
#include "support/sequence_fixture.h"
#include "zrapi.h"

namespace {

class SequenceCaptureTest : public SequenceFixture {
 protected:
  // First sample from `from` whose power reaches thresholdMw.
  long long FirstAbove(long long from, double thresholdMw) const {
    for (long long n = from; n < Record().numSamples; ++n) {
      if (Power(n) >= thresholdMw) return n;
    }
    return -1;
  }
};

TEST_F(SequenceCaptureTest, BuildRefusesWhatTheTesterCannotDo) {
  const double ref[] = {10.0, 10.0};
  const int length[] = {100, 100};
  const int mode[] = {3, 3};
  const int skip[] = {0, 0};
  const struct {
    const char* what;
    double ref;
    int length, mode, skip, count, steps;
    double trigger;
    int freq;
    int code;
  } cases[] = {
      {"reference level", 31.0, 100, 3, 0, 10, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"capture length 0", 10.0, 0, 3, 0, 10, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"capture length 1024", 10.0, 1024, 3, 0, 10, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"step mode", 10.0, 100, 2, 0, 10, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"skip count", 10.0, 100, 3, 256, 10, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"packet count", 10.0, 100, 3, 0, 0, 1, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"no steps", 10.0, 100, 3, 0, 10, 0, -25, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"trigger level", 10.0, 100, 3, 0, 10, 1, 11, 2412, ZREXT_ERR_INVALID_ARGUMENT},
      {"frequency", 10.0, 100, 3, 0, 10, 1, -25, 3000, ZREXT_ERR_INVALID_ARGUMENT},
      {"capture memory", 10.0, 1023, 3, 0, 255, 2, -25, 2412, ZREXT_ERR_CAPTURE_MEMORY},
      {"largest that fits", 10.0, 1023, 3, 0, 255, 1, -25, 2412, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double r[] = {c.ref, c.ref};
    const int l[] = {c.length, c.length};
    const int m[] = {c.mode, c.mode};
    const int s[] = {c.skip, c.skip};
    const int n[] = {c.count, c.count};
    EXPECT_EQ(ZREXT_MpsTxSequenceBuild(r, l, m, s, n, c.steps, 2, c.trigger, c.freq), c.code);
    EXPECT_EQ(std::string(ZREXT_GetLastErr()).empty(), c.code == 0) << ZREXT_GetLastErr();
  }
  EXPECT_EQ(ZREXT_MpsTxSequenceBuild(ref, length, mode, skip, nullptr, 2, 2, -25, 2412), ZREXT_ERR_INVALID_ARGUMENT);
}

TEST_F(SequenceCaptureTest, FinishNeedsAnArmedSequence) {
  EXPECT_EQ(ZREXT_MpsInitiateCapture(), ZREXT_ERR_SEQUENCE);
  EXPECT_EQ(ZREXT_MpsFinishCapture(), ZREXT_ERR_SEQUENCE);
  Transmit();
  ASSERT_EQ(Capture(100, 2), 0) << ZREXT_GetLastErr();
  EXPECT_EQ(ZREXT_MpsFinishCapture(), ZREXT_ERR_SEQUENCE) << "a finish collects one initiate";
}

TEST_F(SequenceCaptureTest, EveryPacketStartsWhereTheTriggerPutsTheBurst) {
  dut.idleUs = 500.0;
  Transmit();
  ASSERT_EQ(Capture(1023, 255, 10.0), 0) << ZREXT_GetLastErr();
  const long long packet = 1023 * 80 - 2;
  ASSERT_EQ(Record().numSamples, 255 * 1023 * 80);
  EXPECT_DOUBLE_EQ(Record().sampleRate, 80e6);
  EXPECT_DOUBLE_EQ(Record().freqCenterHz, 2412e6);
  for (long long k : {0LL, 1LL, 254LL}) {
    SCOPED_TRACE(k);
    // A 0 dBm tone burst: 80 samples of pre-trigger, then the burst.
    EXPECT_EQ(FirstAbove(k * packet, 0.5), k * packet + 80);
    EXPECT_NEAR(MeanPowerDbm(k * packet + 80, 100 * 80), 0.0, 0.01);
  }
  // The 2 dropped samples per packet make a tail of zeros.
  for (long long n = 255 * packet; n < Record().numSamples; ++n) EXPECT_EQ(Power(n), 0.0);
}

TEST_F(SequenceCaptureTest, NothingToTriggerOnTimesOut) {
  const struct {
    const char* what;
    int port;
    double carrierHz;
    double idleUs;
    double triggerDb;
  } cases[] = {
      {"other port", 3, 2412e6, 20, -25},
      {"other channel", 2, 2512e6, 20, -25},
      {"burst below the trigger level", 2, 2412e6, 20, -5},
      {"bursts further apart than the time-out", 2, 2412e6, 1.5e6, -25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dut.port = c.port;
    dut.carrierHz = c.carrierHz;
    dut.idleUs = c.idleUs;
    Transmit();
    EXPECT_EQ(Capture(100, 3, 10.0, 3, 0, c.triggerDb), ZREXT_ERR_TRIGGER_TIMEOUT);
    EXPECT_NE(std::string(ZREXT_GetLastErr()).find("trigger time-out"), std::string::npos);
  }
  ZREMU_DutOff();
  EXPECT_EQ(Capture(100, 3), ZREXT_ERR_TRIGGER_TIMEOUT);
}

// A capture of the size of the last one is written over it in place; a
// capture that times out leaves the last record exactly as it was.
TEST_F(SequenceCaptureTest, RecordStorageIsReusedAndKeptOnTimeOut) {
  Transmit();
  ASSERT_EQ(Capture(100, 3), 0) << ZREXT_GetLastErr();
  const double* storage = Record().realSamples;
  const std::vector<double> first(storage, storage + Record().numSamples);
  ASSERT_EQ(Capture(100, 3), 0) << ZREXT_GetLastErr();
  EXPECT_EQ(Record().realSamples, storage);
  EXPECT_NE(std::vector<double>(storage, storage + Record().numSamples), first) << "new noise, new timing";
  const std::vector<double> second(storage, storage + Record().numSamples);

  EXPECT_EQ(Capture(100, 3, 10.0, 3, 0, -5.0), ZREXT_ERR_TRIGGER_TIMEOUT);
  ASSERT_EQ(Record().numSamples, 3 * 100 * 80);
  EXPECT_EQ(std::vector<double>(Record().realSamples, Record().realSamples + Record().numSamples), second);
}

TEST_F(SequenceCaptureTest, FreeRunWithoutSignalRecordsTheNoiseFloor) {
  ASSERT_EQ(Capture(1000, 1, 0.0, 1), 0) << ZREXT_GetLastErr();
  EXPECT_NEAR(MeanPowerDbm(0, 1000 * 80 - 2), -65.0, 0.1);
}

TEST_F(SequenceCaptureTest, SignalAboveTheReferenceLevelClips) {
  dut.levelDbm = 6.0;
  Transmit();
  ASSERT_EQ(Capture(100, 1, 0.0), 0) << ZREXT_GetLastErr();
  double largest = 0.0;
  for (int n = 0; n < Record().numSamples; ++n) {
    largest = std::max({largest, std::fabs(Record().realSamples[n]), std::fabs(Record().imagSamples[n])});
  }
  EXPECT_DOUBLE_EQ(largest, 1.0) << "full scale of a 0 dBm reference level";
  EXPECT_LT(MeanPowerDbm(80, 7000), 6.0 - 1.0);
}

// Frequency of a tone from the mean phase step between samples.
double ToneHz(const zrapiCapture& c, long long from, int count) {
  double re = 0.0;
  double im = 0.0;
  for (long long n = from; n < from + count - 1; ++n) {
    // s[n+1] * conj(s[n])
    re += c.realSamples[n + 1] * c.realSamples[n] + c.imagSamples[n + 1] * c.imagSamples[n];
    im += c.imagSamples[n + 1] * c.realSamples[n] - c.realSamples[n + 1] * c.imagSamples[n];
  }
  return std::atan2(im, re) / (2.0 * std::numbers::pi) * 80e6;
}

TEST_F(SequenceCaptureTest, OffsetCarrierIsSeenShifted) {
  const struct {
    const char* what;
    double carrierHz;
    double cfoHz;
    double toneHz;
  } cases[] = {
      {"carrier offset", 2412e6, 25e3, 1.025e6},
      {"neighbouring channel", 2417e6, 0.0, 6e6},
      {"below", 2402e6, 0.0, -9e6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dut.carrierHz = c.carrierHz;
    dut.cfoHz = c.cfoHz;
    Transmit();
    ASSERT_EQ(Capture(110, 2), 0) << ZREXT_GetLastErr();
    const long long second = 110 * 80 - 2;  // the sequence is given capture lengths as they are
    EXPECT_NEAR(ToneHz(Record(), second + 400, 7000), c.toneHz, 2e3);
    EXPECT_NEAR(MeanPowerDbm(second + 400, 7000), 0.0, 0.1);
  }
}

TEST_F(SequenceCaptureTest, LoopbackRecordsTheGeneratorInsteadOfTheDut) {
  // One segment: 20 µs gap, a -8 dBm tone burst of 100 µs, 20 µs gap.
  const ZREMU_BurstShape burst{ZREMU_BURST_TONE, -8.0, 2e6, 1600, 8000, 1600, 1};
  ASSERT_EQ(ZREMU_WriteBurstFile("loop.mod", &burst), 0);
  std::ofstream("loop.txt") << "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x0,0x2BC0,0x0,0x0\n";
  ASSERT_EQ(ZREXT_LoadMultiSegmentWaveFile("loop.mod", "loop.txt"), 0) << ZREXT_GetLastErr();
  hndl->generatorSettings.vsg[0].port = 3;  // the analyser listens on port 2
  hndl->generatorSettings.vsg[0].rfGainDb = -8.0;
  ASSERT_EQ(hndl->SetTxRx(), 0) << hndl->errorText;
  ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(0, 0), 0) << ZREXT_GetLastErr();
  ZREMU_DutOff();

  EXPECT_EQ(Capture(100, 2), ZREXT_ERR_TRIGGER_TIMEOUT) << "without loopback nothing reaches port 2";
  ASSERT_EQ(ZREXT_DBG_EnableLoopbackTest(1), 0);
  ASSERT_EQ(Capture(100, 2), 0) << ZREXT_GetLastErr();
  const long long second = 100 * 80 - 2;
  EXPECT_EQ(FirstAbove(second, 0.01), second + 80);
  EXPECT_NEAR(MeanPowerDbm(second + 80, 7000), -8.0, 0.05);
}

// Three captures of 2 packets of P = 5 samples (plus the 2 dropped each),
// numbered so that every sample tells its band, packet and position.
TEST_F(SequenceCaptureTest, Ht40JoinsCentreThenSideBandsPacketByPacket) {
  zrapiCapture bands[3];  // side band 1, centre, side band 2
  for (int b = 0; b < 3; ++b) {
    std::vector<double> re(14);
    for (int n = 0; n < 14; ++n) re[static_cast<std::size_t>(n)] = 100.0 * b + n;
    bands[b].AssignSamples(re.data(), b == 2 ? nullptr : re.data(), 14);
  }
  ASSERT_EQ(HT40ConcatenateData(hndl, &bands[0], &bands[1], &bands[2], 2, 1e9, 2e9, 3e9), 0) << hndl->errorText;
  const zrapiCapture& joined = Record();
  ASSERT_EQ(joined.numSamples, 2 * (3 * 5 + 2));
  // Packet i: centre's samples 5i..5i+4, then side band 1's, then side band 2's.
  const double expected[] = {100, 101, 102, 103, 104, 0, 1, 2, 3, 4, 200, 201, 202, 203, 204,
                             105, 106, 107, 108, 109, 5, 6, 7, 8, 9, 205, 206, 207, 208, 209, 0, 0, 0, 0};
  for (int n = 0; n < joined.numSamples; ++n) EXPECT_EQ(joined.realSamples[n], expected[n]) << n;
  EXPECT_EQ(joined.imagSamples[25], 0.0) << "side band 2 has no Q part";
  EXPECT_EQ(joined.imagSamples[0], 100.0);
  EXPECT_EQ(joined.GetCaptureType(), 1);
  EXPECT_EQ(joined.freqSide1Hz, 1e9);
  EXPECT_EQ(joined.freqCenterHz, 2e9);
  EXPECT_EQ(joined.freqSide2Hz, 3e9);

  const std::vector<double> longer(16, 1.0);
  bands[2].AssignSamples(longer.data(), nullptr, 16);
  EXPECT_EQ(HT40ConcatenateData(hndl, &bands[0], &bands[1], &bands[2], 2, 1e9, 2e9, 3e9), 9);
  EXPECT_EQ(Record().numSamples, 34) << "a refused join leaves the record as it was";
}

// Packets of 2 MiB per array, so that the join hands the bands' storage back
// in several steps while it moves them (the small join above never does).
// Every sample holds its band and position, so a packet read from storage
// already given back, or moved to the wrong place, shows.
TEST_F(SequenceCaptureTest, Ht40JoinOfLargeBandsMovesEverySampleAndEmptiesTheBands) {
  constexpr int kLength = 1 << 18;
  constexpr int kPackets = 5;
  constexpr int kBandSamples = kPackets * (kLength + 2);
  zrapiCapture bands[3];  // side band 1, centre, side band 2
  std::vector<double> re(kBandSamples);
  for (int b = 0; b < 3; ++b) {
    for (int n = 0; n < kBandSamples; ++n) re[static_cast<std::size_t>(n)] = 1e7 * (b + 1) + n;
    bands[b].AssignSamples(re.data(), b == 0 ? nullptr : re.data(), kBandSamples);
  }
  bands[1].sampleRate = 160e6;
  EXPECT_EQ(HT40ConcatenateData(hndl, &bands[0], &bands[1], &bands[2], 0, 1e9, 2e9, 3e9), 2);
  for (const zrapiCapture& band : bands) ASSERT_EQ(band.numSamples, kBandSamples) << "a refused join keeps the bands";

  ASSERT_EQ(HT40ConcatenateData(hndl, &bands[0], &bands[1], &bands[2], kPackets, 1e9, 2e9, 3e9), 0)
      << hndl->errorText;
  const zrapiCapture& joined = Record();
  ASSERT_EQ(joined.numSamples, kPackets * (3 * kLength + 2));
  EXPECT_EQ(joined.sampleRate, 160e6);
  const int bandOfSlot[3] = {1, 0, 2};  // centre, side band 1, side band 2 within a packet
  int wrongReal = 0, wrongImag = 0;
  for (int i = 0; i < kPackets; ++i) {
    for (int slot = 0; slot < 3; ++slot) {
      const int b = bandOfSlot[slot];
      for (int k = 0; k < kLength; ++k) {
        const std::size_t at = (static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(slot)) * kLength + k;
        const double expected = 1e7 * (b + 1) + static_cast<double>(i) * kLength + k;
        wrongReal += joined.realSamples[at] != expected;
        wrongImag += joined.imagSamples[at] != (b == 0 ? 0.0 : expected);
      }
    }
  }
  for (int n = 3 * kPackets * kLength; n < joined.numSamples; ++n) {
    wrongReal += joined.realSamples[n] != 0.0;
    wrongImag += joined.imagSamples[n] != 0.0;
  }
  EXPECT_EQ(wrongReal, 0);
  EXPECT_EQ(wrongImag, 0);
  for (const zrapiCapture& band : bands) {
    EXPECT_EQ(band.numSamples, 0);
    EXPECT_EQ(band.realSamples, nullptr);
    EXPECT_EQ(band.imagSamples, nullptr);
  }
}

}  // namespace
