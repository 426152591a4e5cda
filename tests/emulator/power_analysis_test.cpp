// Power and burst detection of the virtual tester, through the handle's
// Analyze as the extension library uses it.
#include <cmath>
#include <string>
#include <vector>

#include "analysis_bench.h"

namespace {

using namespace analysis_bench;

struct Segment {
  int start;
  int stop;
  double dbm;
};

struct ExpectedBurst {
  int start;
  int stop;
  bool complete;
  double averageDbm;
};

struct BurstCase {
  const char* name;
  int count;
  std::vector<Segment> tones;  // constant-envelope bursts
  double minGapSec;
  double thresholdDb;
  std::vector<ExpectedBurst> bursts;
};
void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

// Noise at -70 dBm under every case: far below any threshold used.
const BurstCase kBurstCases[] = {
    {"ContinuousToneIsOneIncompleteBurst", 8000, {{0, 8000, 0.0}}, 3.2e-6, 15.0, {{0, 8000, false, 0.0}}},
    {"BurstInsideCaptureIsComplete", 10000, {{800, 8800, -10.0}}, 3.2e-6, 15.0, {{800, 8800, true, -10.0}}},
    {"BurstCutByCaptureEndIsIncomplete", 6000, {{1000, 6000, -10.0}}, 3.2e-6, 15.0, {{1000, 6000, false, -10.0}}},
    {"GapLongerThanMinimumSplitsBursts", 12000, {{500, 4500, -5.0}, {4900, 9000, -8.0}}, 3.2e-6, 15.0,
     {{500, 4500, true, -5.0}, {4900, 9000, true, -8.0}}},
    {"GapShorterThanMinimumJoinsBursts", 12000, {{500, 4500, -5.0}, {4600, 9000, -5.0}}, 3.2e-6, 15.0,
     {{500, 9000, true, -5.0 + 10.0 * std::log10(8400.0 / 8500.0)}}},
    {"WeakBurstBelowThresholdIsIgnored", 12000, {{500, 4500, -10.0}, {6000, 9000, -30.0}}, 3.2e-6, 15.0,
     {{500, 4500, true, -10.0}}},
    {"LowerThresholdFindsWeakBurst", 12000, {{500, 4500, -10.0}, {6000, 9000, -30.0}}, 3.2e-6, 25.0,
     {{500, 4500, true, -10.0}, {6000, 9000, true, -30.0}}},
};

class BurstDetection : public AnalysisBench, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(BurstDetection, FindsBurstsWithLocationsAndPowers) {
  const BurstCase& c = GetParam();
  Samples s(static_cast<std::size_t>(c.count));
  AddNoise(s, -70.0, 7u);
  double totalMw = 0.0;
  for (const Segment& t : c.tones) {
    AddTone(s, 1.5e6, t.dbm, t.start, t.stop);
    totalMw += DbmToMw(t.dbm) * (t.stop - t.start);
  }
  zrapiCapture capture;
  Fill(capture, s);
  zrapiAnalysisPower analysis;
  analysis.minGapSec = c.minGapSec;
  analysis.thresholdDb = c.thresholdDb;
  auto* r = Run<zrapiResultPower>(analysis, capture);
  ASSERT_NE(r, nullptr);

