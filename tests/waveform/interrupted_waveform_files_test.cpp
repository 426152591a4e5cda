// Waveform and marker files that the library writes appear under their names
// only when whole: a process killed in the middle of a generation, or a disk
// that takes no more bytes, leaves the previous files (or none), and a
// failed write comes back as a code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "files/capture_file.h"
#include "support/interrupted_save.h"
#include "support/test_data.h"
#include "support/waveform_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

namespace fs = std::filesystem;

// 16000 samples (256 kB in the file) per listed burst.
constexpr int kBurstSamples = 16000;

class InterruptedWaveformFilesTest : public WaveformFixture {
 protected:
  void SetUp() override {
    WaveformFixture::SetUp();
    burst = Burst("burst.mod", Tone(-10.0, 840, 14800, 360));
    double lengthUs = 0, head = 0, tail = 0, peak = 0;
    ASSERT_EQ(MSWF_AddWaveform(burst.c_str(), &lengthUs, &head, &tail, &peak, nullptr), 0);
  }

  // out.mod and out.txt from the burst listed `times` times.
  int Generate(int times) const {
    const std::vector<const char*> names(static_cast<std::size_t>(times), burst.c_str());
    const std::vector<double> adjust(names.size(), 0.0);
    const std::vector<int> overlap(names.size(), 0);
    int totalUs = 0;
    int remainingUs = 0;
    return MSWF_GenerateMultiSegmentWaveform("out.mod", times, names.data(), adjust.data(), overlap.data(),
                                             &totalUs, &remainingUs, 1);
  }

  // Contents of the files this test writes, "" for one that does not exist.
  static std::vector<std::string> Contents(const std::vector<std::string>& names) {
    std::vector<std::string> contents;
    for (const auto& name : names) contents.push_back(fs::exists(name) ? ReadTextFile(name) : std::string());
    return contents;
  }

  std::string burst;
};

TEST_F(InterruptedWaveformFilesTest, KilledMidGenerationLeavesThePreviousFilesOrNone) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork(): the same code path is covered on Linux";
#else
  const std::vector<std::string> files = {"out.mod", "out.txt"};
  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "over a previous generation" : "no previous files");
    for (const auto& name : files) fs::remove(name);
    if (previous) {
      ASSERT_EQ(Generate(1), 0);
    }
    const std::vector<std::string> before = Contents(files);

    // By the middle of the ".mod" save the marker text is in its temporary file.
    ASSERT_TRUE(KillInTheMiddleOfASave([this] { Generate(12); }));

    EXPECT_EQ(Contents(files), before);
    if (previous) {
      zrapiCapture loaded;
      std::string error;
      ASSERT_EQ(emu::LoadCaptureFile("out.mod", loaded, error), 0) << error;
      EXPECT_EQ(loaded.numSamples, kBurstSamples);
    } else {
      EXPECT_FALSE(fs::exists("out.mod"));
      EXPECT_FALSE(fs::exists("out.txt"));
    }
  }
#endif
}

// Each writer of the library under a file-size limit that its file
// exceeds: the call reports the failure, and the files of that name keep
// what an earlier call left in them.
TEST_F(InterruptedWaveformFilesTest, FileSizeLimitIsReportedAndKeepsThePreviousFiles) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork() and setrlimit(): the same code path is covered on Linux";
#else
  const std::string oldMarker = "L2_TX_MARKER_CLR_I14\n";
  const struct {
    const char* label;
    std::vector<std::string> files;
    std::uint64_t limitBytes;
    std::function<void()> before;
    std::function<int()> call;
    int code;  // 0: any code but 0
    const char* lastError;
  } cases[] = {
      {"generator: the .mod file exceeds the limit",
       {"out.mod", "out.txt"},
       1 << 20,
       [&] { ASSERT_EQ(Generate(1), 0); },
       [&] { return Generate(8); },
       0,
       nullptr},
      {"finalize: the .mod file exceeds the limit",
       {"multiSegmentWaveform.mod"},
       1 << 20,
       [&] {
         int index = 0;
         ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
         ASSERT_EQ(ZR6050EXT_AddWaveform(burst.c_str(), &index), 0);
         ASSERT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 0) << LastErr();
         ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
         for (int k = 0; k < 8; ++k) ASSERT_EQ(ZR6050EXT_AddWaveform(burst.c_str(), &index), 0);
       },
       [] { return ZR6050EXT_FinalizeMultiSegmentWaveform(); },
       14,
       "Error: Fail to generate multi segment waveform file and marker file\n"},
      {"dirty packet: the marker file exceeds the limit",
       {"BT_LE_DirtyPacket.txt"},
       512,
       [&] {
         std::FILE* f = std::fopen("BT_LE_DirtyPacket.txt", "w");
         ASSERT_NE(f, nullptr);
         std::fputs(oldMarker.c_str(), f);
         std::fclose(f);
       },
       [] { return ZR6050EXT_VsgPlayBluetoothDirtyPacket(2402.0, -40.0, 2, nullptr); },
       14,
       "Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() Fails to create multi segment information file\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.before();
    const std::vector<std::string> before = Contents(c.files);
    for (const auto& content : before) ASSERT_FALSE(content.empty());

    std::string reported;
    ASSERT_TRUE(RunWithFileSizeLimit(c.limitBytes,
                                     [&] {
                                       const int code = c.call();
                                       return std::to_string(code) + "\n" + ZR6050EXT_GetLastErr();
                                     },
                                     reported));
    const std::size_t line = reported.find('\n');
    ASSERT_NE(line, std::string::npos) << reported;
    const int code = std::stoi(reported.substr(0, line));
    if (c.code == 0) {
      EXPECT_NE(code, 0);
    } else {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(reported.substr(line + 1), c.lastError);
    }
    EXPECT_EQ(Contents(c.files), before);
    for (const auto& entry : fs::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos)
          << "a temporary file was left behind: " << entry.path();
    }
  }
#endif
}

}  // namespace
