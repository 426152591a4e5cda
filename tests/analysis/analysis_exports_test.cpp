// The analysis exports: the analysis objects they build, the spectral
// measurement's shortcuts, and whole measurements from a capture of the
// modelled DUT to the filed results.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace {

using storetest::Ints;
using storetest::LastMessage;
using storetest::RealSets;

// ---- the analysis objects ----

struct SettingsCase {
  const char* name;
  std::function<int()> call;
  const char* journal;  // arguments of the Analyze call
};

// What each export asks of the instrument, as the instrument's journal of
// Analyze shows the selected analysis.
TEST_F(EngineFixture, ExportsWriteTheirArgumentsIntoTheAnalysis) {
  const SettingsCase cases[] = {
      {"11ag", [] { return ZR6050EXT_Analyze80211ag(1, 2, 1, 3, 2); },
       "analysis=OFDM; phaseTracking=1; channelEstimate=2; symbolTimingCorrection=1; frequencySync=3; "
       "amplitudeTracking=2; burstThresholdDb=20; maxAnalysisTimeSec=0"},
      {"11b", [] { return ZR6050EXT_Analyze80211b(5, 0, 3); },
       "analysis=11b; equalizerTaps=5; dcRemoval=0; referenceFilter=3; evmMethod=2"},
      {"11n SISO", [] { return ZR6050EXT_Analyze80211nSISO(0, 0, 1, 1, 3, 2); },
       "analysis=Mimo; type=EWC; phaseTracking=0; symbolTimingCorrection=0; amplitudeTracking=1; "
       "decodePsdu=1; channelEstimate=1; frequencyCorrection=3; referenceStream=0; packetFormat=2"},
      {"11n composite", [] { return ZR6050EXT_Analyze80211nComposite(0, 1, 1, 3, 1, 2); },
       "analysis=Mimo; type=composite; phaseTracking=0; symbolTimingCorrection=1; amplitudeTracking=1; "
       "decodePsdu=1; channelEstimate=0; frequencyCorrection=3; referenceStream=1; packetFormat=2"},
      {"FFT", [] { return ZR6050EXT_AnalyzeFFT(300e3, 1e3, 3); },
       "analysis=FFT; resBwHz=300000; videoBwHz=1000; windowType=3; averages=0"},
      {"20 MHz mask", [] { return ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.9); },
       "analysis=FFT; resBwHz=100000; videoBwHz=0; windowType=0; averages=0"},
      {"40 MHz mask", [] { return ZR6050EXT_AnalyzeMaskMeasurement(MASK_USER_40M, 0.9); },
       "analysis=HT40; resBwHz=100000; videoBwHz=0; windowType=0"},
      {"power", [] { return ZR6050EXT_AnalyzePower(); }, "analysis=Power; minGapSec=3.2e-06; thresholdDb=15"},
      {"power ramp", [] { return ZR6050EXT_AnalyzePowerRamp80211b(); },
       "analysis=PowerRamp; isOfdm=0; smoothingSec=2e-07"},
      {"bluetooth", [] { return ZR6050EXT_AnalyzeBluetooth(3.0, 2); },
       "analysis=Bluetooth; dataRateMbps=3; acpRange=2"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlainRecord(1, 4000, 0);
    ZREMU_ScriptFailure(1, "scripted");  // the settings are all this test looks at
    EXPECT_EQ(c.call(), 1001);
    ASSERT_NE(ZREMU_JournalLast("Analyze"), nullptr);
    EXPECT_STREQ(ZREMU_JournalLast("Analyze"), c.journal);
    EXPECT_EQ(hndl->currentAnalysis, nullptr);
  }
}

TEST_F(EngineFixture, AnalysesNeedAStartedLibrary) {
  PlainRecord(1, 4000, 0);
  ZR6050EXT_Terminate();
  EXPECT_EQ(ZR6050EXT_AnalyzePower(), 1);
  EXPECT_EQ(ZR6050EXT_AnalyzeSpectralMeasurement(0), 1);
  EXPECT_EQ(ZREMU_JournalCount("Analyze"), 0);
}

// ---- ZR6050EXT_AnalyzeSpectralMeasurement ----

zrapiResultOFDM* FlatOfdm() {
  auto* r = new zrapiResultOFDM();
  r->dataRate = 6;
  std::vector<double> est(64, 1.0);
  r->hhEst.Assign(est, est);
  return r;
}

zrapiResultMimo* FlatMimo() {
  auto* r = new zrapiResultMimo();
  r->rateInfo_dataRateMbps.AssignScalar(65);
  r->rateInfo_bandwidthMhz.AssignScalar(20);
  r->rateInfo_spatialStreams.AssignScalar(1);
  std::vector<double> est(64, 1.0);
  r->channelEst.Assign(est, est);
  return r;
}

