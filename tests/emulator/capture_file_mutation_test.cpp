// Damaged copies of a saved capture file loaded through LoadSignalFile:
// cut at every length, bytes flipped at seeded random places, header
// checksum and size fields rewritten, the metadata overwritten byte by byte.
// Whatever the damage, the load either succeeds with a plausible record or
// is refused as truncated (6) or malformed (7) with a reason naming the file,
// leaving the previous record in place; the sanitize build checks that no
// damage makes the reader touch memory outside its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "control/zremu_control.h"
#include "files/capture_file.h"
#include "files/tar_archive.h"
#include "support/test_data.h"
#include "zrapi.h"

namespace {

constexpr int kSamples = 100;

// Field offsets in a tar member header.
// Offsets into the file held in memory: a tar block is 512 bytes on every target.
constexpr std::size_t kBlock = emu::kTarBlock;
constexpr std::size_t kSizeField = 124, kSizeWidth = 12, kChecksumField = 148, kChecksumWidth = 8;

class CaptureFileMutationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string originalName = "original.sig";
    mutant_ = "mutant.sig";
    ZREMU_Reset();
    hndl_ = ZREMU_CreateHandle();
    zrapiCapture saved;
    std::vector<double> re(kSamples), im(kSamples);
    for (int n = 0; n < kSamples; ++n) {
      re[static_cast<std::size_t>(n)] = 0.01 * n - 0.3;
      im[static_cast<std::size_t>(n)] = 0.5 - 0.02 * n;
    }
    saved.AssignSamples(re.data(), im.data(), kSamples);
    saved.sampleRate = 80e6;
    saved.freqCenterHz = 2437e6;
    ASSERT_EQ(saved.Save(originalName.c_str()), 0);
    original_ = ReadTextFile(originalName);
    ASSERT_EQ(hndl_->LoadSignalFile(originalName.c_str()), 0) << hndl_->errorText;
    current_ = hndl_->capturedData;
    // Member headers: the folder, the metadata, the samples.
    headers_ = {0, kBlock, 2 * kBlock + Padded(MemberSize(kBlock))};
    metaOffset_ = 2 * kBlock;
    metaSize_ = MemberSize(kBlock);
  }

  void TearDown() override { ZREMU_DestroyHandle(hndl_); }

  static std::size_t Padded(std::size_t size) { return (size + kBlock - 1) / kBlock * kBlock; }

  std::size_t MemberSize(std::size_t header) const {
    return static_cast<std::size_t>(std::stoull(original_.substr(header + kSizeField, kSizeWidth - 1), nullptr, 8));
  }

  // Writes the mutant over the previous one in place. Truncating a file to
  // zero and refilling it makes some file systems commit and discard blocks
  // on every round (milliseconds each); overwriting and trimming does not.
  void Overwrite(const std::string& bytes) const {
    std::FILE* file = std::fopen(mutant_.c_str(), "r+b");
    if (file == nullptr) file = std::fopen(mutant_.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ASSERT_EQ(std::fclose(file), 0);
    ASSERT_TRUE(written);
    std::filesystem::resize_file(mutant_, bytes.size());
  }

  // Loads `bytes` as a capture file and checks the outcome is one a caller
  // can rely on. Returns the code.
  int Load(const std::string& bytes) {
    Overwrite(bytes);
    const int rc = hndl_->LoadSignalFile(mutant_.c_str());
    if (rc == 0) {
      const zrapiCapture* loaded = hndl_->capturedData;
      EXPECT_NE(loaded, nullptr);
      if (loaded == nullptr) return rc;
      EXPECT_GE(loaded->numSamples, 0);
      EXPECT_LE(16u * static_cast<std::size_t>(loaded->numSamples), bytes.size());
      if (loaded->numSamples > 0) {
        EXPECT_NE(loaded->realSamples, nullptr);
      }
      EXPECT_GT(loaded->sampleRate, 0.0);
      current_ = loaded;
    } else {
      EXPECT_TRUE(rc == emu::kCaptureFileTruncated || rc == emu::kCaptureFileMalformed) << rc << ": " << hndl_->errorText;
      EXPECT_NE(std::string(hndl_->errorText).find(mutant_), std::string::npos) << hndl_->errorText;
      EXPECT_EQ(hndl_->capturedData, current_) << "a refused load keeps the previous record";
    }
    return rc;
  }

  // The file with one header field replaced and, when asked, the header's
  // checksum made to match again.
  std::string WithField(std::size_t header, std::size_t field, const std::string& value, bool fixChecksum) const {
    std::string bytes = original_;
    bytes.replace(header + field, value.size(), value);
    if (fixChecksum) {
      unsigned sum = 0;
      for (std::size_t i = 0; i < kBlock; ++i) {
        const bool inChecksum = i >= kChecksumField && i < kChecksumField + kChecksumWidth;
        sum += inChecksum ? ' ' : static_cast<unsigned char>(bytes[header + i]);
      }
      char text[kChecksumWidth];
      std::snprintf(text, sizeof text, "%06o", sum);
      bytes.replace(header + kChecksumField, 7, std::string(text, 6) + '\0');
    }
    return bytes;
  }

  static std::string Octal(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%011llo", static_cast<unsigned long long>(value));
    return std::string(text).substr(0, kSizeWidth - 1);
  }

  zrapiHndl* hndl_ = nullptr;
  const zrapiCapture* current_ = nullptr;
  std::string mutant_;
  std::string original_;
  std::vector<std::size_t> headers_;
  std::size_t metaOffset_ = 0;
  std::size_t metaSize_ = 0;
};

