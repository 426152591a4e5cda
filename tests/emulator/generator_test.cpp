// The virtual tester's generator: loading a multi-segment waveform with its
// marker file, playing and stopping a segment, what loops back to the
// analyser, and the receiver PER sweep over the modelled DUT receiver.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut_rx.h"
#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "instrument/generator_loopback.h"
#include "support/emulator_handle_fixture.h"

namespace {

// Two bursts back to back, 16000 samples each: a -10 dBm tone (800 head,
// 400 tail) and a -30 dBm noise burst (1000 head, 600 tail), with the
// marker file of each layout naming them segments 0 and 1.
constexpr const char* kLayout1 =
    "L2_TX_MARKER_CLR_I14\n#tone\nL2_TX_MARKER_SET_I14=336,15385\n"
    "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x00000100,0x00003CB8,0x00000100,0x00000000\n\n"
    "#noise\nL2_TX_MARKER_SET_I14=16536,14985\n"
    "L1_VSG_REG_PRS_MLT_SET=0x7E04,0x00004000,0x00003B00,0x00000100,0x00000000\n";
constexpr const char* kLayout0 =
    "L2_TX_MARKER_CLR_Q14\nL2_TX_MARKER_CLR_Q15\nL2_TX_MARKER_CLR_I14\n"
    "L1_VSG_REG_SET:0=0x10,0x03CB0010\nL1_VSG_REG_SET:0=0x11,0x03B00400\n";

class GeneratorTest : public EmulatorHandleFixture {
 protected:
  void SetUp() override {
    EmulatorHandleFixture::SetUp();
    ASSERT_EQ(ZREXT_Init(hndl), 0);
    modFile = "two_bursts.mod";
    markerFile = "two_bursts.txt";
    ASSERT_EQ(WriteTwoBursts(modFile), 0);
    WriteText(markerFile, kLayout1);
  }
  void TearDown() override {
    ZREXT_Terminate();
    EmulatorHandleFixture::TearDown();
  }

  static int WriteTwoBursts(const std::string& file) {
    const std::string tone = file + ".tone";
    const std::string noise = file + ".noise";
    const ZREMU_BurstShape toneShape{ZREMU_BURST_TONE, -10.0, 1e6, 800, 14800, 400, 0};
    const ZREMU_BurstShape noiseShape{ZREMU_BURST_NOISE, -30.0, 0.0, 1000, 14400, 600, 5};
    if (ZREMU_WriteBurstFile(tone.c_str(), &toneShape) != 0 || ZREMU_WriteBurstFile(noise.c_str(), &noiseShape) != 0) {
      return -1;
    }
    zrapiCapture a;
    zrapiCapture b;
    std::string error;
    if (emu::LoadCaptureFile(tone.c_str(), a, error) != 0 || emu::LoadCaptureFile(noise.c_str(), b, error) != 0) {
      return -1;
    }
    std::remove(tone.c_str());
    std::remove(noise.c_str());
    std::vector<double> re(a.realSamples, a.realSamples + a.numSamples);
    std::vector<double> im(a.imagSamples, a.imagSamples + a.numSamples);
    re.insert(re.end(), b.realSamples, b.realSamples + b.numSamples);
    im.insert(im.end(), b.imagSamples, b.imagSamples + b.numSamples);
    zrapiCapture both;
    both.AssignSamples(re.data(), im.data(), static_cast<int>(re.size()));
    return emu::SaveCaptureFile(both, file.c_str(), error);
  }

  static void WriteText(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }

  // Applies the generator settings through the handle, as the library does.
  void ApplyGenerator(double freqHz, int port, double levelDbm) {
    hndl->generatorSettings.rfFreqHz = freqHz;
    hndl->generatorSettings.vsg[0].port = port;
    hndl->generatorSettings.vsg[0].rfGainDb = levelDbm;
    hndl->receiverSettings.rfFreqHz = freqHz;
    hndl->receiverSettings.vsa[0].port = port == 2 ? 3 : 2;
    ASSERT_EQ(hndl->SetTxRx(), 0) << hndl->errorText;
  }

  int Load() { return ZREXT_LoadMultiSegmentWaveFile(modFile.c_str(), markerFile.c_str()); }

