// The analysis engine on the virtual tester: packet cuts of both capture
// kinds, per-packet failures, data-rate consistency, the flatness and mask
// verdicts and the power on the long training symbols. Result objects are
// scripted where the engine's bookkeeping is the point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis/analysis_engine.h"
#include "packets/packet_source.h"
#include "engine_fixture.h"
#include "frame/call_frame.h"

using zr6050ext::FiledNameCount;
using zr6050ext::StoreMap;

namespace {

using storetest::Ints;
using storetest::LastMessage;
using storetest::RealSets;
using storetest::Texts;

// ---- packet cuts ----

struct CutCase {
  // Label shown by SCOPED_TRACE when an expectation fails.
  const char* name;
  int count;
  // Expected samples per cut packet.
  int length;
  // Expected start of each packet in the record, one per packet.
  std::vector<int> starts;
};

// Runs inside RunExport so a raised refusal becomes a non-zero rc, reported with its message. The
// pointer comparisons prove each packet points into the record at its start rather than into a
// copy. An ASSERT failure leaves only the lambda.
void ExpectCuts(const zrapiCapture& record, int type, const CutCase& c) {
  SCOPED_TRACE(c.name);
  const int rc = zr6050ext::RunExport([&] {
    zr6050ext::PacketSource source(record, type);
    ASSERT_EQ(source.Count(), c.count);
    ASSERT_EQ(source.Length(), c.length);
    for (int i = 0; i < c.count; ++i) {
      source.PointAt(i);
      const zrapiCapture& packet = source.Packet();
      EXPECT_EQ(packet.realSamples, record.realSamples + c.starts[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(packet.imagSamples, record.imagSamples + c.starts[static_cast<std::size_t>(i)]) << i;
      EXPECT_EQ(packet.numSamples, c.length);
    }
  });
  EXPECT_EQ(rc, 0) << LastMessage();
}

TEST_F(EngineFixture, MultiPacketCaptureIsCutInPlace) {
  PlainRecord(4, 10000);
  // 10000 samples over 4 packets is 2500 each, less two is 2498. Packets abut, so packet i starts
  // at 2498 × i.
  ExpectCuts(*hndl->capturedData, ANALYSIS_POWER, {"4 x 2498", 4, 2498, {0, 2498, 4996, 7494}});
}

TEST_F(EngineFixture, MultiAnalysisCaptureIsCutAtOffsetsLessTwoPerPacket) {
  // ANALYSIS_POWER cuts only the POWER entry's three packets: 103 us × 80 = 8240 samples, less two
  // is 8238. Packet i starts at its offset less 2 × i, e.g. 2 × 24240 − 4 = 48476.
  MultiAnalysisRecord({{EVM, 300, 2}, {POWER, 100, 3}});
  // Offsets every 303 us (24240 samples); the POWER entry's packets are
  // 103 us long.
  ExpectCuts(*hndl->capturedData, ANALYSIS_POWER, {"3 x 8238", 3, 8238, {0, 24238, 48476}});
}

// A 40 MHz mask packet joins the centre packet and side-band packet i of
// both side-band captures (plain captures: packet i from i x their packet
// length), in the order centre, lower, upper.
TEST_F(EngineFixture, ThreeBandMaskPacketJoinsCentreAndSideBands) {
  // The centre samples equal their index, and the side bands hold 1e6 + n and 2e6 + n, so each
  // joined sample's value shows which record and position it came from.
  MultiAnalysisRecord({{MASK_40M, 100, 2}}, 12, [](int n) { return n; }, [](auto& run) {
    run.sideBands.lowerHz = 5150e6;
    run.sideBands.upperHz = 5230e6;
    run.sideBands.lower.reset(EngineFixture::MakeRecord(2 * 8240, [](int n) { return 1e6 + n; }, nullptr));
    run.sideBands.upper.reset(EngineFixture::MakeRecord(2 * 8240, [](int n) { return 2e6 + n; }, nullptr));
  });

  const int rc = zr6050ext::RunExport([&] {
    zr6050ext::PacketSource source(*hndl->capturedData, ANALYSIS_MASK);
    ASSERT_EQ(source.Count(), 2);
    ASSERT_EQ(source.Length(), 3 * 8238);
    for (int i = 0; i < 2; ++i) {
      source.PointAt(i);
      const zrapiCapture& p = source.Packet();
      EXPECT_EQ(p.numSamples, 3 * 8238);
      EXPECT_EQ(p.GetCaptureType(), 1);
      EXPECT_EQ(p.freqSide1Hz, 5150e6);
      // The centre frequency is the midpoint of the side bands: (5150 + 5230) / 2 = 5190 MHz.
      EXPECT_EQ(p.freqCenterHz, 5190e6);
      EXPECT_EQ(p.freqSide2Hz, 5230e6);
      // The centre packet i starts at 8240 × i − 2 × i, e.g. 8238 for packet 1. The side-band
      // packets start at 8238 × i.
      const double first = 8240.0 * i - 2 * i;
      EXPECT_EQ(p.realSamples[0], first) << i;
      EXPECT_EQ(p.realSamples[8237], first + 8237) << i;
      // The joined packet holds the centre part in [0, 8238), the lower band in [8238, 16476) and
      // the upper band in [16476, 24714).
      EXPECT_EQ(p.realSamples[8238], 1e6 + 8238.0 * i) << i;
      EXPECT_EQ(p.realSamples[2 * 8238], 2e6 + 8238.0 * i) << i;
      EXPECT_EQ(p.realSamples[3 * 8238 - 1], 2e6 + 8238.0 * i + 8237) << i;
    }
  });
  EXPECT_EQ(rc, 0) << LastMessage();
}

TEST_F(EngineFixture, PacketsOutsideTheCaptureAreRefused) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> setUp;
    int type;
    const char* message;
  };
  // Each case leaves a capture the source must refuse with code 9: 9 samples for 4 packets, three
  // packets with only two offsets, and side bands of 2 × 8240 against 2 × 8160 samples.
  const Case cases[] = {
      {"record too short for its packets", [](EngineFixture& f) { f.PlainRecord(4, 9); }, ANALYSIS_POWER,
       "Error: Invalid data capture. Capture data length 9 is too short for 4 packets\n"},
      {"offsets of an older, shorter run",
       [](EngineFixture& f) {
         f.MultiAnalysisRecord({{POWER, 100, 3}}, 4, [](int) { return 0.1; },
                               [](auto& run) { run.packetOffsets.resize(2); });
       },
       ANALYSIS_POWER, "Error: Invalid data capture. Packet 2 is not in the captured data\n"},
      {"side bands of another length",
       [](EngineFixture& f) {
         f.MultiAnalysisRecord({{MASK_40M, 100, 2}}, 12, [](int) { return 0.1; }, [](auto& run) {
           run.sideBands.lower.reset(EngineFixture::MakeRecord(2 * 8240, [](int) { return 0.0; }, nullptr));
           run.sideBands.upper.reset(EngineFixture::MakeRecord(2 * 8160, [](int) { return 0.0; }, nullptr));
         });
       },
       ANALYSIS_MASK, "Error: HT40 capture length are not matched\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp(*this);
    const int rc = zr6050ext::RunExport([&] {
      zr6050ext::PacketSource source(*hndl->capturedData, c.type);
      // Visiting every packet reaches a refusal whether it is raised by the constructor or by
      // PointAt.
      for (int i = 0; i < source.Count(); ++i) source.PointAt(i);
    });
    EXPECT_EQ(rc, 9);
    EXPECT_EQ(LastMessage(), c.message);
  }
}

// The engine analyses each cut packet: on a record whose sample n has power
// n + 1 mW, packet i's peak power is the power of its last sample.
TEST_F(EngineFixture, EveryPacketIsAnalysedOnItsOwnSamples) {
  PlainRecord(4, 10000, 0, [](int n) { return std::sqrt(n + 1.0); });
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
  const auto peaks = RealSets("P_peak_all");
  ASSERT_EQ(peaks.size(), 4u);
  // Packet i covers samples 2498 × i up to 2498 × i + 2497. The last one has power 2498 × i + 2498
  // mW, e.g. 4996 for packet 1.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(peaks[static_cast<std::size_t>(i)][0], 2498.0 * i + 2498, 1e-6) << i;
  EXPECT_EQ(hndl->currentAnalysis, nullptr);
}

// ---- per-packet failures ----

TEST_F(EngineFixture, FailureOnThirdPacketKeepsTheFirstTwoAndCountsThem) {
  PlainRecord(4, 8000, 0);
  // Two good results are scripted before the failure, so the third packet fails with scripted code
  // 7, returned as 1000 + 7.
  ScriptResults(2, [](int) { return PowerResult(-3.0); });
  ZREMU_ScriptFailure(7, "instrument refused the packet");
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 1007);
  EXPECT_EQ(LastErr(), "instrument refused the packet\nNumber of analysis done 2\n");
  // The two completed packets' results stay filed.
  EXPECT_EQ(RealSets("P_av_all_dBm").size(), 2u);
  EXPECT_EQ(hndl->currentAnalysis, nullptr);
}

// A text that fills the whole buffer is cut so that the count still arrives.
TEST_F(EngineFixture, OverlongFailureTextMakesRoomForTheCount) {
  PlainRecord(2, 8000, 0);
  ZREMU_ScriptFailure(3, std::string(1500, 'x').c_str());
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 1003);
  const std::string message = LastErr();
  const std::string suffix = "\nNumber of analysis done 0\n";
  // The 1024-byte buffer holds 1023 characters. The 27-character count suffix is kept whole, so
  // 996 of the 1500 x characters remain.
  EXPECT_EQ(message.size(), 1023u);
  EXPECT_EQ(message.substr(message.size() - suffix.size()), suffix);
  EXPECT_EQ(message.find_first_not_of('x'), message.size() - suffix.size());
}

