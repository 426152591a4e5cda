// The multi-segment waveform generator through its MSWF_ exports: adding
// burst files (analysed by the virtual tester's power analysis), generating
// the ".mod" and marker files, clearing, and the fixed-path self-test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "control/zremu_control.h"
#include "control/zremu_script.h"
#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "frame/call_frame.h"
#include "waveform/waveform_generator.h"
#include "waveform/waveform_list.h"
#include "support/test_data.h"
#include "support/waveform_fixture.h"
#include "zr6050ext/zr6050ext.h"


namespace {

namespace fs = std::filesystem;

// Fixture for the MSWF_ exports; its helpers start every out-parameter at a sentinel, so a test
// can tell which values an export actually wrote.
class GeneratorExportTest : public WaveformFixture {
 protected:
  // Returns the name unchanged, so every file is made relative to the process's current folder.
  static std::string File(const char* name) { return name; }
  // Forwards to the shared burst writer; the string it returns is the path later handed to the
  // exports.
  static std::string Burst(const char* name, const ZREMU_BurstShape& shape) { return WaveformFixture::Burst(name, shape); }

  // Every output starts at -1, so a refused add that leaves its out-parameters untouched still
  // reads -1 afterwards (RefusedAddsStoreNothingAndWriteNothing checks exactly that).
  struct Added {
    int code = 0;
    double lengthUs = -1.0;
    double headGapUs = -1.0;
    double tailGapUs = -1.0;
    double peakToAverageDb = -1.0;
    double averagePowerDbm = -1.0;
  };
  // Passes all five out pointers, so none of the export's null-pointer refusals apply here; code
  // is the export's return value.
  static Added Add(const std::string& file) {
    Added a;
    a.code = MSWF_AddWaveform(file.c_str(), &a.lengthUs, &a.headGapUs, &a.tailGapUs, &a.peakToAverageDb,
                              &a.averagePowerDbm);
    return a;
  }

  // totalLengthUs and remainingUs start at -1 for the same reason as in Added.
  struct Generated {
    int code = 0;
    int totalLengthUs = -1;
    int remainingUs = -1;
  };
  // An empty modFile is passed as nullptr, which NullModFileComputesButWritesNothing relies on;
  // adjustDb is passed as given, so callers must supply one value per name.
  static Generated Generate(const std::string& modFile, const std::vector<std::string>& names,
                            const std::vector<double>& adjustDb, int markerMode = 1,
                            std::vector<int> overlaps = {}) {
    std::vector<const char*> pointers;
    for (const auto& n : names) pointers.push_back(n.c_str());
    // Resizes to exactly one overlap per name, padding with 0, so the export can read names.size()
    // overlaps even when the caller passed none.
    overlaps.resize(names.size(), 0);
    Generated g;
    // The pointers point into the strings of names, which outlive the call.
    g.code = MSWF_GenerateMultiSegmentWaveform(modFile.empty() ? nullptr : modFile.c_str(),
                                               static_cast<int>(names.size()), pointers.data(), adjustDb.data(),
                                               overlaps.data(), &g.totalLengthUs, &g.remainingUs, markerMode);
    return g;
  }
};

// Loads a capture file and copies its numSamples real (I) values, which the tests then compare
// sample by sample.
std::vector<double> LoadI(const std::string& file) {
  zrapiCapture capture;
  std::string error;
  EXPECT_EQ(emu::LoadCaptureFile(file.c_str(), capture, error), 0) << error;
  return std::vector<double>(capture.realSamples, capture.realSamples + capture.numSamples);
}

// Expected values for one burst shape. The microsecond values are exact because they come from
// truncated sample counts; the peak-to-average ratio is measured, so only a range is given.
struct AddCase {
  const char* label;
  ZREMU_BurstShape shape;
  double headGapUs;
  double tailGapUs;
  double lengthUs;
  double minPeakToAverageDb;
  double maxPeakToAverageDb;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.label; }

// Adds the parameter interface to the fixture, so each AddCase runs against a fresh fixture.
class AddMeasuresTest : public GeneratorExportTest, public ::testing::WithParamInterface<AddCase> {};

// Gaps of 80 k + 40 samples keep the truncated microseconds away from the
// burst detector's edge by half a microsecond.
TEST_P(AddMeasuresTest, TheGapsPutIntoTheFile) {
  const AddCase& c = GetParam();
  const Added a = Add(Burst("burst.mod", c.shape));
  ASSERT_EQ(a.code, 0);
  // 80 samples per microsecond: the tone's 840 + 14800 + 360 = 16000 samples give 200 us, and its
  // head gap of 840 gives 10.5, truncated to 10.
  EXPECT_EQ(a.lengthUs, c.lengthUs);
  EXPECT_EQ(a.headGapUs, c.headGapUs);
  EXPECT_EQ(a.tailGapUs, c.tailGapUs);
  EXPECT_GE(a.peakToAverageDb, c.minPeakToAverageDb);
  EXPECT_LE(a.peakToAverageDb, c.maxPeakToAverageDb);
  // Average power is taken over the whole file, so only the burst's share of the samples counts:
  // for the tone, 14800 / 16000 gives -10 + 10 log10(0.925), about -10.34 dBm.
  const int total = c.shape.headGapSamples + c.shape.burstSamples + c.shape.tailGapSamples;
  EXPECT_NEAR(a.averagePowerDbm, c.shape.levelDbm + 10.0 * std::log10(double(c.shape.burstSamples) / total), 0.05);
  // A single add leaves exactly one record in the store.
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 1);
}