  std::string modFile;
  std::string markerFile;
};

struct SegmentRow {
  int index;
  long long start;
  long long length;
};

TEST_F(GeneratorTest, LoadsTheSegmentsOfEitherLayout) {
  const struct {
    const char* text;
    SegmentRow rows[2];
  } layouts[] = {{kLayout1, {{0, 256, 15544}, {1, 16384, 15104}}},
                 {kLayout0, {{0, 256, 15536}, {1, 16384, 15104}}}};
  for (const auto& layout : layouts) {
    WriteText(markerFile, layout.text);
    ASSERT_EQ(Load(), 0) << ZREXT_GetLastErr();
    ASSERT_EQ(ZREMU_GeneratorSegmentCount(), 2);
    for (int k = 0; k < 2; ++k) {
      int index = -1;
      long long start = -1;
      long long length = -1;
      ASSERT_EQ(ZREMU_GeneratorSegment(k, &index, &start, &length), 0);
      EXPECT_EQ(index, layout.rows[k].index);
      EXPECT_EQ(start, layout.rows[k].start);
      EXPECT_EQ(length, layout.rows[k].length);
    }
  }
  EXPECT_EQ(ZREMU_GeneratorSegment(2, nullptr, nullptr, nullptr), -1);
}

TEST_F(GeneratorTest, RefusedLoadsNameTheCauseAndKeepTheLoadedWaveform) {
  ASSERT_EQ(Load(), 0);
  const std::string badMarker = markerFile + ".bad";
  const std::string outside = markerFile + ".outside";
  const std::string halfRate = modFile + ".40MHz";
  WriteText(badMarker, "L2_TX_MARKER_CLR_I14\n# fine so far\nL2_TX_MARKER_FIRE_I14\n");
  WriteText(outside, "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x00007D00,0x00000100,0x00000100,0x00000000\n");
  zrapiCapture slow;
  const double one[] = {1.0};
  slow.AssignSamples(one, one, 1);
  slow.sampleRate = 40e6;
  std::string error;
  ASSERT_EQ(emu::SaveCaptureFile(slow, halfRate.c_str(), error), 0) << error;

  const struct {
    const char* label;
    std::string mod;
    std::string marker;
    int code;
    std::string lastErrPart;
  } cases[] = {
      {"missing waveform", "no_such.mod", markerFile, ZREXT_ERR_FILE, "no_such.mod"},
      {"missing marker file", modFile, "no_such.txt", ZREXT_ERR_FILE, "no_such.txt: cannot open the marker file"},
      {"unknown command", modFile, badMarker, ZREXT_ERR_FILE, badMarker + ":3: unknown command"},
      {"segment past the end", modFile, outside, ZREXT_ERR_FILE,
       outside + ":1: segment 0 (register 0x7E00) lies outside the waveform"},
      {"not 80 MS/s", halfRate, markerFile, ZREXT_ERR_FILE, "the generator plays 80 MS/s"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZREXT_LoadMultiSegmentWaveFile(c.mod.c_str(), c.marker.c_str()), c.code) << c.label;
    EXPECT_NE(std::string(ZREXT_GetLastErr()).find(c.lastErrPart), std::string::npos)
        << c.label << ": " << ZREXT_GetLastErr();
    EXPECT_EQ(ZREMU_GeneratorSegmentCount(), 2) << c.label;
  }
  EXPECT_EQ(ZREXT_LoadMultiSegmentWaveFile(nullptr, markerFile.c_str()), ZREXT_ERR_INVALID_ARGUMENT);
  std::remove(badMarker.c_str());
  std::remove(outside.c_str());
  std::remove(halfRate.c_str());
}

TEST_F(GeneratorTest, PlaysOneSegmentUntilStoppedOrReloaded) {
  EXPECT_EQ(ZREXT_VsgSingleSegmentPlay(0, 0), ZREXT_ERR_GENERATOR);  // nothing loaded
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ZREXT_VsgSingleSegmentPlay(4294967295u, 0), ZREXT_ERR_GENERATOR);
  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_VsgSingleSegmentPlay"), "segment=4294967295; repeatCount=0");
  EXPECT_EQ(ZREXT_VsgSingleSegmentPlay(5, 0), ZREXT_ERR_GENERATOR);
  EXPECT_EQ(std::string(ZREXT_GetLastErr()),
            "ZREXT_VsgSingleSegmentPlay: segment 5 is not defined in " + markerFile);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), -1);

  ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(1, 0), 0);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), 1);
  ASSERT_EQ(ZREXT_VsgSingleSegmentStop(), 0);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), -1);

  ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(0, 3), 0);
  ASSERT_EQ(Load(), 0);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), -1);

  ZREXT_Terminate();
  EXPECT_EQ(ZREXT_VsgSingleSegmentPlay(0, 0), ZREXT_ERR_NOT_INITIALIZED);
}

double MeanPowerDbm(const std::vector<std::complex<double>>& s, std::size_t from, std::size_t count) {
  double sum = 0.0;
  for (std::size_t k = from; k < from + count; ++k) sum += std::norm(s[k]);
  return 10.0 * std::log10(sum / static_cast<double>(count));
}