TEST_F(EngineFixture, MissingOrForeignResultStopsTheRun) {
  struct Case {
    zrapiResult* (*make)();
    const char* message;
  };
  const Case cases[] = {
      {[]() -> zrapiResult* { return nullptr; }, "Error: results object is NULL\n"},
      {[]() -> zrapiResult* { return new zrapiResultFFT(); }, "Error: results object is not power analysis type\n"},
  };
  // Packet 0 gets a valid power result and packet 1 a null or FFT result. The run stops with code
  // 1 after filing only packet 0's set. The script is cleared so nothing is left for the next
  // case.
  for (const Case& c : cases) {
    PlainRecord(3, 6000, 0);
    ZREMU_ScriptResult(PowerResult(-1.0));
    ZREMU_ScriptResult(c.make());
    EXPECT_EQ(ZR6050EXT_AnalyzePower(), 1);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_EQ(RealSets("P_av_all_dBm").size(), 1u);
    ZREMU_ClearScript();
  }
}

TEST_F(EngineFixture, NoCaptureDataIsCode9) {
  EXPECT_EQ(ZR6050EXT_AnalyzePower(), 9);
  EXPECT_EQ(LastErr(), "Error: Invalid data capture. Capture count is 0\n");
  // A capture count with no data fails on the length check instead. Neither case reaches an
  // Analyze call.
  g_captureCnt = 2;
  EXPECT_EQ(ZR6050EXT_AnalyzePower(), 9);
  EXPECT_EQ(LastErr(), "Error: Invalid data capture. Capture data length is 0\n");
  EXPECT_EQ(ZREMU_JournalCount("Analyze"), 0);
}