  EXPECT_EQ(r->valid, 1);
  ASSERT_EQ(r->start_loc.length, static_cast<int>(c.bursts.size()));
  double burstMw = 0.0;
  int burstSamples = 0;
  for (std::size_t b = 0; b < c.bursts.size(); ++b) {
    const ExpectedBurst& e = c.bursts[b];
    EXPECT_EQ(r->start_loc.real[b], e.start) << "burst " << b;
    EXPECT_EQ(r->stop_loc.real[b], e.stop) << "burst " << b;
    EXPECT_DOUBLE_EQ(r->start_sec.real[b], e.start / kSampleRate);
    EXPECT_DOUBLE_EQ(r->stop_sec.real[b], e.stop / kSampleRate);
    EXPECT_EQ(r->complete_burst.real[b], e.complete ? 1.0 : 0.0) << "burst " << b;
    EXPECT_NEAR(r->P_av_each_burst_dBm.real[b], e.averageDbm, 0.1) << "burst " << b;
    EXPECT_NEAR(10.0 * std::log10(r->P_av_each_burst.real[b]), e.averageDbm, 0.1);
    EXPECT_GE(r->P_pk_each_burst_dBm.real[b], r->P_av_each_burst_dBm.real[b]);
    burstMw += r->P_av_each_burst.real[b] * (e.stop - e.start);
    burstSamples += e.stop - e.start;
  }
  EXPECT_NEAR(r->P_av_all_dBm.real[0], 10.0 * std::log10(totalMw / c.count), 0.1);
  ASSERT_EQ(r->P_av_no_gap_all_dBm.length, 1);
  EXPECT_NEAR(r->P_av_no_gap_all_dBm.real[0], 10.0 * std::log10(burstMw / burstSamples), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, BurstDetection, ::testing::ValuesIn(kBurstCases));

class PowerCalibration : public AnalysisBench, public ::testing::WithParamInterface<double> {};

// A tone of P dBm reads P dBm on average and at its peak.
TEST_P(PowerCalibration, ToneReadsItsPower) {
  const double dbm = GetParam();
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 4000, -7.3e6, dbm);
  zrapiAnalysisPower analysis;
  auto* r = Run<zrapiResultPower>(analysis, capture);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(r->P_av_all_dBm.real[0], dbm, 0.1);
  EXPECT_NEAR(r->P_peak_all_dBm.real[0], dbm, 0.1);
  EXPECT_NEAR(r->P_av_all.real[0], DbmToMw(dbm), DbmToMw(dbm) * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Levels, PowerCalibration, ::testing::Values(-60.0, -25.0, 0.0, 10.0));

// An OFDM-like (Gaussian) burst dips far below its mean many times; the
// minimum gap keeps it one burst, and its power is the power it was given.
TEST_F(AnalysisBench, NoiseLikeBurstStaysOneBurst) {
  Samples s(20000);
  AddNoise(s, -75.0, 11u);
  AddNoise(s, -12.0, 12u, 2000, 18000);
  zrapiCapture capture;
  analysis_bench::Fill(capture, s);
  zrapiAnalysisPower analysis;
  auto* r = Run<zrapiResultPower>(analysis, capture);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->start_loc.length, 1);
  EXPECT_NEAR(r->start_loc.real[0], 2000, 10);
  EXPECT_NEAR(r->stop_loc.real[0], 18000, 10);
  EXPECT_EQ(r->complete_burst.real[0], 1.0);
  EXPECT_NEAR(r->P_av_each_burst_dBm.real[0], -12.0, 0.2);
  EXPECT_GT(r->P_pk_each_burst_dBm.real[0], -12.0 + 6.0);  // peak-to-average of noise
}

TEST_F(AnalysisBench, SilentCaptureHasNoBurst) {
  zrapiCapture capture;
  analysis_bench::Fill(capture, Samples(3000));
  zrapiAnalysisPower analysis;
  auto* r = Run<zrapiResultPower>(analysis, capture);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->valid, 0);
  ASSERT_NE(r->msg, nullptr);
  EXPECT_STREQ(r->msg, "No burst found");
  EXPECT_EQ(r->start_loc.length, 0);
  EXPECT_EQ(r->P_av_each_burst.length, 0);
  EXPECT_EQ(r->P_av_no_gap_all.length, 0);
  ASSERT_EQ(r->P_av_all.length, 1);
  EXPECT_EQ(r->P_av_all.real[0], 0.0);
}

TEST_F(AnalysisBench, PowerAnalysisRefusesMeaninglessSettings) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 1000, 1e6, 0.0);
  const std::pair<double, double> settings[] = {{3.2e-6, 0.0}, {3.2e-6, -3.0}, {-1e-6, 15.0}};
  for (const auto& [gap, threshold] : settings) {
    zrapiAnalysisPower analysis;
    analysis.minGapSec = gap;
    analysis.thresholdDb = threshold;
    hndl->currentAnalysis = &analysis;
    EXPECT_EQ(hndl->Analyze(&capture), 12) << gap << " " << threshold;
    EXPECT_NE(std::string(hndl->errorText).find("thresholdDb"), std::string::npos);
    EXPECT_EQ(hndl->currentResult, nullptr);
  }
}

}  // namespace