// In loopback the analyser gets the playing segment with its burst at the
// applied output level, on the applied carrier, arriving at the analyser's
// port.
TEST_F(GeneratorTest, LoopbackCarriesThePlayingSegmentAtTheOutputLevel) {
  ASSERT_EQ(Load(), 0);
  const struct {
    unsigned segment;
    double levelDbm;
    std::size_t burstFrom;  // within the segment
    std::size_t burstLength;
  } cases[] = {{0, -20.0, 544, 14800}, {0, 3.5, 544, 14800}, {1, -42.0, 616, 14400}};
  emu::PortSignal signal;
  ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(0, 0), 0);
  EXPECT_FALSE(emu::GeneratorLoopbackSignal(signal));  // loopback off
  ASSERT_EQ(ZREXT_DBG_EnableLoopbackTest(1), 0);
  for (const auto& c : cases) {
    ApplyGenerator(2437e6, 3, c.levelDbm);
    ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(c.segment, 0), 0);
    ASSERT_TRUE(emu::GeneratorLoopbackSignal(signal));
    ASSERT_EQ(signal.samples.size(), c.segment == 0 ? 15544u : 15104u);
    EXPECT_NEAR(MeanPowerDbm(signal.samples, c.burstFrom, c.burstLength), c.levelDbm, 0.01) << c.segment;
    EXPECT_LT(std::norm(signal.samples[c.burstFrom - 100]), 1e-20);  // the gap stays idle
    EXPECT_EQ(signal.carrierHz, 2437e6);
    EXPECT_EQ(signal.port, 2);
  }
  ASSERT_EQ(ZREXT_VsgSingleSegmentStop(), 0);
  EXPECT_FALSE(emu::GeneratorLoopbackSignal(signal));
}

// ---- receiver PER sweep ----

struct SweepStep {
  int segment = 0;
  double start = -60.0;
  double stop = -60.0;
  double step = 0.0;
  int count = 100;
  int port = 2;
};

int Sweep(const std::vector<SweepStep>& steps, double ackTimeoutUs = 0.0, int mode = 1, int resultsMode = 0) {
  std::vector<int> index;
  std::vector<int> count;
  std::vector<int> port;
  std::vector<double> start;
  std::vector<double> stop;
  std::vector<double> step;
  for (const auto& s : steps) {
    index.push_back(s.segment);
    start.push_back(s.start);
    stop.push_back(s.stop);
    step.push_back(s.step);
    count.push_back(s.count);
    port.push_back(s.port);
  }
  return ZREXT_MpsRxPer_PB(index.data(), start.data(), stop.data(), step.data(), count.data(), port.data(),
                           static_cast<int>(steps.size()), ackTimeoutUs, mode, resultsMode);
}

struct SweepResult {
  int code = 0;
  int count = 0;
  std::vector<double> level;
  std::vector<double> per;
  std::vector<double> ackMin;
  std::vector<double> ackMax;
};

SweepResult Results(int capacity = 256) {
  std::vector<ZREXT_PerLevelRecord> records(256);
  std::vector<int> sent(256);
  std::vector<int> acked(256);
  SweepResult r;
  r.per.resize(256);
  r.ackMin.resize(256);
  r.ackMax.resize(256);
  r.count = capacity;
  r.code = ZREXT_MpsGetRxPerResults_PB(0, records.data(), sent.data(), acked.data(), r.ackMax.data(),
                                       r.ackMin.data(), r.per.data(), &r.count);
  for (int k = 0; k < std::min(r.count, capacity); ++k) r.level.push_back(records[static_cast<std::size_t>(k)].levelDbm);
  return r;
}

TEST_F(GeneratorTest, SweepLevelsRunFromStartTowardStop) {
  ASSERT_EQ(Load(), 0);
  ApplyGenerator(2412e6, 2, -100.0);
  const struct {
    SweepStep step;
    std::vector<double> levels;
  } cases[] = {
      {{0, -60.0, -50.0, 2.5, 10, 2}, {-60.0, -57.5, -55.0, -52.5, -50.0}},
      {{0, -50.0, -56.0, 2.5, 10, 2}, {-50.0, -52.5, -55.0}},
      {{0, -50.0, -56.0, -2.5, 10, 2}, {-50.0, -52.5, -55.0}},
      {{0, -50.0, -56.0, 0.0, 10, 2}, {-50.0}},  // step 0: the start level only
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Sweep({c.step}), 0) << ZREXT_GetLastErr();
    const SweepResult r = Results();
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.level, c.levels);
  }
}

