// The waveform list and its exports: new, add, clear and finalize, which
// writes the multi-segment waveform and loads it into the tester's generator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "control/zremu_control.h"
#include "control/zremu_script.h"
#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "frame/call_frame.h"
#include "waveform/waveform_generator.h"
#include "support/waveform_fixture.h"
#include "waveform/waveform_list.h"
#include "zr6050ext/zr6050ext.h"


namespace {

namespace fs = std::filesystem;

// Fixture whose SetUp writes one tone burst, used by most tests through AddBurst.
class WaveformListTest : public WaveformFixture {
 protected:
  void SetUp() override {
    WaveformFixture::SetUp();
    // 840 + 14800 + 360 = 16000 samples.
    burst = Burst("burst.mod", Tone(-10.0, 840, 14800, 360));
  }
  // Goes through the library export, which analyses the file into the generator's store and then
  // appends the name to the list.
  int AddBurst(int* index) { return ZR6050EXT_AddWaveform(burst.c_str(), index); }

  std::string burst;
};

TEST_F(WaveformListTest, ListOperationsReportIntoTheirOwnMessage) {
  int index = -1;
  ASSERT_EQ(zr6050ext::ListAdd("a.mod", 0.5, 3.0, &index), 0);
  ASSERT_EQ(zr6050ext::ListAdd("b.mod", 0.0, 4.0, &index), 0);
  // Indexes count from 0, so the second add gets 1.
  EXPECT_EQ(index, 1);
  const char* name = nullptr;
  double value = 0.0;
  // The calls run while the array is built, in the order listed (brace initialization is
  // sequenced), so cases[5] wrote the last message. Valid indexes are 0..count-1, so both 2 and -1
  // are refused with a count of 2.
  const struct {
    const char* label;
    int code;
    const char* message;
  } cases[] = {
      {"null name", zr6050ext::ListAdd(nullptr, 0.0, 0.0, &index), "Error: waveform file name is null\n"},
      {"null index", zr6050ext::ListAdd("c.mod", 0.0, 0.0, nullptr), "Error: indexWaveform parameter is null\n"},
      {"name index 2", zr6050ext::ListFileName(2, &name),
       "Error: The file name index (2) exceeds the number of file (2) stored\n"},
      {"negative name index", zr6050ext::ListFileName(-1, &name),
       "Error: The file name index (-1) exceeds the number of file (2) stored\n"},
      {"alignment index", zr6050ext::ListPeakAlignment(7, &value),
       "Error: The index (7) exceeds the number of element for peak alignment (2) stored\n"},
      {"peak-to-average index", zr6050ext::ListPeakToAverage(-3, &value),
       "Error: The index (-3) exceeds the number of element for peak to Average ratio (2) stored\n"},
  };
  // Each operation wrote its own message when it ran; the last one is kept.
  EXPECT_STREQ(zr6050ext::ListMessage(), cases[5].message);
  for (const auto& c : cases) EXPECT_EQ(c.code, 12) << c.label;
  // A successful operation resets the message to empty and the error code to 0.
  ASSERT_EQ(zr6050ext::ListPeakToAverage(1, &value), 0);
  EXPECT_EQ(value, 4.0);
  EXPECT_STREQ(zr6050ext::ListMessage(), "");
  EXPECT_EQ(zr6050ext::ListErrorCode(), 0);
  ASSERT_EQ(zr6050ext::ListFileName(0, &name), 0);
  EXPECT_STREQ(name, "a.mod");
  // The refused adds above appended nothing.
  EXPECT_EQ(zr6050ext::ListFiles().size(), 2u);
}

TEST_F(WaveformListTest, NewSetsTheFileNamesAndEmptiesListAndStore) {
  int index = -1;
  ASSERT_EQ(AddBurst(&index), 0);
  // New empties both the list and the store, and sets the default mod and marker names.
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  EXPECT_STREQ(zr6050ext::ListModFile(), "multiSegmentWaveform.mod");
  EXPECT_STREQ(zr6050ext::ListMarkerFile(), "multiSegmentWaveform.txt");
  EXPECT_TRUE(zr6050ext::ListFiles().empty());
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 0);
}

