// Capture files of the virtual tester (SigMF archives): a round trip, a
// reading by an independent reader (Python's tarfile, json and struct), a
// recording stored beyond 8 GB, and the refusal of files that are missing,
// truncated or malformed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "control/zremu_control.h"
#include "files/capture_file.h"
#include "files/file_position.h"
#include "files/tar_archive.h"
#include "support/test_data.h"
#include "zrapi.h"

namespace {

// A capture whose samples are all different and not round in binary.
void FillCapture(zrapiCapture& capture, int count, bool withImag) {
  std::vector<double> re(static_cast<std::size_t>(count));
  std::vector<double> im(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n) {
    re[static_cast<std::size_t>(n)] = 0.1 * n + 1.0 / 3.0;
    im[static_cast<std::size_t>(n)] = -1e-7 * n * n - 2.0 / 7.0;
  }
  capture.AssignSamples(re.data(), withImag ? im.data() : nullptr, count);
  capture.sampleRate = 80e6;
  capture.freqSide1Hz = 5150e6;
  capture.freqCenterHz = 5190e6;
  capture.freqSide2Hz = 5230e6;
  capture.SetCaptureType(1);
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

int Load(const std::string& path, zrapiCapture& capture, std::string& error) {
  return emu::LoadCaptureFile(path.c_str(), capture, error);
}

TEST(CaptureFileTest, SavedCaptureLoadsBackExactly) {
  for (bool withImag : {true, false}) {
    SCOPED_TRACE(withImag);
    zrapiCapture saved;
    FillCapture(saved, 20000, withImag);
    ASSERT_EQ(saved.Save("round_trip.sig"), 0);
    zrapiCapture loaded;
    std::string error;
    ASSERT_EQ(Load("round_trip.sig", loaded, error), 0) << error;
    ASSERT_EQ(loaded.numSamples, saved.numSamples);
    EXPECT_EQ(loaded.imagSamples != nullptr, withImag);
    for (int n = 0; n < saved.numSamples; ++n) {
      ASSERT_EQ(loaded.realSamples[n], saved.realSamples[n]) << n;
      if (withImag) {
        ASSERT_EQ(loaded.imagSamples[n], saved.imagSamples[n]) << n;
      }
    }
    EXPECT_EQ(loaded.sampleRate, 80e6);
    EXPECT_EQ(loaded.freqSide1Hz, 5150e6);
    EXPECT_EQ(loaded.freqCenterHz, 5190e6);
    EXPECT_EQ(loaded.freqSide2Hz, 5230e6);
    EXPECT_EQ(loaded.GetCaptureType(), 1);
  }
}

// Reads the archive as a user's own tool would and prints what it found.
constexpr const char* kReader = R"(import json, struct, sys, tarfile
with tarfile.open(sys.argv[1]) as archive:
    names = archive.getnames()
    meta_name = [n for n in names if n.endswith('.sigmf-meta')][0]
    data_name = [n for n in names if n.endswith('.sigmf-data')][0]
    meta = json.load(archive.extractfile(meta_name))
    data = archive.extractfile(data_name).read()
g = meta['global']
assert g['core:datatype'] == 'cf64_le'
count = len(data) // 16
values = struct.unpack('<%dd' % (2 * count), data)
print(meta_name, data_name)
print(repr(float(g['core:sample_rate'])), repr(float(meta['captures'][0]['core:frequency'])))
print(repr(float(g['zr6050:freq_side1_hz'])), repr(float(g['zr6050:freq_side2_hz'])), g['zr6050:capture_type'])
print(count)
for k in (0, 1, count - 1):
    print(repr(values[2 * k]), repr(values[2 * k + 1]))
)";

TEST(CaptureFileTest, IndependentReaderFindsSamplesAndMetadata) {
  if (std::system("/usr/bin/python3 -c \"import tarfile\" > python_probe.txt 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 is not available to run the independent reader";
  }
  zrapiCapture saved;
  FillCapture(saved, 1001, true);
  ASSERT_EQ(saved.Save("cap_7.sig"), 0);
  WriteAll("read_sigmf.py", kReader);
  ASSERT_EQ(std::system("/usr/bin/python3 read_sigmf.py cap_7.sig > read_sigmf.txt"), 0) << ReadTextFile("read_sigmf.txt");

  std::istringstream out(ReadTextFile("read_sigmf.txt"));
  std::string metaName, dataName;
  double rate, centre, side1, side2;
  int type, count;
  out >> metaName >> dataName >> rate >> centre >> side1 >> side2 >> type >> count;
  EXPECT_EQ(metaName, "cap_7/cap_7.sigmf-meta");
  EXPECT_EQ(dataName, "cap_7/cap_7.sigmf-data");
  EXPECT_EQ(rate, 80e6);
  EXPECT_EQ(centre, 5190e6);
  EXPECT_EQ(side1, 5150e6);
  EXPECT_EQ(side2, 5230e6);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(count, 1001);
  for (int k : {0, 1, 1000}) {
    double re, im;
    out >> re >> im;
    EXPECT_EQ(re, saved.realSamples[k]) << k;
    EXPECT_EQ(im, saved.imagSamples[k]) << k;
  }
}

// An archive of the given members (name, content) in order.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::FILE* file = std::fopen("member.tmp", "wb");
  for (const auto& [name, content] : members) {
    emu::WriteTarHeader(file, name, content.size(), '0');
    std::fwrite(content.data(), 1, content.size(), file);
    emu::WriteTarPadding(file, content.size());
  }
  emu::WriteTarEnd(file);
  std::fclose(file);
  return ReadTextFile("member.tmp");
}

std::string Meta(const std::string& datatype, int declared, const std::string& moreGlobal = "") {
  return "{\"global\": {\"core:datatype\": \"" + datatype +
         "\", \"core:sample_rate\": 8e7, \"zr6050:num_samples\": " + std::to_string(declared) + moreGlobal + "}}";
}

TEST(CaptureFileTest, BadFilesAreRefusedWithCodeAndReason) {
  zrapiCapture saved;
  FillCapture(saved, 1000, true);
  ASSERT_EQ(saved.Save("good.sig"), 0);
  const std::string good = ReadTextFile("good.sig");
  const std::string samples(32, '\0');  // two cf64 samples
  const struct {
    const char* what;
    std::string bytes;
    int code;
    const char* reason;
  } cases[] = {
      {"cut inside the first header", good.substr(0, 300), emu::kCaptureFileTruncated, "truncated"},
      {"cut inside the samples", good.substr(0, 4096), emu::kCaptureFileTruncated, "truncated"},
      {"end blocks missing", good.substr(0, good.size() - 1024), emu::kCaptureFileTruncated, "truncated"},
      {"fewer samples than declared", Archive({{"a.sigmf-meta", Meta("cf64_le", 3)}, {"a.sigmf-data", samples}}),
       emu::kCaptureFileTruncated, "declares"},
      {"sample cut in half", Archive({{"a.sigmf-meta", Meta("cf64_le", 2)}, {"a.sigmf-data", samples + "1234"}}),
       emu::kCaptureFileTruncated, "inside a sample"},
      {"not an archive", std::string(2048, 'x'), emu::kCaptureFileMalformed, "checksum"},
      {"no SigMF members", Archive({{"notes.txt", "hello"}}), emu::kCaptureFileMalformed, "not a SigMF archive"},
      {"metadata not JSON", Archive({{"a.sigmf-meta", "{\"global\": "}, {"a.sigmf-data", samples}}),
       emu::kCaptureFileMalformed, "metadata"},
      {"unknown sample type", Archive({{"a.sigmf-meta", Meta("ri16_le", 2)}, {"a.sigmf-data", samples}}),
       emu::kCaptureFileMalformed, "ri16_le"},
      {"number beyond the double range",
       Archive({{"a.sigmf-meta", Meta("cf64_le", 2, ", \"zr6050:freq_side1_hz\": 1e999")}, {"a.sigmf-data", samples}}),
       emu::kCaptureFileMalformed, "number out of range"},
      {"capture type out of range",
       Archive({{"a.sigmf-meta", Meta("cf64_le", 2, ", \"zr6050:capture_type\": 1e300")}, {"a.sigmf-data", samples}}),
       emu::kCaptureFileMalformed, "capture_type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll("bad.sig", c.bytes);
    zrapiCapture loaded;
    std::string error;
    EXPECT_EQ(Load("bad.sig", loaded, error), c.code) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(loaded.numSamples, 0);
  }
  WriteAll("two.sig", Archive({{"a.sigmf-meta", Meta("cf64_le", 2)}, {"a.sigmf-data", samples}}));
  zrapiCapture loaded;
  std::string error;
  EXPECT_EQ(Load("two.sig", loaded, error), 0) << error << " (the well-formed counterpart)";
  EXPECT_EQ(loaded.numSamples, 2);
}

// JSON has no infinity or NaN: such a frequency is stored as null so the
// file stays readable everywhere, and loads as not given (0).
TEST(CaptureFileTest, NonFiniteFrequenciesAreStoredAsNull) {
  zrapiCapture saved;
  FillCapture(saved, 10, true);
  saved.freqSide1Hz = std::numeric_limits<double>::quiet_NaN();
  saved.freqSide2Hz = -std::numeric_limits<double>::infinity();
  ASSERT_EQ(saved.Save("non_finite.sig"), 0);
  EXPECT_NE(ReadTextFile("non_finite.sig").find("\"zr6050:freq_side1_hz\": null,"), std::string::npos);
  zrapiCapture loaded;
  std::string error;
  ASSERT_EQ(Load("non_finite.sig", loaded, error), 0) << error;
  EXPECT_EQ(loaded.freqSide1Hz, 0.0);
  EXPECT_EQ(loaded.freqSide2Hz, 0.0);
  EXPECT_EQ(loaded.freqCenterHz, 5190e6);
  EXPECT_EQ(loaded.numSamples, 10);
}

// A recording stored behind a 9 GB member. The big member is never
// written, only skipped over, so the file system keeps it as a hole and the
// test costs no disk space. Reaching the recording needs 64-bit positions:
// with a 32-bit long (Windows) a seek past 2 GB fails, and 32-bit arithmetic
// anywhere would land on the wrong bytes. From 8 GB a member's size no longer
// fits the header's eleven octal digits and is stored in binary: 0x80, then
// eleven bytes big-endian.
TEST(CaptureFileTest, ReadsARecordingStoredBeyondEightGigabytes) {
  constexpr std::uint64_t kHole = 9ull << 30;  // whole 512-byte blocks
  // A file system without holes would write the gap out in full: never let
  // the test fill a nearly full disk.
  std::error_code spaceError;
  const auto space = std::filesystem::space(".", spaceError);
  if (spaceError || space.available < 2 * kHole) {
    GTEST_SKIP() << "less than " << (2 * kHole >> 30) << " GB free for a file with a 9 GB hole";
  }
  zrapiCapture saved;
  FillCapture(saved, 300, true);
  ASSERT_EQ(saved.Save("behind_hole_part.sig"), 0);
  const std::string recording = ReadTextFile("behind_hole_part.sig");
  std::remove("behind_hole_part.sig");
  std::FILE* file = std::fopen("behind_hole.sig", "wb");
  ASSERT_NE(file, nullptr);
  const bool written = emu::WriteTarHeader(file, "hole.bin", kHole, '0') &&
                       emu::SeekFile(file, emu::kTarBlock + kHole) &&
                       std::fwrite(recording.data(), 1, recording.size(), file) == recording.size();
  ASSERT_EQ(std::fclose(file), 0);
  ASSERT_TRUE(written);

  std::string sizeField(12, '\0');
  if (std::FILE* f = std::fopen("behind_hole.sig", "rb")) {
    std::fseek(f, 124, SEEK_SET);
    EXPECT_EQ(std::fread(sizeField.data(), 1, sizeField.size(), f), sizeField.size());
    std::fclose(f);
  }
  EXPECT_EQ(sizeField, std::string("\x80\0\0\0\0\0\0\x02\x40\0\0\0", 12));

  zrapiCapture loaded;
  std::string error;
  const int rc = Load("behind_hole.sig", loaded, error);
  std::remove("behind_hole.sig");
  ASSERT_EQ(rc, 0) << error;
  ASSERT_EQ(loaded.numSamples, 300);
  for (int n = 0; n < 300; ++n) {
    ASSERT_EQ(loaded.realSamples[n], saved.realSamples[n]) << n;
    ASSERT_EQ(loaded.imagSamples[n], saved.imagSamples[n]) << n;
  }
  EXPECT_EQ(loaded.freqCenterHz, 5190e6);
}

TEST(CaptureFileTest, HandleReportsFileProblemsInItsErrorText) {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  // A folder opens as a file on some systems and only fails when read: it
  // is unreadable, not a truncated capture.
  for (const char* name : {"no_such_file.sig", "."}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(hndl->LoadSignalFile(name), emu::kCaptureFileCannotOpen);
    EXPECT_NE(std::string(hndl->errorText).find(std::string("'") + name + "'"), std::string::npos) << hndl->errorText;
    EXPECT_EQ(hndl->capturedData, nullptr) << "a failed load leaves the record as it was";
  }
  zrapiCapture capture;
  FillCapture(capture, 10, true);
  EXPECT_EQ(capture.Save("no_such_folder/cap.sig"), emu::kCaptureFileCannotOpen);
  ZREMU_DestroyHandle(hndl);
}

}  // namespace
