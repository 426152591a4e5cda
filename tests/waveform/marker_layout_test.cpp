// Block arithmetic and marker-file text of the multi-segment waveform
// generator, against marker files worked out by hand (tests/data/waveform).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_data.h"
#include "waveform/marker_layout.h"

namespace {

using zr6050ext::GenerationEntry;
using zr6050ext::GenerationPlan;
using zr6050ext::PlanMultiSegmentWaveform;
using zr6050ext::WaveformRecord;

WaveformRecord Shape(int n, int h, int t, double peakToAverageDb) {
  WaveformRecord r;
  r.sampleCount = n;
  r.headGapSamples = h;
  r.tailGapSamples = t;
  r.burstPeakToAverageDb = peakToAverageDb;
  return r;
}

// Records by name; an entry naming none of them stands for a name the store
// does not hold.
const std::map<std::string, WaveformRecord>& Records() {
  static const std::map<std::string, WaveformRecord> records = {
      {"a.mod", Shape(16000, 800, 400, 3.25)},         {"b.mod", Shape(16000, 800, 1000, 1.50)},
      {"b800.mod", Shape(16000, 800, 800, 1.50)},      {"whole.mod", Shape(50000, 0, 0, 0.0)},
      {"short_gaps.mod", Shape(16000, 300, 150, 3.25)}, {"short_head.mod", Shape(16000, 300, 400, 1.50)},
      {"long.mod", Shape(100000, 0, 0, 0.0)}};
  return records;
}

std::vector<GenerationEntry> Entries(const std::vector<std::string>& names, const std::vector<double>& adjustDb,
                                     const std::vector<int>& overlapUs) {
  std::vector<GenerationEntry> entries;
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto it = Records().find(names[i]);
    entries.push_back({names[i].c_str(), it != Records().end() ? &it->second : nullptr,
                       i < adjustDb.size() ? adjustDb[i] : 0.0, i < overlapUs.size() ? overlapUs[i] : 0});
  }
  return entries;
}

struct LayoutCase {
  const char* label;
  std::vector<std::string> names;
  std::vector<double> adjustDb;
  std::vector<int> overlapUs;
  int markerMode;
  const char* expectedFile;  // under tests/data/waveform; null: text not compared
  long long totalSamples;
  int totalLengthUs;
  int remainingUs;
  std::vector<int> pieceSamples;
  std::vector<std::string> warnings;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.label; }

class MarkerLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(MarkerLayoutTest, MatchesTheHandWorkedFile) {
  const LayoutCase& c = GetParam();
  const std::vector<std::string> names = c.names;  // entries point into these
  const GenerationPlan plan = PlanMultiSegmentWaveform(Entries(names, c.adjustDb, c.overlapUs), c.markerMode);

  if (c.expectedFile != nullptr) {
    const std::string expected = ReadTestData(std::string("waveform/") + c.expectedFile);
    ASSERT_FALSE(expected.empty()) << c.expectedFile;
    EXPECT_EQ(SplitLines(plan.markerText), SplitLines(expected));
    EXPECT_EQ(plan.markerText, expected);
  }
  EXPECT_EQ(plan.totalSamples, c.totalSamples);
  EXPECT_EQ(plan.totalLengthUs, c.totalLengthUs);
  EXPECT_EQ(plan.remainingUs, c.remainingUs);
  std::vector<int> pieces;
  for (const auto& p : plan.pieces) pieces.push_back(p.sampleCount);
  EXPECT_EQ(pieces, c.pieceSamples);
  EXPECT_EQ(plan.warnings, c.warnings);
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, MarkerLayoutTest,
    ::testing::Values(
        // n 16000, h 800, t 400 at T 0: A 336, L 15385, S 256, M 15545.
        LayoutCase{"layout 1 first burst block", {"a.mod"}, {0.0}, {0}, 1, "layout1_first_block.txt", 16000, 200,
                   419230, {16000}, {}},
        // The second block moves back 800 samples to T 15200; its last 800
        // samples are cut: 31200 samples, 390 us, (2^25 - 31200) / 80 left.
        LayoutCase{"layout 1 overlap of 10 us", {"a.mod", "b.mod"}, {0.0, 0.0}, {0, 10}, 1, "layout1_overlap.txt",
                   31200, 390, 419040, {16000, 15200}, {}},
        // The same overlap in layout 0: I14, Q15 and the segment start move
        // back 800 samples, the Q14 marker stays where T 16000 put it.
        LayoutCase{"layout 0 overlap keeps Q14", {"a.mod", "b.mod"}, {0.0, 0.0}, {0, 10}, 0, "layout0_overlap.txt",
                   31200, 390, 12717, {16000, 15200}, {}},
        // t - 80 d = 0 is not above 0: nothing moves.
        LayoutCase{"overlap not covered by the tail gap", {"a.mod", "b800.mod"}, {0.0, 0.0}, {0, 10}, 1, nullptr,
                   32000, 400, 419030, {16000, 16000}, {}},
        LayoutCase{"overlap of the first entry ignored", {"b.mod"}, {0.0}, {10}, 1, nullptr, 16000, 200, 419230,
                   {16000}, {}},
        // 100000 samples is a whole block: I14 at 80 for 99840, register 0x186A0.
        LayoutCase{"layout 1 whole block", {"long.mod"}, {0.0}, {0}, 1, "layout1_whole_block.txt", 100000, 1250,
                   418180, {100000}, {}},
        // h 300 < 544: S = -244, printed (S / 8) * 8 = -240 as 0xFFFFFF10.
        LayoutCase{"layout 1 negative segment start", {"short_head.mod"}, {0.10}, {0}, 1,
                   "layout1_negative_start.txt", 16000, 200, 419230, {16000},
                   {"Not enough head gap in short_head.mod\n"}},
        // Layout 0: three clear lines, Q14/Q15 markers, start and length in
        // units of 16 samples; the second block has both gaps too short.
        LayoutCase{"layout 0 whole and burst block", {"whole.mod", "short_gaps.mod"}, {0.0, -3.0}, {0, 0}, 0,
                   "layout0_two_blocks.txt", 66000, 825, 12282, {50000, 16000},
                   {"Not enough head gap in short_gaps.mod\n", "Not enough tail gap in short_gaps.mod\n"}},
        // Any other mode: every block opens with CLR_I14, no register line,
        // capacity 2^16 samples.
        LayoutCase{"layout other", {"a.mod", "a.mod"}, {0.0, 0.0}, {0, 0}, 7, "layout_other_two_blocks.txt", 32000,
                   400, 419, {16000, 16000}, {}}));