// Only power on the long training symbols runs without an analysis object;
// the capture is checked first.
TEST_F(EngineFixture, NullAnalysisIsRefusedAfterTheCaptureChecks) {
  EXPECT_EQ(zr6050ext::RunAnalysisEngine(nullptr, ANALYSIS_POWER), 9);
  EXPECT_EQ(LastMessage(), "Error: Invalid data capture. Capture count is 0\n");
  PlainRecord(2, 4000, 0);
  EXPECT_EQ(zr6050ext::RunAnalysisEngine(nullptr, ANALYSIS_POWER), 12);
  EXPECT_EQ(LastMessage(), "Error: analysis object is NULL\n");
  // Power on the long training symbols succeeds with a null analysis, where ANALYSIS_POWER was
  // refused with 12.
  EXPECT_EQ(zr6050ext::RunAnalysisEngine(nullptr, ANALYSIS_POWER_LTS), 0) << LastMessage();
  EXPECT_EQ(ZREMU_JournalCount("Analyze"), 0);
}

// An analysis of a multi-packet capture starts from an empty store; the
// analyses of one multi-analysis capture leave their results side by side,
// and the same analysis run again appends a second set per packet.
TEST_F(EngineFixture, OnlyMultiAnalysisResultsAccumulate) {
  struct Case {
    const char* name;
    std::function<void(EngineFixture&)> setUp;
    std::size_t powerSets;
    bool earlierKept;
  };
  // A plain capture is analysed from an empty store, so the second run leaves 3 sets and removes
  // EARLIER_ANALYSIS. The multi-analysis runs append, giving 2 × 3 = 6 sets and keeping it.
  const Case cases[] = {
      {"multi-packet capture", [](EngineFixture& f) { f.PlainRecord(3, 6000, 0); }, 3, false},
      {"multi-analysis capture", [](EngineFixture& f) { f.MultiAnalysisRecord({{POWER, 20, 3}}, 0); }, 6,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from empty stores, so counts from the previous case cannot leak in.
    zr6050ext::ClearMeasurementStores(0);
    c.setUp(*this);
    zr6050ext::FileScalar("EARLIER_ANALYSIS", 1.0);
    ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
    EXPECT_EQ(RealSets("P_av_all_dBm").size(), c.powerSets);
    EXPECT_EQ(Ints("valid").size(), c.powerSets);
    EXPECT_EQ(RealSets("EARLIER_ANALYSIS").size(), c.earlierKept ? 1u : 0u);
  }
}

// Every analysis is bracketed on the library's timer under its type.
TEST_F(EngineFixture, EachPacketIsTimedUnderItsAnalysisType) {
  PlainRecord(3, 6000, 0);
  const int starts = ZREMU_JournalCount("TIMER_StartTimer");
  const int stops = ZREMU_JournalCount("TIMER_StopTimer");
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
  // One start and one stop per packet for the three packets, counted as differences from the
  // journal's earlier totals.
  EXPECT_EQ(ZREMU_JournalCount("TIMER_StartTimer") - starts, 3);
  EXPECT_EQ(ZREMU_JournalCount("TIMER_StopTimer") - stops, 3);
  EXPECT_NE(std::string(ZREMU_JournalLast("TIMER_StartTimer")).find("AnalysisEnum_5"), std::string::npos);
  EXPECT_NE(std::string(ZREMU_JournalLast("TIMER_StopTimer")).find("AnalysisEnum_5"), std::string::npos);
}

// ---- data-rate consistency and the spectral-flatness verdict ----

zrapiResultOFDM* OfdmResult(double dataRateMbps, int bins = 64, double binValue = 1.0) {
  // Real and imaginary parts of every bin equal binValue, so a bin's power is 2 × binValue²: 2, or
  // 3.01 dB, with the default value.
  auto* r = new zrapiResultOFDM();
  r->dataRate = dataRateMbps;
  r->evmAll.AssignScalar(-30.0);
  std::vector<double> est(static_cast<std::size_t>(bins), binValue);
  r->hhEst.Assign(est, est);
  return r;
}

// A 64-bin estimate with one spatial stream, so only the rate or the bandwidth differs between
// test results.
zrapiResultMimo* MimoResult(double dataRateMbps, double bandwidthMhz = 20.0) {
  auto* r = new zrapiResultMimo();
  r->rateInfo_dataRateMbps.AssignScalar(dataRateMbps);
  r->rateInfo_bandwidthMhz.AssignScalar(bandwidthMhz);
  r->rateInfo_spatialStreams.AssignScalar(1.0);
  std::vector<double> est(64, 1.0);
  r->channelEst.Assign(est, est);
  return r;
}

zrapiResult11b* DsssResult(double bitRateMbps) {
  auto* r = new zrapiResult11b();
  // A rate of 0 or below leaves bitRate unset, modelling a packet whose rate cannot be found.
  if (bitRateMbps > 0) r->bitRate.AssignScalar(bitRateMbps);
  return r;
}

int Analyze11ag() { return ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1); }
int Analyze11n() { return ZR6050EXT_Analyze80211nSISO(1, 1, 0, 0, 2, 0); }
int Analyze11b() { return ZR6050EXT_Analyze80211b(1, 1, 1); }

