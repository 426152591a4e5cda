// The virtual tester's marker-file parser: every marker file the library's
// generator writes for waveforms with enough gaps is accepted with the
// segments it describes; malformed lines and segments outside the waveform
// are refused with the file and line named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "files/marker_file.h"
#include "support/test_data.h"
#include "waveform/dirty_packet_playback.h"
#include "waveform/marker_layout.h"

namespace {

using emu::MarkerFileContents;
using emu::ParseMarkerText;

struct Segment {
  int index;
  long long start;
  long long length;
  bool operator==(const Segment&) const = default;
};

void PrintTo(const Segment& s, std::ostream* os) { *os << "{" << s.index << ", " << s.start << ", " << s.length << "}"; }

std::vector<Segment> SegmentsOf(const MarkerFileContents& contents) {
  std::vector<Segment> segments;
  for (const auto& s : contents.segments) segments.push_back({s.index, s.start, s.length});
  return segments;
}

struct AcceptCase {
  const char* file;  // under tests/data/waveform
  long long waveformSamples;
  std::vector<Segment> segments;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.file; }

class MarkerFileAcceptTest : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(MarkerFileAcceptTest, ReadsTheSegments) {
  const AcceptCase& c = GetParam();
  const std::string text = ReadTestData(std::string("waveform/") + c.file);
  ASSERT_FALSE(text.empty());
  MarkerFileContents contents;
  std::string error;
  ASSERT_EQ(ParseMarkerText(text, c.file, c.waveformSamples, contents, error), 0) << error;
  EXPECT_EQ(SegmentsOf(contents), c.segments);
}

INSTANTIATE_TEST_SUITE_P(
    GeneratorFiles, MarkerFileAcceptTest,
    ::testing::Values(
        // Layout-1 start and length are rounded down to 8 samples.
        AcceptCase{"layout1_first_block.txt", 16000, {{0, 256, 15544}}},
        AcceptCase{"layout1_overlap.txt", 31200, {{0, 256, 15544}, {1, 15456, 14944}}},
        AcceptCase{"layout1_whole_block.txt", 100000, {{0, 0, 100000}}},
        AcceptCase{"layout_other_two_blocks.txt", 32000, {}}));

TEST(MarkerFile, AcceptsEveryLayoutTheGeneratorWritesAtFullRegisterCount) {
  zr6050ext::WaveformRecord record;
  record.sampleCount = 16000;
  record.headGapSamples = 800;
  record.tailGapSamples = 400;
  for (int mode : {0, 1}) {
    const int blocks = mode == 0 ? 32 : 64;
    std::vector<zr6050ext::GenerationEntry> entries(static_cast<std::size_t>(blocks), {"a.mod", &record, 0.0, 0});
    const auto plan = zr6050ext::PlanMultiSegmentWaveform(entries, mode);
    MarkerFileContents contents;
    std::string error;
    ASSERT_EQ(ParseMarkerText(plan.markerText, "generated.txt", plan.totalSamples, contents, error), 0) << error;
    ASSERT_EQ(contents.segments.size(), static_cast<std::size_t>(blocks)) << "layout " << mode;
    // Block k: S = 16000 k + 256, M = 15545, in units of 16 (layout 0) or
    // rounded down to 8 samples (layout 1).
    const long long unit = mode == 0 ? 16 : 8;
    for (int k = 0; k < blocks; ++k) {
      const Segment expected{k, (16000LL * k + 256) / unit * unit, 15545 / unit * unit};
      EXPECT_EQ(SegmentsOf(contents)[static_cast<std::size_t>(k)], expected) << "layout " << mode;
    }
  }
}

TEST(MarkerFile, AcceptsTheDirtyPacketFile) {
  MarkerFileContents contents;
  std::string error;
  ASSERT_EQ(ParseMarkerText(zr6050ext::DirtyPacketMarkerText(), "BT_LE_DirtyPacket.txt", 2048800, contents, error), 0)
      << error;
  ASSERT_EQ(contents.segments.size(), 21u);
  EXPECT_EQ(SegmentsOf(contents)[7], (Segment{7, 700000, 99917}));
  EXPECT_EQ(SegmentsOf(contents)[20], (Segment{20, 2000000, 48800}));
  ASSERT_EQ(contents.markers.size(), 21u);
  EXPECT_EQ(contents.markers[20].position, 2000080);
  EXPECT_EQ(contents.markers[20].length, 48648);
}

TEST(MarkerFile, SkipsCommentsBlankLinesAndCarriageReturns) {
  const std::string text =
      "# made by hand\r\n\r\n   \nL2_TX_MARKER_CLR_Q14\r\nL2_TX_MARKER_SET_Q14=160,4\r\n"
      "  L1_VSG_REG_SET:0=0x11,0x03FA0C25  \r\n#L1_VSG_REG_SET:0=0x12,0xFFFFFFFF\n";
  MarkerFileContents contents;
  std::string error;
  ASSERT_EQ(ParseMarkerText(text, "hand.txt", 70000, contents, error), 0) << error;
  // Register 0x11 is segment 1; 0x03FA and 0x0C25 count 16-sample units.
  EXPECT_EQ(SegmentsOf(contents), (std::vector<Segment>{{1, 3109 * 16, 1018 * 16}}));
  ASSERT_EQ(contents.markers.size(), 1u);
  EXPECT_EQ(contents.markers[0].line, emu::MarkerLine::Q14);
}

TEST(MarkerFile, ClearRemovesOnlyItsOwnMarkerLine) {
  const std::string text =
      "L2_TX_MARKER_SET_I14=1,2\nL2_TX_MARKER_SET_Q15=3,4\nL2_TX_MARKER_CLR_I14\nL2_TX_MARKER_SET_I14=5,6\n";
  MarkerFileContents contents;
  std::string error;
  ASSERT_EQ(ParseMarkerText(text, "m.txt", 100, contents, error), 0) << error;
  ASSERT_EQ(contents.markers.size(), 2u);
  EXPECT_EQ(contents.markers[0].line, emu::MarkerLine::Q15);
  EXPECT_EQ(contents.markers[1].position, 5);
}

struct RefuseCase {
  const char* label;
  std::string text;
  long long waveformSamples;
  const char* errorStart;  // "<file>:<line>: <reason start>"
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.label; }

class MarkerFileRefuseTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(MarkerFileRefuseTest, NamesFileAndLine) {
  const RefuseCase& c = GetParam();
  MarkerFileContents contents;
  contents.segments.push_back({9, 0, 1, 0, 0});
  std::string error;
  EXPECT_NE(ParseMarkerText(c.text, "bad.txt", c.waveformSamples, contents, error), 0);
  EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
  ASSERT_EQ(contents.segments.size(), 1u) << "a refused file leaves the contents as they were";
}

const std::string kReg0 = "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x00000000,0x00000100,0x00000100,0x00000000\n";

INSTANTIATE_TEST_SUITE_P(
    Malformed, MarkerFileRefuseTest,
    ::testing::Values(
        RefuseCase{"unknown command", "L2_TX_MARKER_CLR_I15\n", 1000, "bad.txt:1: unknown command"},
        RefuseCase{"line numbers count comments", "# one\n\nL2_TX_MARKER_CLR_I14\nL3_VSG\n", 1000,
                   "bad.txt:4: unknown command"},
        RefuseCase{"marker without length", "L2_TX_MARKER_SET_I14=12\n", 1000, "bad.txt:1: malformed line"},
        RefuseCase{"marker not a number", "L2_TX_MARKER_SET_Q15=12,4x\n", 1000, "bad.txt:1: malformed line"},
        RefuseCase{"negative marker length", "L2_TX_MARKER_SET_I14=12,-4\n", 1000, "bad.txt:1: malformed line"},
        RefuseCase{"four register words", "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x0,0x100,0x100\n", 1000,
                   "bad.txt:1: malformed line"},
        RefuseCase{"word wider than 32 bits", "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x123456789,0x100,0x100,0x0\n", 1000,
                   "bad.txt:1: malformed line"},
        RefuseCase{"decimal register word", "L1_VSG_REG_PRS_MLT_SET=32256,0x0,0x100,0x100,0x0\n", 1000,
                   "bad.txt:1: malformed line"},
        RefuseCase{"layout-0 value too short", "L1_VSG_REG_SET:0=0x10,0x03CB\n", 100000, "bad.txt:1: malformed line"},
        RefuseCase{"register between segments", "L1_VSG_REG_PRS_MLT_SET=0x7E02,0x0,0x100,0x100,0x0\n", 1000,
                   "bad.txt:1: register 0x7E02 is not a segment register"},
        RefuseCase{"layout-0 register past 0x2F", "L1_VSG_REG_SET:0=0x30,0x00010000\n", 1000,
                   "bad.txt:1: register 0x30 is not a segment register"},
        RefuseCase{"segment past the end", "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x00003E00,0x00000400,0x100,0x0\n", 16000,
                   "bad.txt:1: segment 0 (register 0x7E00) lies outside the waveform"},
        RefuseCase{"negative segment start",
                   ReadTestData("waveform/layout1_negative_start.txt"), 16000,
                   "bad.txt:6: segment 0 (register 0x7E00) lies outside the waveform"},
        // A tail gap under 200 samples lets the last segment run 32 samples
        // past the end of the waveform.
        RefuseCase{"generator file with too short a tail gap", ReadTestData("waveform/layout0_two_blocks.txt"), 66000,
                   "bad.txt:18: segment 1 (register 0x11) lies outside the waveform"},
        RefuseCase{"empty segment", "L1_VSG_REG_PRS_MLT_SET=0x7E00,0x0,0x0,0x100,0x0\n", 1000,
                   "bad.txt:1: segment 0 (register 0x7E00) lies outside the waveform"},
        RefuseCase{"register set twice", kReg0 + "\n" + kReg0, 1000,
                   "bad.txt:3: segment register 0x7E00 set twice (first on line 1)"},
        RefuseCase{"layouts mixed", kReg0 + "L1_VSG_REG_SET:0=0x11,0x00010000\n", 1000,
                   "bad.txt:2: L1_VSG_REG_SET and L1_VSG_REG_PRS_MLT_SET registers mixed"}));

// Generator files cut at every length and with bytes flipped at seeded
// random places: the parser either accepts a file whose segments all lie
// inside the waveform, or refuses it naming a line the file has, leaving
// the caller's contents untouched.
TEST(MarkerFile, DamagedFilesAreAcceptedSoundlyOrRefusedWithTheLine) {
  const struct {
    const char* file;
    std::int64_t waveformSamples;
  } originals[] = {{"layout1_overlap.txt", 31200}, {"layout0_two_blocks.txt", 66032}};
  const auto check = [](const std::string& text, std::int64_t waveformSamples) {
    MarkerFileContents contents;
    contents.segments.push_back({9, 0, 1, 0, 0});
    std::string error;
    if (ParseMarkerText(text, "bad.txt", waveformSamples, contents, error) != 0) {
      const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
      long line = 0;
      EXPECT_EQ(std::sscanf(error.c_str(), "bad.txt:%ld: ", &line), 1) << error;
      EXPECT_TRUE(line >= 1 && line <= lines) << error;
      EXPECT_EQ(contents.segments.size(), 1u) << error;
      return;
    }
    for (const auto& s : contents.segments) {
      EXPECT_TRUE(s.start >= 0 && s.length > 0 && s.start + s.length <= waveformSamples)
          << s.index << ": " << s.start << " + " << s.length;
    }
    for (const auto& m : contents.markers) EXPECT_GE(m.length, 0);
  };
  std::mt19937 random(20261213);
  for (const auto& original : originals) {
    SCOPED_TRACE(original.file);
    const std::string text = ReadTestData(std::string("waveform/") + original.file);
    ASSERT_FALSE(text.empty());
    for (std::size_t length = 0; length <= text.size() && !HasFailure(); ++length) {
      check(text.substr(0, length), original.waveformSamples);
    }
    for (int trial = 0; trial < 1000 && !HasFailure(); ++trial) {
      std::string bytes = text;
      for (int k = 0; k < 2; ++k) bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
      check(bytes, original.waveformSamples);
      if (HasFailure()) ADD_FAILURE() << "damaged file:\n" << bytes;
    }
  }
}

TEST(MarkerFile, MissingFileIsNamed) {
  MarkerFileContents contents;
  std::string error;
  EXPECT_NE(emu::LoadMarkerFile("no_such_marker.txt", 1000, contents, error), 0);
  EXPECT_EQ(error, "no_such_marker.txt: cannot open the marker file");
}

}  // namespace
