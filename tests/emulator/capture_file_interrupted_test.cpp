// A capture save that is interrupted (the process killed in the middle, or
// the disk refusing more bytes) never leaves a partial file under the
// capture's name: the next run finds the previous file, or none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/capture_file.h"
#include "support/interrupted_save.h"
#include "support/test_data.h"
#include "zrapi.h"

namespace {

constexpr int kSamples = 200000;  // 3.2 MB: many blocks, so the save has a middle

void Fill(zrapiCapture& capture, int count, double scale) {
  std::vector<double> re(static_cast<std::size_t>(count));
  std::vector<double> im(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    re[static_cast<std::size_t>(n)] = scale * n;
    im[static_cast<std::size_t>(n)] = -scale * n;
  }
  capture.AssignSamples(re.data(), im.data(), count);
  capture.sampleRate = 80e6;
}

// Everything in the working folder other than `keep`: leftovers of a save.
std::vector<std::string> OtherFiles(const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name != keep) names.push_back(name);
  }
  return names;
}

TEST(CaptureFileInterruptedTest, KilledMidSaveLeavesThePreviousFileOrNone) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork(): the same code path is covered on Linux";
#else
  for (const bool previous : {true, false}) {
    SCOPED_TRACE(previous ? "over a previous capture" : "no previous capture");
    std::filesystem::remove("cap.sig");
    std::string before;
    if (previous) {
      zrapiCapture old;
      Fill(old, 1000, 0.5);
      std::string error;
      ASSERT_EQ(emu::SaveCaptureFile(old, "cap.sig", error), 0) << error;
      before = ReadTextFile("cap.sig");
    }
    ASSERT_TRUE(KillInTheMiddleOfASave([] {
      zrapiCapture big;
      Fill(big, kSamples, 1e-3);
      std::string error;
      emu::SaveCaptureFile(big, "cap.sig", error);
    })) << "the child was not stopped in the middle of its save";

    if (previous) {
      EXPECT_EQ(ReadTextFile("cap.sig"), before) << "the previous capture changed";
      zrapiCapture loaded;
      std::string error;
      ASSERT_EQ(emu::LoadCaptureFile("cap.sig", loaded, error), 0) << error;
      EXPECT_EQ(loaded.numSamples, 1000);
    } else {
      EXPECT_FALSE(std::filesystem::exists("cap.sig")) << "a partial capture appeared under the final name";
    }
  }
#endif
}

// A disk that takes no more bytes (here the file-size limit, which fails
// the write as a full disk does): the save reports it, the previous file
// stays whole, and no temporary file is left behind.
TEST(CaptureFileInterruptedTest, FailedWriteIsReportedAndKeepsThePreviousFile) {
#if defined(_WIN32)
  GTEST_SKIP() << "needs fork() and setrlimit(): the same code path is covered on Linux";
#else
  zrapiCapture old;
  Fill(old, 1000, 0.5);
  std::string error;
  ASSERT_EQ(emu::SaveCaptureFile(old, "cap.sig", error), 0) << error;
  const std::string before = ReadTextFile("cap.sig");
  std::string reported;
  ASSERT_TRUE(RunWithFileSizeLimit(
      256 * 1024,
      [] {
        zrapiCapture big;
        Fill(big, kSamples, 1e-3);
        std::string childError;
        const int rc = emu::SaveCaptureFile(big, "cap.sig", childError);
        return std::to_string(rc) + "\n" + childError;
      },
      reported));
  EXPECT_EQ(reported.substr(0, reported.find('\n')), std::to_string(emu::kCaptureFileCannotOpen));
  EXPECT_NE(reported.find("'cap.sig': cannot be written completely"), std::string::npos) << reported;
  EXPECT_EQ(ReadTextFile("cap.sig"), before) << "the previous capture changed";
  EXPECT_EQ(OtherFiles("cap.sig"), std::vector<std::string>()) << "a temporary file was left behind";
#endif
}

// A successful save replaces the previous file and leaves nothing else.
TEST(CaptureFileInterruptedTest, SaveReplacesThePreviousFileWhole) {
  zrapiCapture first;
  Fill(first, 1000, 0.5);
  zrapiCapture second;
  Fill(second, 3000, 0.25);
  std::string error;
  ASSERT_EQ(emu::SaveCaptureFile(first, "cap.sig", error), 0) << error;
  ASSERT_EQ(emu::SaveCaptureFile(second, "cap.sig", error), 0) << error;
  zrapiCapture loaded;
  ASSERT_EQ(emu::LoadCaptureFile("cap.sig", loaded, error), 0) << error;
  ASSERT_EQ(loaded.numSamples, 3000);
  EXPECT_EQ(loaded.realSamples[2999], 0.25 * 2999);
  EXPECT_EQ(OtherFiles("cap.sig"), std::vector<std::string>());
}

}  // namespace