// One result maker per packet; the record gets as many packets as there are makers.
struct RateCase {
  const char* name;
  int (*analyze)();
  std::vector<zrapiResult* (*)()> results;
  const char* message;
};

TEST_F(EngineFixture, DataRateMustBeTheSameInEveryPacket) {
  const RateCase cases[] = {
      {"11AG differs in set 2", Analyze11ag,
       {[]() -> zrapiResult* { return OfdmResult(6); }, []() -> zrapiResult* { return OfdmResult(6); },
        []() -> zrapiResult* { return OfdmResult(9); }},
       "Error: 11AG analysis => data rate is not match in data set 0 (data rate 6) with data set 2 "
       "(data rate 9)\n"},
      {"11N differs in set 1", Analyze11n,
       {[]() -> zrapiResult* { return MimoResult(65); }, []() -> zrapiResult* { return MimoResult(58.5); }},
       "Error: 11N analysis => data rate is not match in data set 0 (data rate 65.000000) with data "
       "set 1 (data rate 58.500000)\n"},
      {"11B missing in packet 1 leaves no set 2", Analyze11b,
       {[]() -> zrapiResult* { return DsssResult(11); }, []() -> zrapiResult* { return DsssResult(0); },
        []() -> zrapiResult* { return DsssResult(11); }},
       "Error: 11B analysis => data rate is not found in data set 2\n"},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlainRecord(static_cast<int>(c.results.size()), 6000);
    for (auto make : c.results) ZREMU_ScriptResult(make());
    // Every mismatch ends with code 19 and files no flatness verdict.
    EXPECT_EQ(c.analyze(), 19);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_TRUE(Ints("SUBCARRIER_LO_A_VSA1").empty()) << "no flatness after a rate mismatch";
  }
}