TEST(MarkerLayout, UnknownNamesKeepTheirPositionButTakeNoRegister) {
  const std::vector<std::string> names = {"a.mod", "missing.mod", "b.mod"};
  const GenerationPlan plan = PlanMultiSegmentWaveform(Entries(names, {0.0, 6.0, -0.11}, {0, 0, 10}), 1);

  ASSERT_EQ(plan.pieces.size(), 2u);
  EXPECT_EQ(plan.pieces[1].record, &Records().at("b.mod"));
  // b.mod takes the adjustment and overlap of its own position (2).
  EXPECT_DOUBLE_EQ(plan.pieces[1].amplitude, std::pow(10.0, -0.11 / 20.0));
  EXPECT_EQ(plan.pieces[1].sampleCount, 15200);
  EXPECT_NE(plan.markerText.find("#P_ADJUSTMENT=-0.11\nL2_TX_MARKER_SET_I14=15536,14785\n"
                                 "L1_VSG_REG_PRS_MLT_SET=0x7E04,"),
            std::string::npos);
  EXPECT_EQ(plan.markerText.find("missing.mod"), std::string::npos);
}

struct RegisterLimitCase {
  int markerMode;
  int names;
  std::size_t blocks;
  const char* lastRegisterLine;
  const char* leadingClearLines;
};

void PrintTo(const RegisterLimitCase& c, std::ostream* os) { *os << "layout " << c.markerMode << ", " << c.names << " names"; }

class RegisterLimitTest : public ::testing::TestWithParam<RegisterLimitCase> {};

TEST_P(RegisterLimitTest, StopsAtTheLastRegister) {
  const RegisterLimitCase& c = GetParam();
  std::vector<std::string> names;
  for (int k = 0; k < c.names; ++k) names.push_back("a.mod");
  const GenerationPlan plan = PlanMultiSegmentWaveform(Entries(names, {}, {}), c.markerMode);

  EXPECT_EQ(plan.pieces.size(), c.blocks);
  EXPECT_EQ(plan.totalSamples, static_cast<long long>(c.blocks) * 16000);
  EXPECT_EQ(plan.markerText.rfind(c.leadingClearLines, 0), 0u);
  const std::string text = plan.markerText;
  EXPECT_EQ(text.find("L2_TX_MARKER_CLR", std::string(c.leadingClearLines).size()), std::string::npos);
  const std::vector<std::string> lines = SplitLines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2].rfind(c.lastRegisterLine, 0), 0u) << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, RegisterLimitTest,
    ::testing::Values(
        // Block 31 at T 496000: S / 16 = 31016 = 0x7928, M / 16 = 971 = 0x3CB.
        RegisterLimitCase{0, 33, 32, "L1_VSG_REG_SET:0=0x2F,0x03CB7928",
                          "L2_TX_MARKER_CLR_Q14\nL2_TX_MARKER_CLR_Q15\nL2_TX_MARKER_CLR_I14\n#a.mod\n"},
        RegisterLimitCase{1, 65, 64, "L1_VSG_REG_PRS_MLT_SET=0x7EFC,", "L2_TX_MARKER_CLR_I14\n#a.mod\n"}));

TEST(MarkerLayout, AdjustmentsOfAtMostATenthOfADecibelAreNotApplied) {
  const struct {
    double db;
    double amplitude;
  } cases[] = {{0.0, 1.0},
               {0.1, 1.0},
               {-0.1, 1.0},
               {0.11, std::pow(10.0, 0.11 / 20.0)},
               {-0.11, std::pow(10.0, -0.11 / 20.0)},
               {6.0, std::pow(10.0, 0.3)}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(zr6050ext::AdjustmentAmplitude(c.db), c.amplitude) << c.db;
}

TEST(MarkerLayout, MarkerFileNameDropsEverythingFromTheLastDot) {
  const struct {
    const char* mod;
    const char* marker;
  } cases[] = {{"x\\y.mod", "x\\y.txt"},
               {"wave", "wave.txt"},
               {"out.d\\wave", "out.txt"},
               {"a.b.mod", "a.b.txt"},
               {"multiSegmentWaveform.mod", "multiSegmentWaveform.txt"},
               {"", ".txt"}};
  for (const auto& c : cases) EXPECT_EQ(zr6050ext::MarkerFileNameFor(c.mod), c.marker) << c.mod;
}

}  // namespace