// An archive needs at least one of its two closing zero blocks; anything cut
// shorter is truncated, never malformed and never loaded.
TEST_F(CaptureFileMutationTest, CutAtEveryLength) {
  const std::size_t firstEndBlock = original_.size() - 2 * kBlock;
  for (std::size_t length = 0; length < original_.size(); ++length) {
    const int expected = length < firstEndBlock + kBlock ? emu::kCaptureFileTruncated : 0;
    ASSERT_EQ(Load(original_.substr(0, length)), expected) << "cut at " << length << ": " << hndl_->errorText;
  }
}

TEST_F(CaptureFileMutationTest, BytesFlippedAtRandomPlaces) {
  std::mt19937 random(20261213);
  for (int trial = 0; trial < 3000; ++trial) {
    std::string bytes = original_;
    const int flips = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < flips; ++k) {
      bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
    }
    Load(bytes);
    if (HasFailure()) FAIL() << "trial " << trial;
  }
}

TEST_F(CaptureFileMutationTest, HeaderFieldsRewritten) {
  const std::size_t meta = headers_[1];
  const std::size_t data = headers_[2];
  const std::size_t dataSize = 16 * kSamples;
  const struct {
    const char* what;
    std::size_t header;
    std::size_t field;
    std::string value;
    bool fixChecksum;
    int code;
    const char* reason;
  } cases[] = {
      {"checksum off by one", meta, kChecksumField, "000001", false, emu::kCaptureFileMalformed, "checksum"},
      {"checksum not octal", data, kChecksumField, "0009", false, emu::kCaptureFileMalformed, "checksum"},
      {"checksum blank", headers_[0], kChecksumField, std::string(8, ' '), false, emu::kCaptureFileMalformed,
       "checksum"},
      {"size not octal", data, kSizeField, "0000000008 ", true, emu::kCaptureFileMalformed, "unreadable size"},
      {"size blank", meta, kSizeField, std::string(12, ' '), true, emu::kCaptureFileMalformed, "unreadable size"},
      {"size with a sign", meta, kSizeField, "-0000001000", true, emu::kCaptureFileMalformed, "unreadable size"},
      {"data larger than the file", data, kSizeField, Octal(dataSize + 4096), true, emu::kCaptureFileTruncated,
       "runs past the end"},
      {"largest size the field holds", data, kSizeField, "77777777777", true, emu::kCaptureFileTruncated,
       "runs past the end"},
      {"binary size past the end", data, kSizeField, std::string("\x80\0\0\0\0\0\0\0\0\x10\0\0", 12), true,
       emu::kCaptureFileTruncated, "runs past the end"},
      {"negative binary size", data, kSizeField, std::string(12, '\xFF'), true, emu::kCaptureFileMalformed,
       "unreadable size"},
      {"binary size beyond 64 bits", data, kSizeField, std::string("\x80\x01\0\0\0\0\0\0\0\0\0\0", 12), true,
       emu::kCaptureFileMalformed, "unreadable size"},
      {"data ends inside a sample", data, kSizeField, Octal(dataSize - 8), true, emu::kCaptureFileTruncated,
       "inside a sample"},
      {"one sample less than declared", data, kSizeField, Octal(dataSize - 16), true, emu::kCaptureFileTruncated,
       "declares"},
      {"one sample more than declared", data, kSizeField, Octal(dataSize + 16), true, emu::kCaptureFileMalformed,
       "declares"},
      // With no data the next header is looked for inside the samples.
      {"no data", data, kSizeField, Octal(0), true, emu::kCaptureFileMalformed, "checksum"},
      {"metadata cut short", meta, kSizeField, Octal(metaSize_ - 40), true, emu::kCaptureFileMalformed, "metadata"},
      {"metadata empty", meta, kSizeField, Octal(0), true, emu::kCaptureFileMalformed, "checksum"},
      {"metadata size shifts the next header", meta, kSizeField, Octal(Padded(metaSize_) + 1), true,
       emu::kCaptureFileMalformed, "checksum"},
      {"data member made a folder", data, 156, "5", true, emu::kCaptureFileMalformed, "not a SigMF archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Load(WithField(c.header, c.field, c.value, c.fixChecksum)), c.code) << hndl_->errorText;
    EXPECT_NE(std::string(hndl_->errorText).find(c.reason), std::string::npos) << hndl_->errorText;
  }
  EXPECT_EQ(Load(WithField(data, kSizeField, Octal(dataSize), true)), 0) << "the unchanged size, rewritten";
}

TEST_F(CaptureFileMutationTest, MetadataOverwrittenByteByByte) {
  for (std::size_t at = metaOffset_; at < metaOffset_ + metaSize_; ++at) {
    for (char replacement : {'"', '}', ',', '\\', '\0', '9'}) {
      std::string bytes = original_;
      bytes[at] = replacement;
      Load(bytes);
      if (HasFailure()) FAIL() << "byte " << at - metaOffset_ << " of the metadata set to " << int{replacement};
    }
  }
}

}  // namespace