// The flatness of the packets' averaged estimate is filed once, after the
// per-packet results: a flat estimate of power 2 on every bin.
TEST_F(EngineFixture, FlatnessVerdictIsFiledAfterThePackets) {
  PlainRecord(3, 6000);
  ScriptResults(3, [](int) { return OfdmResult(6); });
  ASSERT_EQ(Analyze11ag(), 0) << LastErr();
  // One hhEst set per packet, with the verdict names filed once.
  EXPECT_EQ(RealSets("hhEst").size(), 3u);
  // Every bin has power 2 (1² + 1²), so the average power is 10 log10 2 ≈ 3.01 dB, and each band
  // value relative to it is 0 dB.
  const double p = 10.0 * std::log10(2.0);
  EXPECT_EQ(Ints("SUBCARRIER_LO_B_VSA1"), std::vector<int>{-17});
  EXPECT_EQ(Ints("SUBCARRIER_LO_A_VSA1"), std::vector<int>{-1});
  EXPECT_EQ(Ints("SUBCARRIER_UP_A_VSA1"), std::vector<int>{1});
  EXPECT_EQ(Ints("SUBCARRIER_UP_B_VSA1"), std::vector<int>{17});
  EXPECT_EQ(Ints("SPECTRAL_FLATNESS_PASS"), std::vector<int>{1});
  for (const char* name : {"VALUE_DB_LO_B_VSA1", "VALUE_DB_LO_A_VSA1", "VALUE_DB_UP_A_VSA1", "VALUE_DB_UP_B_VSA1"}) {
    ASSERT_EQ(RealSets(name).size(), 1u) << name;
    EXPECT_NEAR(RealSets(name)[0][0], 0.0, 1e-9) << name;
  }
  ASSERT_EQ(RealSets("AVERAGE_POWER").size(), 1u);
  EXPECT_NEAR(RealSets("AVERAGE_POWER")[0][0], p, 1e-9);
  EXPECT_NEAR(RealSets("AVERAGE_CENTER_POWER")[0][0], p, 1e-9);
  // −10 log10 52 ≈ −17.16 dB.
  EXPECT_NEAR(RealSets("LO_LEAKAGE_DBR_VSA1")[0][0], -10.0 * std::log10(52.0), 1e-9);
}