// What earlier 802.11n analyses of `sets` packets of the same multi-analysis
// capture left: a flat estimate with its stream count and bandwidth.
void FileEarlierMimoResults(int sets) {
  for (int i = 0; i < sets; ++i) {
    storetest::FileComplexSet("channelEst", std::vector<double>(64, 1.0), std::vector<double>(64, 1.0));
    zr6050ext::FileScalar("rateInfo_spatialStreams", 1.0);
    zr6050ext::FileScalar("rateInfo_bandwidthMhz", 20.0);
  }
}

struct SpectralCase {
  const char* name;
  std::function<void(EngineFixture&)> setUp;
  int mode;
  int analyses;  // Analyze calls the export makes
  int code;
  const char* message;
};

TEST_F(EngineFixture, SpectralMeasurementRunsOnlyWhenFlatnessIsMissing) {
  const SpectralCase cases[] = {
      {"plain capture, filed by an 802.11a/g analysis",
       [](EngineFixture& f) {
         f.PlainRecord(2, 4000);
         EngineFixture::ScriptResults(2, [](int) { return FlatOfdm(); });
         ASSERT_EQ(ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1), 0) << f.LastErr();
       },
       0, 0, 0, ""},
      {"plain capture, nothing filed: runs", [](EngineFixture& f) { f.PlainRecord(2, 4000); }, 0, 2, 0, ""},
      {"plain capture, nothing filed, unknown mode: the query's code",
       [](EngineFixture& f) { f.PlainRecord(2, 4000); }, 7, 0, 11, nullptr},
      {"multi-analysis, enough estimates",
       [](EngineFixture& f) {
         f.MultiAnalysisRecord({{SPECTRUM, 50, 2}}, 20);
         FileEarlierMimoResults(2);
       },
       3, 0, 0, ""},
      {"multi-analysis, too few estimates: runs",
       [](EngineFixture& f) {
         f.MultiAnalysisRecord({{SPECTRUM, 50, 2}}, 20);
         FileEarlierMimoResults(1);
       },
       1, 2, 0, ""},
      {"multi-analysis, rate of another standard",
       [](EngineFixture& f) { f.MultiAnalysisRecord({{SPECTRUM, 50, 2}}, 6); }, 2, 0, 12,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched "
       "with the analysis type 11N\n"},
      {"multi-analysis, no SPECTRUM entry",
       [](EngineFixture& f) { f.MultiAnalysisRecord({{EVM, 50, 2}}, 6); }, 0, 0, 12,
       "Error: GetAnalysisCountAndLength() => invalid capture length\n"},
      {"multi-analysis, unknown mode: nothing", [](EngineFixture& f) { f.MultiAnalysisRecord({{SPECTRUM, 50, 2}}, 6); },
       4, 0, 0, ""},
  };
  for (const SpectralCase& c : cases) {
    SCOPED_TRACE(c.name);
    zr6050ext::ClearMeasurementStores(0);
    c.setUp(*this);
    const int analysesBefore = ZREMU_JournalCount("Analyze");
    if (c.analyses > 0) {
      ScriptResults(c.analyses, [&](int) -> zrapiResult* {
        return c.mode == 0 ? static_cast<zrapiResult*>(FlatOfdm()) : FlatMimo();
      });
    }
    EXPECT_EQ(ZR6050EXT_AnalyzeSpectralMeasurement(c.mode), c.code);
    if (c.message != nullptr) {
      EXPECT_EQ(LastMessage(), c.message);
    }
    EXPECT_EQ(ZREMU_JournalCount("Analyze") - analysesBefore, c.analyses);
    EXPECT_EQ(ZREMU_ScriptPending(), 0);
    if (c.code == 0) {
      EXPECT_EQ(Ints("SPECTRAL_FLATNESS_PASS").size(), c.analyses > 0 || c.mode == 0 ? 1u : 0u);
    }
    EXPECT_EQ(hndl->currentAnalysis, nullptr);
    ZREMU_ClearScript();
  }
}

// ---- whole measurements on the modelled DUT ----