// A tone's peak-to-average ratio must fall within -0.01..0.1 dB; the noise burst's ratio is only
// bounded to 6..14 dB.
INSTANTIATE_TEST_SUITE_P(
    Bursts, AddMeasuresTest,
    ::testing::Values(AddCase{"tone", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0}, 10.0, 4.0, 200.0, -0.01, 0.1},
                      AddCase{"noise", {ZREMU_BURST_NOISE, -25.0, 0.0, 1960, 30000, 2040, 3}, 24.0, 25.0, 425.0,
                              6.0, 14.0},
                      // A 1999-sample head gap is 24 us, truncated.
                      AddCase{"odd gap", {ZREMU_BURST_TONE, 0.0, 2e6, 1999, 8001, 2000, 0}, 24.0, 25.0, 150.0,
                              -0.01, 0.1}));

// What the power analysis reports decides the record: positions are
// truncated toward zero, and without a burst (no peak per burst) the gaps and
// the ratio are 0 whatever the start and stop locations say.
TEST_F(GeneratorExportTest, RecordTakesTheFirstValuesOfThePowerResult) {
  const std::string file = Burst("burst.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  // Filled into the power result's arrays; only the first element of each array is used.
  struct PowerValues {
    std::vector<double> start, stop, peakDbm, averageDbm, allDbm;
  };
  // Worked cases on the 16000-sample tone. Start 1999.9 is truncated to 1999 (24 us). Stop 14000.6
  // is truncated to 14000, which leaves a tail of 16000 - 14000 = 2000 (25 us). The ratio is peak
  // -3 minus the first average -10, which gives 7, and the second average -1 is ignored. An empty
  // all-file average gives 0 dBm. Stop 15000 leaves a tail of 1000 samples, which is 12.5 us,
  // truncated to 12.
  const struct {
    const char* label;
    double spatialStreams;  // of the 802.11n check; 0: that analysis fails
    PowerValues power;
    int headGapSamples;
    int tailGapSamples;
    double headGapUs;
    double tailGapUs;
    double peakToAverageDb;
    double averagePowerDbm;
  } cases[] = {
      {"positions truncated", 0.0, {{1999.9, 30.0}, {14000.6}, {-3.0}, {-10.0, -1.0}, {-12.0}}, 1999, 2000, 24.0,
       25.0, 7.0, -12.0},
      {"no burst found", 0.0, {{800.0}, {15000.0}, {}, {-12.0}, {-15.0}}, 0, 0, 0.0, 0.0, 0.0, -15.0},
      {"no average over the file", 0.0, {{800.0}, {15000.0}, {-8.0}, {-12.0}, {}}, 800, 1000, 10.0, 12.0, 4.0, 0.0},
      {"one spatial stream is accepted", 1.0, {{800.0}, {15000.0}, {-8.0}, {-12.0}, {-15.0}}, 800, 1000, 10.0, 12.0,
       4.0, -15.0},
  };
  // Clearing before each case matters: a name that is already stored keeps its first record (see
  // TheFirstAnalysisOfANameStays), so without it the record checks would see the previous case.
  for (const auto& c : cases) {
    ASSERT_EQ(MSWF_ClearAll(), 0);
    // Results are queued in the order Add consumes them: the 802.11n check first, then the power
    // analysis. ScriptPending returning 0 afterwards confirms that both were used.
    if (c.spatialStreams > 0.0) {
      auto* mimo = new zrapiResultMimo();
      mimo->rateInfo_spatialStreams.AssignScalar(c.spatialStreams);
      ZREMU_ScriptResult(mimo);
    } else {
      ZREMU_ScriptFailure(3, "not 802.11n");
    }
    auto* power = new zrapiResultPower();
    power->start_loc.Assign(c.power.start);
    power->stop_loc.Assign(c.power.stop);
    power->P_pk_each_burst_dBm.Assign(c.power.peakDbm);
    power->P_av_each_burst_dBm.Assign(c.power.averageDbm);
    power->P_av_all_dBm.Assign(c.power.allDbm);
    ZREMU_ScriptResult(power);

    // Add measures the file afresh each time, but the reported values follow the scripted power
    // result rather than the file's real gaps.
    const Added a = Add(file);
    ASSERT_EQ(a.code, 0) << c.label;
    EXPECT_EQ(a.lengthUs, 200.0) << c.label;
    EXPECT_EQ(a.headGapUs, c.headGapUs) << c.label;
    EXPECT_EQ(a.tailGapUs, c.tailGapUs) << c.label;
    EXPECT_DOUBLE_EQ(a.peakToAverageDb, c.peakToAverageDb) << c.label;
    EXPECT_EQ(a.averagePowerDbm, c.averagePowerDbm) << c.label;
    // Dereferenced unchecked: a successful add must leave a record under this name.
    const auto& record = *zr6050ext::StoredWaveform(file);
    EXPECT_EQ(record.sampleCount, 16000) << c.label;
    EXPECT_EQ(record.headGapSamples, c.headGapSamples) << c.label;
    EXPECT_EQ(record.tailGapSamples, c.tailGapSamples) << c.label;
    EXPECT_EQ(ZREMU_ScriptPending(), 0) << c.label;
  }
}

TEST_F(GeneratorExportTest, RefusedAddsStoreNothingAndWriteNothing) {
  const std::string burst = Burst("burst.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  // Two spatial streams make Add refuse with code 4; the one-stream case above is accepted.
  auto twoStreams = [] {
    auto* mimo = new zrapiResultMimo();
    mimo->rateInfo_spatialStreams.AssignScalar(2.0);
    ZREMU_ScriptResult(mimo);
  };
  auto powerFails = [] { ZREMU_InjectFault("Analyze", 9, "no burst", 1); };
  // The 802.11n check may fail on its own; the power result must be a power result.
  auto notAPowerResult = [] {
    ZREMU_ScriptFailure(3, "not 802.11n");
    ZREMU_ScriptResult(new zrapiResultFFT());
  };
  // arrange is a plain function pointer, so the lambdas used for it must capture nothing.
  const struct {
    const char* label;
    std::string file;
    void (*arrange)();
    int code;
  } cases[] = {{"missing file", File("missing.mod"), [] {}, 3},
               {"two spatial streams", burst, twoStreams, 4},
               {"power analysis fails", burst, powerFails, 2},
               {"power analysis gives another class", burst, notAPowerResult, 2}};
  for (const auto& c : cases) {
    // Faults and script are cleared before each case, so one case's arrangement cannot leak into
    // the next.
    ZREMU_ClearFaults();
    ZREMU_ClearScript();
    c.arrange();
    const Added a = Add(c.file);
    EXPECT_EQ(a.code, c.code) << c.label;
    // Still -1: a refused add writes no outputs.
    EXPECT_EQ(a.lengthUs, -1.0) << c.label;
    EXPECT_EQ(a.averagePowerDbm, -1.0) << c.label;
    EXPECT_EQ(zr6050ext::StoredWaveformCount(), 0) << c.label;
    // After a refusal no analysis is left pending on the handle.
    EXPECT_EQ(hndl->currentAnalysis, nullptr) << c.label;
  }
  double out = 0.0;
  // With null length and average-power pointers the export returns -1.
  EXPECT_EQ(MSWF_AddWaveform(burst.c_str(), nullptr, &out, &out, &out, nullptr), -1);
}

// The generator reports by its own codes only: the library's last error
// stays as the export before it left it, whatever the generator does.
TEST_F(GeneratorExportTest, LeavesTheLibrarysLastErrorAlone) {
  const std::string burst = Burst("burst.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  // A null name makes the library's own export fail with 12 and sets the last error message that
  // the rest of the test guards.
  ASSERT_EQ(ZR6050EXT_AddWaveform(nullptr, nullptr), 12);
  const std::string message = LastErr();
  ASSERT_FALSE(message.empty());

  EXPECT_EQ(Add(File("missing.mod")).code, 3);
  EXPECT_EQ(Add(burst).code, 0);
  EXPECT_EQ(Generate(File("out.mod"), {burst}, {0.0}).code, 0);
  // A folder that does not exist makes the save fail; the generator reports it with a nonzero code
  // of its own, but the library's last error still stays as it was.
  EXPECT_NE(Generate(File("no_folder/out.mod"), {burst}, {0.0}).code, 0);
  EXPECT_EQ(MSWF_ClearAll(), 0);
  EXPECT_EQ(zr6050ext::LastErrorCode(), 12);
  EXPECT_EQ(LastErr(), message);
}

TEST_F(GeneratorExportTest, TheFirstAnalysisOfANameStays) {
  const std::string file = Burst("same.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  ASSERT_EQ(Add(file).code, 0);
  // Rewrites the same file with a longer shape: 2440 + 20000 + 360 = 22800 samples, and a
  // 2440-sample head is 30.5 us, truncated to 30.
  Burst("same.mod", {ZREMU_BURST_TONE, -30.0, 1e6, 2440, 20000, 360, 0});
  const Added again = Add(file);
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.headGapUs, 30.0);  // measured afresh
  // The stored record still holds the first analysis: 16000 samples and an 840-sample head.
  const auto& record = *zr6050ext::StoredWaveform(file);
  EXPECT_EQ(record.sampleCount, 16000);
  EXPECT_EQ(record.headGapSamples, 840);
}

// Each listed waveform is copied once, scaled by its own adjustment; the
// stored samples never change, so a second generation writes the same files.
TEST_F(GeneratorExportTest, GenerationScalesACopyAndRepeatsExactly) {
  const std::string a = Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  // b is 1000 + 8000 + 1000 = 10000 samples.
  const std::string b = Burst("b.mod", {ZREMU_BURST_NOISE, -20.0, 0.0, 1000, 8000, 1000, 9});
  ASSERT_EQ(Add(a).code, 0);
  ASSERT_EQ(Add(b).code, 0);
  const std::vector<double> storedB = zr6050ext::StoredWaveform(b)->realSamples;
  const std::string out = File("out.mod");

  const Generated first = Generate(out, {a, b, b}, {0.0, -6.0, -6.0});
  ASSERT_EQ(first.code, 0);
  // 16000 + 2 × 10000 = 36000 samples give 450 us. Remaining capacity in layout 1 is 2^25 samples:
  // (33554432 - 36000) / 80 = 418980, with integer division.
  EXPECT_EQ(first.totalLengthUs, (16000 + 2 * 10000) / 80);
  EXPECT_EQ(first.remainingUs, (33554432 - 36000) / 80);
  const std::vector<double> i = LoadI(out);
  ASSERT_EQ(i.size(), 36000u);
  const std::vector<double> fileA = LoadI(a);
  // -6 dB is a factor of 10^(-0.3), about 0.501; a's 0 dB leaves its samples exactly as in its
  // file.
  const double scale = std::pow(10.0, -6.0 / 20.0);
  // Every 97th sample is checked; both copies of b, at 16000 and 26000, are scaled from the same
  // stored samples.
  for (std::size_t k = 0; k < 16000; k += 97) EXPECT_DOUBLE_EQ(i[k], fileA[k]);
  for (std::size_t k = 0; k < 10000; k += 97) {
    EXPECT_DOUBLE_EQ(i[16000 + k], storedB[k] * scale);
    EXPECT_DOUBLE_EQ(i[26000 + k], storedB[k] * scale);
  }
  // Scaling works on a copy, so the stored samples are unchanged, which is why the second
  // generation below repeats the output exactly.
  EXPECT_EQ(zr6050ext::StoredWaveform(b)->realSamples, storedB);

  const std::string firstMarker = ReadTextFile(File("out.txt"));
  // CLR_I14, then six lines per block: name, ratio, adjustment, I14, register, empty.
  EXPECT_EQ(std::count(firstMarker.begin(), firstMarker.end(), '\n'), 1 + 3 * 6);
  ASSERT_EQ(Generate(out, {a, b, b}, {0.0, -6.0, -6.0}).code, 0);
  EXPECT_EQ(LoadI(out), i);
  EXPECT_EQ(ReadTextFile(File("out.txt")), firstMarker);
}

// An overlap pulls the second block 10 us into the first and cuts the last
// 800 samples of the second waveform (its tail gap of 1000 covers them).
TEST_F(GeneratorExportTest, OverlapCutsTheEndOfTheLaterWaveform) {
  const std::string a = Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0});
  // b is 1000 + 14000 + 1000 = 16000 samples; its 1000-sample tail is larger than the 800 samples
  // that the 10 us overlap removes.
  const std::string b = Burst("b.mod", {ZREMU_BURST_NOISE, -20.0, 0.0, 1000, 14000, 1000, 5});
  ASSERT_EQ(Add(a).code, 0);
  ASSERT_EQ(Add(b).code, 0);
  ASSERT_GT(zr6050ext::StoredWaveform(b)->tailGapSamples, 800);

  const Generated g = Generate(File("out.mod"), {a, b}, {0.0, 0.0}, 1, {0, 10});
  ASSERT_EQ(g.code, 0);
  // 16000 + (16000 - 800) = 31200 samples give 390 us; (2^25 - 31200) / 80 = 419040.
  EXPECT_EQ(g.totalLengthUs, 390);
  EXPECT_EQ(g.remainingUs, 419040);
  const std::vector<double> i = LoadI(File("out.mod"));
  ASSERT_EQ(i.size(), 31200u);
  const std::vector<double> fileA = LoadI(a);
  const std::vector<double> fileB = LoadI(b);
  // The first block is written whole and the second is appended after it with its end cut, so no
  // samples are mixed at the overlap.
  for (std::size_t k = 0; k < 16000; k += 97) ASSERT_EQ(i[k], fileA[k]) << k;
  for (std::size_t k = 0; k < 15200; k += 97) ASSERT_EQ(i[16000 + k], fileB[k]) << k;
  // The output ends at b's sample 15199, the last of the 15200 that are kept.
  EXPECT_EQ(i.back(), fileB[15199]);
}

// Nothing has been added, so generation returns 0, reports 0 for both values and creates neither
// file.
TEST_F(GeneratorExportTest, EmptyStoreWritesNothing) {
  const Generated g = Generate(File("out.mod"), {"a.mod"}, {0.0});
  EXPECT_EQ(g.code, 0);
  EXPECT_EQ(g.totalLengthUs, 0);
  EXPECT_EQ(g.remainingUs, 0);
  EXPECT_FALSE(fs::exists(File("out.mod")));
  EXPECT_FALSE(fs::exists(File("out.txt")));
}

// Unlike an empty store, a store with a record writes an empty ".mod" file and an empty marker
// file for names it does not hold. The remaining capacity is then the full 2^25 / 80 = 419430 us.
TEST_F(GeneratorExportTest, UnknownNamesOnlyGiveAnEmptyWaveform) {
  ASSERT_EQ(Add(Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0})).code, 0);
  const Generated g = Generate(File("out.mod"), {"unknown.mod"}, {0.0});
  EXPECT_EQ(g.code, 0);
  EXPECT_EQ(g.totalLengthUs, 0);
  EXPECT_EQ(g.remainingUs, 33554432 / 80);
  EXPECT_TRUE(LoadI(File("out.mod")).empty());
  EXPECT_TRUE(fs::exists(File("out.txt")));
  EXPECT_EQ(ReadTextFile(File("out.txt")), "");
}