TEST_F(EngineFixture, FlatnessFailureIsCode17WithItsText) {
  struct Case {
    const char* name;
    int (*analyze)();
    zrapiResult* (*make)();
    const char* message;
  };
  const Case cases[] = {
      {"11AG estimate of 32 bins", Analyze11ag, []() -> zrapiResult* { return OfdmResult(6, 32); },
       "Error: The size of the result is 32 for 'hhEst' that is not equal to 64\n"},
      {"40 MHz mode on a 20 MHz result", [] { return ZR6050EXT_AnalyzeSpectralMeasurement(2); },
       []() -> zrapiResult* { return MimoResult(65, 20); },
       "Error: Wifi mode selected is not matched with the result bandwidth (20)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two packets at data rate 12. Both failures give 17 and file no pass verdict.
    PlainRecord(2, 6000, 12);
    ScriptResults(2, [&](int) { return c.make(); });
    EXPECT_EQ(c.analyze(), 17);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_TRUE(Ints("SPECTRAL_FLATNESS_PASS").empty());
  }
}

// ---- mask verdict ----

zrapiResultFFT* Spectrum(double offsetDb) {
  // 401 points from −40 MHz to +40 MHz in 0.2 MHz steps. The 81 points within ±8 MHz are at −10 dB
  // and the rest at −70 dB, all shifted by offsetDb.
  auto* r = new zrapiResultFFT();
  r->valid = 1;
  r->x_string = r->Text("Frequency (Hz)");
  std::vector<double> x, y;
  for (int k = -200; k <= 200; ++k) {
    x.push_back(k * 0.2e6);
    y.push_back((std::abs(k) <= 40 ? -10.0 : -70.0) + offsetDb);
  }
  r->x.Assign(x);
  r->y.Assign(y);
  r->res_bw.AssignScalar(100e3);
  return r;
}

// The five spectra become one: packet 0's axis and the power averaged in
// the linear domain; the per-packet spectrum names are gone.
TEST_F(EngineFixture, MaskVerdictLeavesOneAveragedSpectrum) {
  PlainRecord(5, 10000);
  const double offsets[5] = {0.0, -1.0, -2.0, -3.0, -4.0};
  ScriptResults(5, [&](int i) { return Spectrum(offsets[i]); });
  ASSERT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), 0) << LastErr();

  double mean = 0.0;
  // The linear mean of the offsets 0 to −4 dB is (1 + 0.794 + 0.631 + 0.501 + 0.398) / 5 ≈ 0.665,
  // which is about −1.77 dB.
  for (double o : offsets) mean += std::pow(10.0, o / 10.0) / 5.0;
  const double averageOffsetDb = 10.0 * std::log10(mean);
  const auto x = RealSets("x");
  const auto y = RealSets("y");
  ASSERT_EQ(x.size(), 1u);
  ASSERT_EQ(y.size(), 1u);
  ASSERT_EQ(y[0].size(), 401u);
  // Packet 0's axis starts at −200 × 0.2 MHz = −40 MHz.
  EXPECT_DOUBLE_EQ(x[0][0], -40e6);
  // Index 200 is 0 Hz, on the plateau, so it expects about −11.77 dB. Index 0 is off the plateau,
  // at about −71.77 dB.
  EXPECT_NEAR(y[0][200], -10.0 + averageOffsetDb, 1e-9);
  EXPECT_NEAR(y[0][0], -70.0 + averageOffsetDb, 1e-9);
  for (const char* gone : {"valid", "warning"}) EXPECT_TRUE(Ints(gone).empty()) << gone;
  for (const char* gone : {"x_string", "y_string", "title", "error"}) EXPECT_TRUE(Texts(gone).empty()) << gone;
  EXPECT_TRUE(RealSets("res_bw").empty());
  for (const char* name : {"VIOLATION_PERCENT_VSA1", "OBW_MHZ_VSA1", "OBW_FREQ_START_MHZ_VSA1", "OBW_FREQ_STOP_MHZ_VSA1"}) {
    EXPECT_EQ(RealSets(name).size(), 1u) << name;
  }
  EXPECT_EQ(RealSets("VIOLATION_PERCENT_VSA1")[0][0], 0.0);
  EXPECT_EQ(Ints("MASK_PASS"), std::vector<int>{1});
  // 99 % of the power lies within the +-8 MHz plateau.
  EXPECT_NEAR(RealSets("OBW_MHZ_VSA1")[0][0], 16.0, 0.5);
}