// PER follows the modelled waterfall: 100 % well below the sensitivity, 0 %
// well above it; packets that never reach the DUT are all lost.
TEST_F(GeneratorTest, SweepPerFollowsTheDutAndItsReach) {
  ASSERT_EQ(Load(), 0);
  ApplyGenerator(2412e6, 2, -100.0);
  ASSERT_EQ(ZREMU_DutRxSetSensitivity(4, -85.0), 0);
  ASSERT_EQ(Sweep({{0, -95.0, -75.0, 10.0, 200, 2}}), 0) << ZREXT_GetLastErr();
  SweepResult r = Results();
  ASSERT_EQ(r.count, 3);
  EXPECT_EQ(r.per[0], 100.0);
  EXPECT_NEAR(r.per[1], 10.0, 5.0);
  EXPECT_EQ(r.per[2], 0.0);
  EXPECT_GE(r.ackMin[2], 9.8);
  EXPECT_LE(r.ackMax[2], 10.2);
  EXPECT_EQ(r.ackMin[0], 0.0);

  const struct {
    const char* label;
    SweepStep step;
    double generatorHz;
    double ackTimeoutUs;
  } lost[] = {{"other port", {0, -50.0, -50.0, 0.0, 50, 3}, 2412e6, 0.0},
              {"other channel", {0, -50.0, -50.0, 0.0, 50, 2}, 2437e6, 0.0},
              {"ACK time-out under the response time", {0, -50.0, -50.0, 0.0, 50, 2}, 2412e6, 5.0}};
  for (const auto& c : lost) {
    ApplyGenerator(c.generatorHz, 2, -100.0);
    ASSERT_EQ(Sweep({c.step}, c.ackTimeoutUs), 0) << c.label;
    EXPECT_EQ(Results().per[0], 100.0) << c.label;
  }
}

TEST_F(GeneratorTest, SweepIsReproducibleForTheSameSeed) {
  ASSERT_EQ(Load(), 0);
  ApplyGenerator(2412e6, 2, -100.0);
  const double s = ZREMU_DutRxSensitivity(4);
  ASSERT_EQ(Sweep({{0, s - 1.0, s + 1.0, 0.5, 300, 2}}), 0);
  const SweepResult first = Results();
  ZREMU_DutReceiverConfig config;
  ZREMU_DutRxDefaults(&config);
  ASSERT_EQ(ZREMU_DutRxConfigure(&config), 0);  // re-seeds
  ASSERT_EQ(Sweep({{0, s - 1.0, s + 1.0, 0.5, 300, 2}}), 0);
  EXPECT_EQ(Results().per, first.per);
}

TEST_F(GeneratorTest, RefusedSweepsAndResults) {
  EXPECT_EQ(Sweep({SweepStep{}}), ZREXT_ERR_GENERATOR);  // nothing loaded
  ASSERT_EQ(Load(), 0);
  const struct {
    const char* label;
    SweepStep step;
    int code;
  } cases[] = {
      {"undefined segment", {7, -60.0, -60.0, 0.0, 10, 2}, ZREXT_ERR_GENERATOR},
      {"port 1", {0, -60.0, -60.0, 0.0, 10, 1}, ZREXT_ERR_INVALID_ARGUMENT},
      {"level above the generator range", {0, 20.0, 20.0, 0.0, 10, 2}, ZREXT_ERR_INVALID_ARGUMENT},
      {"NaN step", {0, -60.0, -50.0, NAN, 10, 2}, ZREXT_ERR_INVALID_ARGUMENT},
      {"no packets", {0, -60.0, -60.0, 0.0, 0, 2}, ZREXT_ERR_INVALID_ARGUMENT},
      {"257 levels", {0, -90.0, -26.0, 0.25, 1, 2}, ZREXT_ERR_INVALID_ARGUMENT},
  };
  for (const auto& c : cases) EXPECT_EQ(Sweep({c.step}), c.code) << c.label;
  EXPECT_EQ(Sweep({SweepStep{}}, -1.0), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Sweep({}), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Results().code, ZREXT_ERR_SEQUENCE);  // no sweep has kept results

  // A playback-only sweep keeps no results; a sweep stops single-segment play.
  ASSERT_EQ(ZREXT_VsgSingleSegmentPlay(0, 0), 0);
  ASSERT_EQ(Sweep({SweepStep{}}, 0.0, 1, 1), 0);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), -1);
  EXPECT_EQ(Results().code, ZREXT_ERR_SEQUENCE);
}

TEST_F(GeneratorTest, ResultsBeyondTheCapacityAreCountedNotWritten) {
  ASSERT_EQ(Load(), 0);
  ApplyGenerator(2412e6, 2, -100.0);
  ASSERT_EQ(Sweep({{0, -60.0, -49.0, 1.0, 5, 2}}), 0);
  const SweepResult r = Results(10);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.count, 12);
  EXPECT_EQ(r.level.size(), 10u);
  EXPECT_EQ(r.level.back(), -51.0);
}

}  // namespace