TEST_F(GeneratorExportTest, NullModFileComputesButWritesNothing) {
  ASSERT_EQ(Add(Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0})).code, 0);
  // Layout 0 has a capacity of 2^20 samples: (1048576 - 16000) / 80 = 12907.
  const Generated g = Generate("", {File("a.mod")}, {0.0}, 0);
  EXPECT_EQ(g.code, 0);
  EXPECT_EQ(g.totalLengthUs, 200);
  EXPECT_EQ(g.remainingUs, (1048576 - 16000) / 80);
}

TEST_F(GeneratorExportTest, MarkerFileThatCannotBeCreatedIsIgnored) {
  ASSERT_EQ(Add(Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0})).code, 0);
  // A marker file that cannot be created does not fail the generation; the ".mod" file is still
  // written. Finalize in waveform_list_test.cpp does fail in this case.
  fs::create_directories(File("out.txt"));  // a folder where the marker file would go
  EXPECT_EQ(Generate(File("out.mod"), {File("a.mod")}, {0.0}).code, 0);
  EXPECT_EQ(LoadI(File("out.mod")).size(), 16000u);
  EXPECT_NE(Generate(File("no_folder/out.mod"), {File("a.mod")}, {0.0}).code, 0);  // the save's own code
}

TEST_F(GeneratorExportTest, GapWarningsGoToStandardOutput) {
  // Gaps of 240 and 120 samples are both too short, so two warnings come out, head first; the
  // empty mod name means no file is written.
  const std::string tight = Burst("tight.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 240, 15640, 120, 0});
  ASSERT_EQ(Add(tight).code, 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Generate("", {tight}, {0.0}).code, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Not enough head gap in " + tight + "\nNot enough tail gap in " + tight + "\n");
}

TEST_F(GeneratorExportTest, RefusesArraysItCannotRead) {
  ASSERT_EQ(Add(Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0})).code, 0);
  const char* names[] = {"a.mod"};
  const double adjust[] = {0.0};
  const int overlap[] = {0};
  int total = -7;
  int remaining = -7;
  // Each refusal (a negative count, or a null array or total pointer) returns -1 and leaves total
  // and remaining at -7.
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, -1, names, adjust, overlap, &total, &remaining, 1), -1);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, 1, nullptr, adjust, overlap, &total, &remaining, 1), -1);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, 1, names, nullptr, overlap, &total, &remaining, 1), -1);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, 1, names, adjust, nullptr, &total, &remaining, 1), -1);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, 1, names, adjust, overlap, nullptr, &remaining, 1), -1);
  EXPECT_EQ(total, -7);
  EXPECT_EQ(remaining, -7);
  // A count of 0 accepts null arrays and sets total to 0.
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform(nullptr, 0, nullptr, nullptr, nullptr, &total, &remaining, 1), 0);
  EXPECT_EQ(total, 0);
}

