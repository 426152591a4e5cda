// A multi-analysis run on the virtual tester: the sequence built from the
// table, the capture offsets against the actual capture record, the side
// bands of a 40 MHz mask, and the closed libraries' failures.
#include <gtest/gtest.h>

#include <string>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"


namespace {


// Declare opens a table at rate 5 with 0 dBm, skip 0, port 2 and a -25 dB trigger, then adds each
// (type, time in µs, count) in order; Run initiates, then finishes. A failed ASSERT ends only the
// helper, not the test.
class MultiAnalysisRunTest : public CaptureFixture {
 protected:
  void Declare(std::initializer_list<std::array<int, 3>> entries, double freqMHz = 2412) {
    ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, freqMHz, 0.0, 0, 2, -25.0), 0) << LastErr();
    for (const auto& e : entries) ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(e[0], e[1], e[2]), 0) << LastErr();
  }
  void Run() {
    ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << LastErr();
  }
};

// Steps go longest first, each adding only the packets still lacking: 5 of 303 µs for POWER, which
// also count for EVM and MASK_20M, then 5 of 203 µs to bring EVM to 10, then 10 of 103 µs to bring
// MASK_20M to 20. refLevelDbm 10 is 0 dBm plus 10 dB.
TEST_F(MultiAnalysisRunTest, LongestPacketsFirstEachStepAddingWhatIsMissing) {
  dut.idleUs = 400.0;  // longer than a packet: every packet gets its own burst
  Transmit();
  Declare({{POWER, 300, 5}, {EVM, 200, 10}, {MASK_20M, 100, 20}});
  g_captureCnt = 3;
  Run();
  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_MpsTxSequenceBuild"),
               "refLevelDbm=[10,10,10]; captureLengthUs=[303,203,103]; stepMode=[3,3,3]; "
               "skipCount=[0,0,0]; captureCount=[5,5,10]; stepCount=3; vsaPort=2; triggerLevelDb=-25; "
               "freqMHz=2412");
  // The run brings g_captureCnt, set to 3 before it, back to 0.
  EXPECT_EQ(g_captureCnt, 0);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketCount(), 20);
  // Offsets add whole packet lengths in samples (24240 per 303 µs, 16240 per 203 µs, 8240 per 103
  // µs), so packet 6 follows five of the first kind and one of the second.
  ASSERT_EQ(zr6050ext::MultiAnalysisPacketOffsets().size(), 20u);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets()[1], 24240);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets()[5], 5 * 24240);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets()[6], 5 * 24240 + 16240);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets()[11], 5 * 24240 + 5 * 16240 + 8240);
  const zrapiCapture& record = *hndl->capturedData;
  EXPECT_EQ(record.numSamples, 5 * 24240 + 5 * 16240 + 10 * 8240);
  // Every packet's burst starts 80 samples (the pre-trigger) into the
  // packet, which starts at offsets[i] - 2 i of the record.
  for (int i = 0; i < 20; ++i) {
    const long long start = zr6050ext::MultiAnalysisPacketOffsets()[static_cast<std::size_t>(i)] - 2LL * i;
    EXPECT_EQ(FirstAbove(record, start, 1000, 0.5), 80) << "packet " << i;
  }
  EXPECT_EQ(ZREMU_JournalCount("HT40GetSideBandFrequency"), 0) << "no MASK_40M, no side bands";
}

// Case one: 50 packets of 503 µs already hold POWER's 10, so one step is enough. Case two:
// MASK_20M's 303 µs comes first, then POWER and EVM, tied at 203 µs, in table order. POWER lacks 3
// - 2 = 1 and EVM lacks 8 - 3 = 5, 8 packets in all.
TEST_F(MultiAnalysisRunTest, StepsFollowTheOrderingRules) {
  const struct {
    const char* what;
    std::vector<std::array<int, 3>> table;
    const char* lengths;
    const char* counts;
    int packets;
  } cases[] = {
      {"shorter entry inside a longer one", {{EVM, 500, 50}, {POWER, 100, 10}}, "captureLengthUs=[503]",
       "captureCount=[50]", 50},
      {"equal times keep the table order", {{POWER, 200, 3}, {EVM, 200, 8}, {MASK_20M, 300, 2}},
       "captureLengthUs=[303,203,203]", "captureCount=[2,1,5]", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a fresh table. Initiating alone builds the sequence and numbers the packets,
    // and 2412.9 MHz reaches the build as 2412.
    ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, 2412.9, 0.0, 0, 2, -25.0), 0);
    for (const auto& e : c.table) ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(e[0], e[1], e[2]), 0);
    ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
    const std::string build = ZREMU_JournalLast("ZREXT_MpsTxSequenceBuild");
    EXPECT_NE(build.find(c.lengths), std::string::npos) << build;
    EXPECT_NE(build.find(c.counts), std::string::npos) << build;
    EXPECT_NE(build.find("freqMHz=2412"), std::string::npos) << "truncated toward zero: " << build;
    EXPECT_EQ(zr6050ext::MultiAnalysisPacketCount(), c.packets);
  }
}