// A spectrum without a frequency axis or without powers cannot be verified;
// a mask the verification refuses leaves the averaged spectrum filed and no
// verdict values.
TEST_F(EngineFixture, MaskVerdictFailures) {
  struct Case {
    const char* name;
    int maskType;
    zrapiResult* (*make)();
    int code;
    const char* message;
    std::size_t ySets;
  };
  // An invalid mask type (6) still leaves the averaged y. A missing x leaves both per-packet y
  // sets. A missing y leaves none.
  const Case cases[] = {
      {"invalid mask type", 6, []() -> zrapiResult* { return Spectrum(0.0); }, 1, "Error: Invalid mask type\n", 1},
      {"no frequency axis", MASK_11AG,
       []() -> zrapiResult* {
         auto* r = Spectrum(0.0);
         r->x.Clear();
         return r;
       },
       11, "Cannot find the element 'x' in the result\n", 2},
      {"no powers", MASK_11AG,
       []() -> zrapiResult* {
         auto* r = Spectrum(0.0);
         r->y.Clear();
         return r;
       },
       11,
       "Error: No element to the selected parameter 'y' for IndexResult ( starts with 0 ) set to 0 with "
       "number of analysis performed being 0\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainRecord(2, 4000);
    ScriptResults(2, [&](int) { return c.make(); });
    EXPECT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(c.maskType, 0.99), c.code);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_EQ(RealSets("y").size(), c.ySets);
    EXPECT_TRUE(RealSets("VIOLATION_PERCENT_VSA1").empty());
  }
}