TEST_F(GeneratorExportTest, ClearAllEmptiesTheStore) {
  ASSERT_EQ(Add(Burst("a.mod", {ZREMU_BURST_TONE, -10.0, 1e6, 840, 14800, 360, 0})).code, 0);
  EXPECT_EQ(MSWF_ClearAll(), 0);
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 0);
  // Clearing an empty store also returns 0.
  EXPECT_EQ(MSWF_ClearAll(), 0);
}

// Points the process's temporary folder at the given folder: TMP on Windows, TMPDIR elsewhere
// (setenv overwrites any existing value).
void SetTemporaryFolder(const fs::path& folder) {
#ifdef _WIN32
  _putenv_s("TMP", folder.string().c_str());
#else
  setenv("TMPDIR", folder.string().c_str(), 1);
#endif
}

// MSWF_Generate reads <temp>/Waveforms_ZR6050Ext/wave1.mod and writes it
// followed by itself at twice the amplitude to <temp>/mswf_generated.mod.
TEST_F(GeneratorExportTest, SelfTestDoublesTheFixedInput) {
  const fs::path temp = fs::current_path();
  SetTemporaryFolder(temp);
  // Without the fixed input file the self-test returns 3, the same code as a missing file in Add.
  EXPECT_EQ(MSWF_Generate(), 3);  // no input yet
  fs::create_directories(temp / "Waveforms_ZR6050Ext");
  const std::string input = (temp / "Waveforms_ZR6050Ext" / "wave1.mod").string();
  // 100 + 1000 + 100 = 1200 samples, so the output must hold 2400.
  const ZREMU_BurstShape shape{ZREMU_BURST_NOISE, -10.0, 0.0, 100, 1000, 100, 4};
  ASSERT_EQ(ZREMU_WriteBurstFile(input.c_str(), &shape), 0);
  ASSERT_EQ(MSWF_Generate(), 0);
  const std::vector<double> in = LoadI(input);
  const std::vector<double> out = LoadI((temp / "mswf_generated.mod").string());
  ASSERT_EQ(out.size(), 2 * in.size());
  for (std::size_t k = 0; k < in.size(); ++k) {
    ASSERT_EQ(out[k], in[k]);
    // The second half is exactly twice the input, sample by sample.
    ASSERT_EQ(out[in.size() + k], 2.0 * in[k]);
  }
}

// Every case runs in a fresh process: the library is as loaded, before any
// MSWF_Init.
TEST(GeneratorWithoutHandle, AddAndSelfTestCannotLoad) {
  // Reset leaves no handle, so Add and the self-test both return 3.
  ZREMU_Reset();
  double v = 0.0;
  EXPECT_EQ(MSWF_AddWaveform("a.mod", &v, &v, &v, &v, &v), 3);
  EXPECT_EQ(MSWF_Generate(), 3);
}

}  // namespace