TEST_F(WaveformListTest, AddGivesPositionsAndTheMeasuredPeakToAverage) {
  int first = -1;
  int second = -1;
  ASSERT_EQ(AddBurst(&first), 0) << LastErr();
  ASSERT_EQ(AddBurst(&second), 0) << LastErr();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // Each add appends a 0 peak alignment and the measured peak-to-average ratio.
  EXPECT_EQ(zr6050ext::ListPeakAlignments(), (std::vector<double>{0.0, 0.0}));
  ASSERT_EQ(zr6050ext::ListPeakToAverages().size(), 2u);
  EXPECT_NEAR(zr6050ext::ListPeakToAverages()[0], 0.0, 0.05);  // a tone's peak is its average
  // The same burst added twice is stored only once.
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 1);
}

TEST_F(WaveformListTest, RefusedAddsReportTheirCause) {
  int index = -1;
  auto twoStreams = [] {
    auto* mimo = new zrapiResultMimo();
    mimo->rateInfo_spatialStreams.AssignScalar(2.0);
    ZREMU_ScriptResult(mimo);
  };
  const std::string mimoMessage = "Error: The data rate ( not supported data rate MCS8-MCS31 ) for the wave file '" +
                                  burst + "' is not supported in ZR6050\n";
  // The list reports generator refusals as 3000 plus the generator's code: a missing file 3 →
  // 3003, a failed analysis 2 → 3002, two streams 4 → 3004. Only the null-name and two-stream
  // cases set a message.
  const struct {
    const char* label;
    const char* file;
    void (*arrange)();
    int code;
    std::string message;
  } cases[] = {{"null name", nullptr, [] {}, 12, "Error: waveform file name is null\n"},
               {"missing file", "missing.mod", [] {}, 3003, ""},
               {"power analysis fails", burst.c_str(), [] { ZREMU_InjectFault("Analyze", 9, "x", 1); }, 3002, ""},
               {"two streams", burst.c_str(), twoStreams, 3004, mimoMessage}};
  for (const auto& c : cases) {
    ZREMU_ClearFaults();
    c.arrange();
    EXPECT_EQ(ZR6050EXT_AddWaveform(c.file, &index), c.code) << c.label;
    EXPECT_EQ(std::string(zr6050ext::LastErrorMessage()), c.message) << c.label;
    EXPECT_TRUE(zr6050ext::ListFiles().empty()) << c.label;
  }
  ZREMU_ClearFaults();
  // Analysed, but the list refuses: the generator keeps the waveform.
  EXPECT_EQ(AddBurst(nullptr), 12);
  EXPECT_EQ(LastErr(), "Error: indexWaveform parameter is null\n");
  EXPECT_TRUE(zr6050ext::ListFiles().empty());
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 1);
}

TEST_F(WaveformListTest, HoldsThirtyTwoFiles) {
  int index = -1;
  for (int k = 0; k < 32; ++k) ASSERT_EQ(AddBurst(&index), 0);
  EXPECT_EQ(index, 31);
  // A 33rd add is refused with 12.
  EXPECT_EQ(AddBurst(&index), 12);
  EXPECT_EQ(LastErr(), "Error: The maximum number of wave form can be added is 32\n");
  EXPECT_EQ(zr6050ext::ListFiles().size(), 32u);
}

TEST_F(WaveformListTest, ClearAllKeepsTheFileNames) {
  int index = -1;
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  ASSERT_EQ(AddBurst(&index), 0);
  // ClearAll empties the list and store but keeps the file names, so the following Finalize fails
  // only for lack of input.
  EXPECT_EQ(ZR6050EXT_ClearAllWaveform(), 0);
  EXPECT_TRUE(zr6050ext::ListFiles().empty());
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 0);
  EXPECT_STREQ(zr6050ext::ListModFile(), "multiSegmentWaveform.mod");
  EXPECT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 12);
  EXPECT_EQ(LastErr(), "Error: No input file. Need to add wave file by using ZR6050EXT_AddWaveform(...)\n");
}