// A DUT burst captured at a matching reference level reads its configured
// power, per burst and over the long training symbols.
TEST_F(EngineFixture, PowerOfCapturedBurstIsTheDutPower) {
  for (double level : {-32.0, -12.0, 5.0}) {
    SCOPED_TRACE(level);
    dut.levelDbm = level;
    dut.addNoise = 1;
    dut.snrDb = 35.0;
    Transmit();
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, level, 150, 0, 4, 2, -25), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
    double average = 0.0, minimum = 0.0, maximum = 0.0;
    ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements("P_av_each_burst_dBm", &average, &minimum, &maximum), 0);
    EXPECT_NEAR(average, level, 0.2);
    EXPECT_NEAR(minimum, level, 0.2);
    EXPECT_NEAR(maximum, level, 0.2);
    ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements("POWER_LTS_RMS_DBM", &average, &minimum, &maximum), 0);
    EXPECT_NEAR(average, level, 0.2);
    int sets = 0;
    ASSERT_EQ(ZR6050EXT_GetNumberOfResultSet("complete_burst", &sets), 0);
    EXPECT_EQ(sets, 4);
  }
}

enum class CaptureKind { Plain, Ht40, MultiAnalysis40 };

// Captures 3 packets of 120 us of the DUT at 2412 MHz, -10 dBm.
int CaptureForMask(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::Plain:
      if (int rc = ZR6050EXT_InitiateMultiCapture(4, 2412, -10, 120, 0, 3, 2, -25)) return rc;
      return ZR6050EXT_FinishMultiCapture();
    case CaptureKind::Ht40:
      if (int rc = ZR6050EXT_InitiateMultiCaptureHT40(14, 2412, -10, 120, 0, 3, 2, -25)) return rc;
      return ZR6050EXT_FinishMultiCapture();
    case CaptureKind::MultiAnalysis40:
      if (int rc = ZR6050EXT_NewMultiAnalysisCapture(14, 2412, -10, 0, 2, -25)) return rc;
      if (int rc = ZR6050EXT_AddMultiAnalysisCapture(MASK_40M, 120, 3)) return rc;
      if (int rc = ZR6050EXT_InitiateMultiAnalysisCapture()) return rc;
      return ZR6050EXT_FinishMultiAnalysisCapture();
  }
  return -1;
}

struct MaskCase {
  const char* name;
  CaptureKind kind;
  int maskType;
  bool spur;
  double spurOffsetHz;
  bool pass;
};

// The averaged spectrum of the captured bursts passes its mask, and fails
// it once the DUT adds a spur where the mask is low.
TEST_F(EngineFixture, MaskVerdictFollowsTheDutSpectrum) {
  const MaskCase cases[] = {
      {"20 MHz clean", CaptureKind::Plain, MASK_11AG, false, 0.0, true},
      {"20 MHz spur at +15 MHz", CaptureKind::Plain, MASK_11AG, true, 15e6, false},
      {"40 MHz clean", CaptureKind::Ht40, MASK_11N_40M, false, 0.0, true},
      {"40 MHz spur at -30 MHz", CaptureKind::Ht40, MASK_11N_40M, true, -30e6, false},
      {"40 MHz multi-analysis clean", CaptureKind::MultiAnalysis40, MASK_11N_40M, false, 0.0, true},
      {"40 MHz multi-analysis spur at +25 MHz", CaptureKind::MultiAnalysis40, MASK_11N_40M, true, 25e6, false},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZREMU_DutDefaults(&dut);
    dut.levelDbm = -10.0;
    dut.addNoise = 1;
    dut.snrDb = 50.0;
    dut.addSpur = c.spur ? 1 : 0;
    dut.spurOffsetHz = c.spurOffsetHz;
    dut.spurDbc = -12.0;
    Transmit();
    ASSERT_EQ(CaptureForMask(c.kind), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(c.maskType, 0.99), 0) << LastErr();

    const auto x = RealSets("x");
    ASSERT_EQ(x.size(), 1u);
    if (c.kind != CaptureKind::Plain) {
      EXPECT_LE(x[0].front(), -60e6);
      EXPECT_GE(x[0].back(), 60e6);
    }
    EXPECT_EQ(Ints("MASK_PASS"), std::vector<int>{c.pass ? 1 : 0});
    const double violation = RealSets("VIOLATION_PERCENT_VSA1")[0][0];
    if (c.pass) {
      EXPECT_EQ(violation, 0.0);
    } else {
      EXPECT_GT(violation, 0.0);
      const bool upper = c.spurOffsetHz > 0;
      const char* freqName = upper ? "FREQ_MHZ_UP_B_VSA1" : "FREQ_MHZ_LO_B_VSA1";
      const char* marginName = upper ? "MARGIN_DB_UP_B_VSA1" : "MARGIN_DB_LO_B_VSA1";
      ASSERT_EQ(RealSets(freqName).size(), 1u);
      EXPECT_NEAR(RealSets(freqName)[0][0], c.spurOffsetHz / 1e6, 0.3);
      EXPECT_GT(RealSets(marginName)[0][0], 5.0);
    }
  }
}

}  // namespace