// The verdicts replace their names: a second analysis of the same
// multi-analysis capture appends its per-packet results, but leaves one
// result set of each verdict name.
TEST_F(EngineFixture, RepeatedAnalysisLeavesOneSetOfVerdictNames) {
  struct Case {
    const char* name;
    zr6050ext::MultiAnalysisEntry entry;
    int (*analyze)();
    zrapiResult* (*make)();
    const char* perPacketName;
    std::vector<const char*> verdictNames;
  };
  // Two runs of two packets each leave 4 per-packet hhEst sets, while each verdict name holds one
  // set.
  const Case cases[] = {
      {"spectral flatness", {EVM, 50, 2}, Analyze11ag, []() -> zrapiResult* { return OfdmResult(6); }, "hhEst",
       {"SUBCARRIER_LO_B_VSA1", "SUBCARRIER_LO_A_VSA1", "SUBCARRIER_UP_A_VSA1", "SUBCARRIER_UP_B_VSA1",
        "VALUE_DB_LO_B_VSA1", "VALUE_DB_LO_A_VSA1", "VALUE_DB_UP_A_VSA1", "VALUE_DB_UP_B_VSA1",
        "LO_LEAKAGE_DBR_VSA1", "AVERAGE_CENTER_POWER", "AVERAGE_POWER", "SPECTRAL_FLATNESS_PASS"}},
      {"spectrum mask", {MASK_20M, 50, 2}, [] { return ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99); },
       []() -> zrapiResult* { return Spectrum(0.0); }, nullptr,
       {"x", "y", "VIOLATION_PERCENT_VSA1", "OBW_MHZ_VSA1", "OBW_FREQ_START_MHZ_VSA1",
        "OBW_FREQ_STOP_MHZ_VSA1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zr6050ext::ClearMeasurementStores(0);
    MultiAnalysisRecord({c.entry});
    for (int run = 0; run < 2; ++run) {
      ScriptResults(2, [&](int) { return c.make(); });
      ASSERT_EQ(c.analyze(), 0) << LastErr();
    }
    if (c.perPacketName != nullptr) {
      EXPECT_EQ(RealSets(c.perPacketName).size(), 4u);
    }
    for (const char* name : c.verdictNames) {
      // A verdict name is filed as either real or integer values, so the sum of both counts must
      // be 1.
      EXPECT_EQ(RealSets(name).size() + Ints(name).size(), 1u) << name;
    }
  }
}

// ---- power on the long training symbols ----

struct LtsCase {
  const char* name;
  bool multiAnalysis;
  int dataRate;
  int code;
  const char* message;
  // Expected number of POWER_LTS_RMS_DBM sets.
  std::size_t ltsSets;
};

TEST_F(EngineFixture, PowerOnLongTrainingSymbolsByRateAndCaptureKind) {
  // The 11b rate measures nothing on a plain capture but is refused with 12 on a multi-analysis
  // one. The OFDM and 802.11n rates file one set per packet.
  const LtsCase cases[] = {
      {"plain 11b: nothing to measure", false, 2, 0, "", 0},
      {"plain OFDM", false, 4, 0, "", 3},
      {"multi-analysis 11b: refused by the lookup", true, 2, 12,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not supported in power LTS\n", 0},
      {"multi-analysis 802.11n", true, 20, 0, "", 3},
  };
  for (const LtsCase& c : cases) {
    SCOPED_TRACE(c.name);
    ZREMU_ClearJournal();
    zr6050ext::ClearMeasurementStores(0);
    if (c.multiAnalysis) {
      MultiAnalysisRecord({{POWER_LTS, 20, 3}}, c.dataRate);
    } else {
      PlainRecord(3, 3 * 2000, c.dataRate);
    }
    EXPECT_EQ(ZR6050EXT_AnalyzePowerLts(), c.code);
    EXPECT_EQ(LastMessage(), c.message);
    const auto lts = RealSets("POWER_LTS_RMS_DBM");
    ASSERT_EQ(lts.size(), c.ltsSets);
    for (const auto& set : lts) EXPECT_NEAR(set[0], -20.0, 1e-9);  // samples of 0.1 + 0j
    // This measurement never calls Analyze, whichever case runs.
    EXPECT_EQ(ZREMU_JournalCount("Analyze"), 0);
    if (c.ltsSets == 0) {
      // When nothing is measured, no real-valued name is filed at all.
      EXPECT_EQ(FiledNameCount(StoreMap::Real), 0u);
    }
  }
}

TEST_F(EngineFixture, PowerAnalysisAtOfdmRateFilesBothPowers) {
  // At an OFDM rate a power analysis files both the training-symbol power and the average power
  // for each of the two packets. Samples of 0.1 give 0.01 mW, which is −20 dBm.
  PlainRecord(2, 2 * 2000, 4);
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
  ASSERT_EQ(RealSets("POWER_LTS_RMS_DBM").size(), 2u);
  ASSERT_EQ(RealSets("P_av_all_dBm").size(), 2u);
  EXPECT_NEAR(RealSets("P_av_all_dBm")[1][0], -20.0, 1e-9);
}

// A refused power analysis ends the run as itself; a packet too short for
// the training-symbol window reports that measurement's own code and text.
TEST_F(EngineFixture, PowerAnalysisFailuresAreNotHiddenByTheTrainingSymbolPower) {
  PlainRecord(2, 2 * 2000, 4);
  // The injected Analyze fault returns 1000 + 3, and no training-symbol power is filed.
  ZREMU_InjectFault("Analyze", 3, "refused", 0);
  EXPECT_EQ(ZR6050EXT_AnalyzePower(), 1003);
  EXPECT_EQ(LastErr(), "refused\nNumber of analysis done 0\n");
  EXPECT_TRUE(RealSets("POWER_LTS_RMS_DBM").empty());

  // Packets of 1100 samples are too short for the training-symbol window while 2000 were enough.
  // The code is 9 and the count suffix follows the text.
  PlainRecord(2, 2 * 1100, 4);
  EXPECT_EQ(ZR6050EXT_AnalyzePower(), 9);
  EXPECT_EQ(LastErr(),
            "Error: data length is not enough for getting power on LTS (long training symbols).\n"
            "\nNumber of analysis done 0\n");
}

}  // namespace