// The offsets of a finished run are copied, then a new table empties the list. Initiate and finish
// both refuse with 12 and the same message, and the offsets stay.
TEST_F(MultiAnalysisRunTest, EmptyTableIsRefusedAndOffsetsStay) {
  Transmit();
  Declare({{EVM, 100, 3}});
  Run();
  const auto offsets = zr6050ext::MultiAnalysisPacketOffsets();
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, 2412, 0.0, 0, 2, -25.0), 0);
  const char* message = "Error: No item have been created for analysis and capture\n";
  EXPECT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 12);
  EXPECT_EQ(LastErr(), message);
  EXPECT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 12);
  EXPECT_EQ(LastErr(), message);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets(), offsets);
}

// EVM's 6 packets of 203 µs also hold MASK_40M's 4, so the centre record is 6 * 203 * 80 = 97440
// samples. Each side band, 40 MHz off 5190 MHz, has its own capture of 4 * 103 * 80 = 32960
// samples, hence three finishes.
TEST_F(MultiAnalysisRunTest, Mask40MTakesBothSideBandsAndKeepsTheCentre) {
  dut.carrierHz = 5190e6;
  dut.idleUs = 200.0;
  Transmit();
  Declare({{EVM, 200, 6}, {MASK_40M, 100, 4}}, 5190);
  Run();
  EXPECT_EQ(zr6050ext::LowerSideBandHz(), 5150e6);
  EXPECT_EQ(zr6050ext::UpperSideBandHz(), 5230e6);
  ASSERT_TRUE(zr6050ext::LowerSideBandCapture() && zr6050ext::UpperSideBandCapture());
  EXPECT_EQ(zr6050ext::LowerSideBandCapture()->numSamples, 4 * 103 * 80);
  EXPECT_EQ(zr6050ext::LowerSideBandCapture()->freqCenterHz, 5150e6);
  EXPECT_EQ(zr6050ext::UpperSideBandCapture()->freqCenterHz, 5230e6);
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_MpsFinishCapture"), 3);
  const zrapiCapture& record = *hndl->capturedData;
  EXPECT_EQ(record.numSamples, 6 * 203 * 80) << "the centre capture is back in the record";
  EXPECT_EQ(record.freqCenterHz, 5190e6);
  // The DUT's 1 MHz tone lies 39 MHz above the lower side band's centre:
  // outside its alias-free band, so that capture holds only noise.
  EXPECT_LT(MeanPowerMw(*zr6050ext::LowerSideBandCapture(), 80, 8000), 1e-3);
  EXPECT_EQ(g_captureCnt, 0);
}

// An operation to fail and the code it fails with, then the code the export must return and the
// last error it must leave.
struct RunFault {
  const char* operation;
  int code;
  int expected;
  const char* message;
};

// Failures of the Mps calls come back raised by 2000, and those of the HT40 calls and SetTxRx by
// 1000, e.g. 3 gives 2003 from the sequence build and 1003 from SetTxRx. A failed initiate numbers
// no packets, and each finish case initiates afresh before its fault.
TEST_F(MultiAnalysisRunTest, ClosedLibraryFailuresOfTheRun) {
  dut.carrierHz = 5190e6;
  Transmit();
  Declare({{MASK_40M, 100, 2}}, 5190);
  const RunFault initiateFaults[] = {
      {"ZREXT_MpsTxSequenceBuild", 3, 2003, "Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in sequence build\n"},
      {"ZREXT_MpsInitiateCapture", 6, 2006,
       "[ZRapiExt] Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in intialing the capture\nlastErr: boom\n"},
  };
  for (const auto& c : initiateFaults) {
    SCOPED_TRACE(c.operation);
    ZREMU_InjectFault(c.operation, c.code, "boom", 0);
    EXPECT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), c.expected);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_EQ(zr6050ext::MultiAnalysisPacketCount(), 0);
  }
  const RunFault finishFaults[] = {
      {"ZREXT_MpsFinishCapture", 4, 2004,
       "Error: ZR6050EXT_FinishMultiAnalysisCapture() fails in finishing the capture\n"},
      {"HT40GetSideBandFrequency", 8, 1008, "boom"},
      {"HT40GetSideBandTriggerLevel", 2, 1002, "boom"},
      {"SetTxRx", 3, 1003, "Error: ZR6050EXT_InitiateMultiCapture() fails in setting up Tx and RX\nlastErr: boom\n"},
  };
  hndl->receiverSettings.triggerType = 6;  // side-band trigger levels asked of the instrument
  for (const auto& c : finishFaults) {
    SCOPED_TRACE(c.operation);
    ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
    ZREMU_InjectFault(c.operation, c.code, "boom", 0);
    EXPECT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), c.expected);
    EXPECT_EQ(LastErr(), c.message);
  }
}

// Before any run the side-band step finds no data and returns 9; after a run without a MASK_40M
// entry it returns 12.
TEST_F(MultiAnalysisRunTest, SideBandProcedureNeedsAMask40MEntryAndData) {
  Transmit();
  Declare({{EVM, 100, 2}});
  EXPECT_EQ(_ZR6050EXT_FinishMultiAnalysisCapture(), 9);
  EXPECT_EQ(LastErr(), "Error: _ZR6050EXT_FinishMultiAnalysisCapture() => No data found\n");
  Run();
  EXPECT_EQ(_ZR6050EXT_FinishMultiAnalysisCapture(), 12);
  EXPECT_EQ(LastErr(),
            "Error: _ZR6050EXT_FinishMultiAnalysisCapture() => capture count or capture length specified is "
            "not found for MASK_40M\n");
}

}  // namespace