// Finalize writes the ".mod" and marker files through the generator (layout
// 1, no power adjustment), loads both into the tester's generator, deletes
// the marker file and forgets the names.
TEST_F(WaveformListTest, FinalizeLoadsTheWaveformIntoTheGenerator) {
  // 1000 + 14400 + 600 = 16000 samples.
  const std::string noise = Burst("noise.mod", Noise(-30.0, 1000, 14400, 600));
  int index = -1;
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  ASSERT_EQ(AddBurst(&index), 0);
  ASSERT_EQ(ZR6050EXT_AddWaveform(noise.c_str(), &index), 0);
  ASSERT_EQ(AddBurst(&index), 0);
  ASSERT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 0) << LastErr();

  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_LoadMultiSegmentWaveFile"),
               "modFile=multiSegmentWaveform.mod; markerFile=multiSegmentWaveform.txt");
  // Three list entries give three segments, though the store holds two records.
  EXPECT_EQ(ZREMU_GeneratorSegmentCount(), 3);
  EXPECT_TRUE(fs::exists("multiSegmentWaveform.mod"));
  // After a successful load the marker file is deleted and both names are cleared, while the list
  // keeps its three names.
  EXPECT_FALSE(fs::exists("multiSegmentWaveform.txt"));
  EXPECT_STREQ(zr6050ext::ListModFile(), "");
  EXPECT_STREQ(zr6050ext::ListMarkerFile(), "");
  EXPECT_EQ(zr6050ext::ListFiles().size(), 3u);
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 2);

  // Every block is played as it was added: the samples are not scaled.
  zrapiCapture written;
  zrapiCapture noiseFile;
  std::string error;
  ASSERT_EQ(emu::LoadCaptureFile("multiSegmentWaveform.mod", written, error), 0) << error;
  ASSERT_EQ(emu::LoadCaptureFile(noise.c_str(), noiseFile, error), 0) << error;
  // 3 × 16000 samples.
  ASSERT_EQ(written.numSamples, 48000);
  // The noise block starts at 16000 and matches the noise file unscaled.
  for (int k = 0; k < 16000; k += 101) ASSERT_EQ(written.imagSamples[16000 + k], noiseFile.imagSamples[k]);

  // Without a new waveform the names are empty and the generator cannot save.
  EXPECT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 14);
  EXPECT_EQ(LastErr(), "Error: Fail to generate multi segment waveform file and marker file\n");
}

TEST_F(WaveformListTest, FailedLoadDeletesTheMarkerFileAndKeepsTheNames) {
  int index = -1;
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  ASSERT_EQ(AddBurst(&index), 0);
  // The injected load code 5 comes back as 2005, with the tester's message appended.
  ZREMU_InjectFault("ZREXT_LoadMultiSegmentWaveFile", 5, "memory full", 0);
  EXPECT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 2005);
  EXPECT_EQ(LastErr(), "[ZRapiExt] Error: Fails to load multi segment file\nlastErr: memory full\n");
  // The marker file is deleted even when the load fails; the ".mod" file and the names stay, so a
  // later Finalize can try again.
  EXPECT_FALSE(fs::exists("multiSegmentWaveform.txt"));
  EXPECT_TRUE(fs::exists("multiSegmentWaveform.mod"));
  EXPECT_STREQ(zr6050ext::ListModFile(), "multiSegmentWaveform.mod");

  ZREMU_InjectFault("Save", 5, "disk full", 0);
  // A failed save inside the generation returns 14.
  EXPECT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 14);
}

// A marker file that cannot be written (here a folder holds its name) fails
// the generation: the generator is never asked to load a ".mod" file beside
// a marker file of another waveform, or none.
TEST_F(WaveformListTest, MarkerFileThatCannotBeWrittenFailsBeforeTheLoad) {
  int index = -1;
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  ASSERT_EQ(AddBurst(&index), 0);
  // A folder holds the marker file's name.
  fs::create_directories("multiSegmentWaveform.txt");
  EXPECT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 14);
  EXPECT_EQ(LastErr(), "Error: Fail to generate multi segment waveform file and marker file\n");
  // The load is never journaled, and the folder is left as it was.
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_LoadMultiSegmentWaveFile"), 0);
  EXPECT_TRUE(fs::is_directory("multiSegmentWaveform.txt"));
}

}  // namespace
