// Start, stop, version and last-error text of the library, with the
// extension API's failures injected into the virtual tester.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ZRapiExt.h"
#include "store/measurement_store.h"
#include "capture/capture_setup.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "spectrum/segment_masks.h"
#include "waveform/waveform_list.h"
#include "frame/generator_handle.h"
#include "frame/averaging_kinds.h"
#include "frame/call_frame.h"
#include "frame/lifecycle.h"
#include "frame/timer_controls.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {


// The library's own version line, expected at the start of every version buffer; its 32
// characters, newline included, are what the buffer sizes 32 and 33 fall on either side of.
constexpr const char* kVersionLine = "ZR6050Ext: 1.9.0.35 (2012-3-12)\n";

// A reset virtual tester and a connected handle, the library not started.
class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZREMU_Reset();
    hndl = ZREMU_CreateHandle();
    ASSERT_NE(hndl, nullptr);
    // The journal is cleared after the handle is made, so calls made while creating the handle
    // never show up in a test's counts.
    ZREMU_ClearJournal();
  }
  // Tests that destroy the handle themselves make a new one before ending, so TearDown always has
  // a handle to destroy.
  void TearDown() override { ZREMU_DestroyHandle(hndl); }

  zrapiHndl* hndl = nullptr;
};

TEST_F(LifecycleTest, InitWithNullHandleChangesNothing) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  // With the journal cleared after the real start, a size of 0 shows that the null call reached no
  // closed library.
  ZREMU_ClearJournal();

  EXPECT_EQ(ZR6050EXT_Init(nullptr), 1);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: hndl is null pointer\n");
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), hndl);
  EXPECT_TRUE(zr6050ext::LibraryStarted());
  EXPECT_EQ(ZREMU_JournalSize(), 0);
}

TEST_F(LifecycleTest, InitStartsEverythingOnTheHandle) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();

  EXPECT_TRUE(zr6050ext::LibraryStarted());
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), hndl);
  EXPECT_EQ(zr6050ext::GeneratorHandle(), hndl);
  // Both ids start at -1, so a value other than -1 shows that the timer and the logger were made.
  EXPECT_NE(zr6050ext::ReadLibraryTimer().timerId, -1);
  EXPECT_NE(zr6050ext::ReadLibraryTimer().loggerId, -1);
  // EVM is an amplitude ratio in dB (kind 2); the rest are powers in dB (1).
  const std::map<std::string, int, std::less<>> expectedKinds = {
      {"evmAll", 2},           {"rmsPowerNoGap", 1},   {"rmsPower", 1},
      {"pkPower", 1},          {"rmsMaxAvgPower", 1},  {"y", 1},
      {"P_av_each_burst", 1},  {"P_pk_each_burst", 1}, {"P_av_all", 1},
      {"P_peak_all", 1},       {"P_av_no_gap_all", 1}, {"P_av_all_dBm", 1},
      {"P_peak_all_dBm", 1},   {"P_av_no_gap_all_dBm", 1},
      {"POWER_LTS_RMS_DBM", 1}};
  // The whole map is compared, so any name that is missing, extra or has another kind fails the
  // test.
  EXPECT_EQ(zr6050ext::AveragingKinds(), expectedKinds);
  // "N/A" means there is no message of the library's own and no text in the handle.
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
}

// Every call the library makes into the closed libraries, in order, as
// "operation(arguments)".
std::vector<std::string> JournalCalls() {
  std::vector<std::string> calls;
  for (int i = 0; i < ZREMU_JournalSize(); ++i) {
    // Each entry is the journal's operation name with its argument text in brackets, which is the
    // form the expected lists use.
    calls.push_back(std::string(ZREMU_JournalOperation(i)) + "(" + ZREMU_JournalArguments(i) + ")");
  }
  return calls;
}

struct CallOrderCase {
  const char* name;
  // These starts run before the journal is cleared, so only the call under test is recorded.
  int initsBefore;  // successful ZR6050EXT_Init calls before the journal is cleared
  int (*call)(zrapiHndl*);
  std::vector<std::string> expected;
};

void PrintTo(const CallOrderCase& c, std::ostream* os) { *os << c.name; }

class CallOrderTest : public LifecycleTest, public ::testing::WithParamInterface<CallOrderCase> {};

// The start clears the sequence cache before the extension API starts, the
// generator adopts the handle without a call, and the timer and logger are
// made once per process; the stop clears the cache before the release.
TEST_P(CallOrderTest, CallsTheClosedLibrariesInOrder) {
  const CallOrderCase& c = GetParam();
  // Any failed earlier start stops the case here with its message, rather than producing a
  // confusing call list.
  for (int i = 0; i < c.initsBefore; ++i) ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
  ZREMU_ClearJournal();

  EXPECT_EQ(c.call(hndl), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(JournalCalls(), c.expected);
}

// These adapters give both calls the function-pointer type the case needs; TerminateAny ignores
// the handle because ZR6050EXT_Terminate takes none.
int InitOn(zrapiHndl* h) { return ZR6050EXT_Init(h); }
int TerminateAny(zrapiHndl*) { return ZR6050EXT_Terminate(); }

// SecondInit differs from FirstInit only in the missing TIMER_CreateTimer, TIMER_StartTimer and
// LOGGER_CreateLogger entries, and Terminate makes only the two extension-API calls.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallOrderTest,
    ::testing::Values(
        CallOrderCase{"FirstInit", 0, InitOn,
                      {"ZREXT_MpsSeqCacheClear()", "ZREXT_Init(hndl=set)",
                       "ZREXT_MpsInitialize(modelSize=16)",
                       "TIMER_CreateTimer(name=ZR6050EXT; options=0)",
                       "TIMER_StartTimer(timerId=1; label=ZR6050EXT)",
                       "LOGGER_CreateLogger(name=ZR6050EXT; options=0)",
                       "ZREXT_DBG_KeepVsaVsgInSequenceMode(keep=1)"}},
        CallOrderCase{"SecondInit", 1, InitOn,
                      {"ZREXT_MpsSeqCacheClear()", "ZREXT_Init(hndl=set)",
                       "ZREXT_MpsInitialize(modelSize=16)",
                       "ZREXT_DBG_KeepVsaVsgInSequenceMode(keep=1)"}},
        CallOrderCase{"Terminate", 1, TerminateAny,
                      {"ZREXT_MpsSeqCacheClear()", "ZREXT_Terminate()"}}));

struct InitFailureCase {
  const char* operation;
  // The code the closed library is made to return; expectedCode is that code plus 2000, for
  // example 5 gives 2005.
  int injected;
  int expectedCode;
  const char* expectedMessage;
};

void PrintTo(const InitFailureCase& c, std::ostream* os) { *os << c.operation; }

class InitFailureTest : public LifecycleTest,
                        public ::testing::WithParamInterface<InitFailureCase> {};

// Each failing extension-API step stops the start with its code + 2000, the
// handle already bound and nothing after the failing step done.
TEST_P(InitFailureTest, StopsAtTheFailingStep) {
  const InitFailureCase& c = GetParam();
  // The fault is set before the start, so the named step fails on this test's first
  // ZR6050EXT_Init.
  ZREMU_InjectFault(c.operation, c.injected, "refused by test", 0);

  EXPECT_EQ(ZR6050EXT_Init(hndl), c.expectedCode);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), c.expectedMessage);
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), hndl);
  EXPECT_FALSE(zr6050ext::LibraryStarted());
  EXPECT_EQ(zr6050ext::GeneratorHandle(), nullptr);
  EXPECT_EQ(zr6050ext::ReadLibraryTimer().timerId, -1);
  EXPECT_TRUE(zr6050ext::AveragingKinds().empty());
  // A zero count for the last step of a start shows that nothing after the failing step ran.
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_DBG_KeepVsaVsgInSequenceMode"), 0);

  // The caller repeats the start once the tester answers.
  EXPECT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
  EXPECT_TRUE(zr6050ext::LibraryStarted());
}

// Each step has its own message text, and the codes 5 and 7 come back as 2005 and 2007.
INSTANTIATE_TEST_SUITE_P(
    ExtensionSteps, InitFailureTest,
    ::testing::Values(InitFailureCase{"ZREXT_Init", 5, 2005, "Error: Fail to to initialize ZRapiExt\n"},
                      InitFailureCase{"ZREXT_MpsInitialize", 7, 2007, "Error: Fail to initialize MPS\n"}));

TEST_F(LifecycleTest, OtherTesterTypeIsRefusedBeforeTheGeneratorTimerAndTable) {
  // Type 2 is not accepted: the start stops with code 15 after the handle is bound but before the
  // generator, timer or averaging table exist.
  ZREMU_SetTesterType(2);

  EXPECT_EQ(ZR6050EXT_Init(hndl), 15);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(),
               "Error: The tester is not ZR6050. Please connect to ZR6050 tester in order to use "
               "module ZR6050Ext\n");
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), hndl);
  EXPECT_FALSE(zr6050ext::LibraryStarted());
  EXPECT_EQ(zr6050ext::GeneratorHandle(), nullptr);
  EXPECT_EQ(zr6050ext::ReadLibraryTimer().timerId, -1);
  EXPECT_EQ(ZREMU_JournalCount("TIMER_CreateTimer"), 0);
  EXPECT_TRUE(zr6050ext::AveragingKinds().empty());
}

TEST_F(LifecycleTest, FailedCacheClearDoesNotStopTheStart) {
  // The cache-clear fault (code 9) is ignored: the start succeeds and no message is kept, as "N/A"
  // shows.
  ZREMU_InjectFault("ZREXT_MpsSeqCacheClear", 9, "cache busy", 0);
  EXPECT_EQ(ZR6050EXT_Init(hndl), 0);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
}

TEST_F(LifecycleTest, SecondInitKeepsTableAndTimer) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  // The timer's start time and id are read after the first start so they can be compared after the
  // second one.
  const double firstStart = zr6050ext::ReadLibraryTimer().startTime;
  const int timerId = zr6050ext::ReadLibraryTimer().timerId;
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);

  const auto& table = zr6050ext::AveragingKinds();
  EXPECT_EQ(table.size(), 15u);
  ASSERT_EQ(table.count("evmAll"), 1u);
  EXPECT_EQ(table.at("evmAll"), 2);
  EXPECT_EQ(zr6050ext::ReadLibraryTimer().timerId, timerId);
  EXPECT_EQ(zr6050ext::ReadLibraryTimer().startTime, firstStart);
  // One TIMER_CreateTimer across two starts, but two ZREXT_Init calls: the extension API is
  // started again each time, and the timer is not made again.
  EXPECT_EQ(ZREMU_JournalCount("TIMER_CreateTimer"), 1);
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_Init"), 2);
}

TEST_F(LifecycleTest, InitBindsAnotherHandle) {
  zrapiHndl* other = ZREMU_CreateHandle();
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  // A start on another handle moves both the binding and the generator handle to that handle.
  ASSERT_EQ(ZR6050EXT_Init(other), 0);
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), other);
  EXPECT_EQ(zr6050ext::GeneratorHandle(), other);
  // The library is stopped before the handle is destroyed, following the normal shutdown order.
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(other);
}

struct TerminateCase {
  int cacheClearFault;  // 0: none
  int terminateFault;   // 0: none
  int expectedCode;
};

// Names a case such as "clear4_release6" after its two faults.
void PrintTo(const TerminateCase& c, std::ostream* os) {
  *os << "clear" << c.cacheClearFault << "_release" << c.terminateFault;
}

class TerminateTest : public LifecycleTest, public ::testing::WithParamInterface<TerminateCase> {};

// Only the extension API's release decides the result; no message is written
// and the handle stays bound.
TEST_P(TerminateTest, ReportsTheReleaseOnly) {
  const TerminateCase& c = GetParam();
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  // A fault is injected only when the case asks for one, since 0 means none.
  if (c.cacheClearFault) ZREMU_InjectFault("ZREXT_MpsSeqCacheClear", c.cacheClearFault, "x", 0);
  if (c.terminateFault) ZREMU_InjectFault("ZREXT_Terminate", c.terminateFault, "y", 0);

  EXPECT_EQ(ZR6050EXT_Terminate(), c.expectedCode);
  EXPECT_EQ(zr6050ext::LastErrorCode(), c.expectedCode);
  // Even a failed release leaves the message empty; only the code holds the result.
  EXPECT_EQ(zr6050ext::LastErrorMessage()[0], '\0');
  EXPECT_EQ(zr6050ext::BoundHandlePointer(), hndl);
  EXPECT_FALSE(zr6050ext::LibraryStarted());
  // The averaging table is kept through the stop, with all 15 entries.
  EXPECT_EQ(zr6050ext::AveragingKinds().size(), 15u);
}

// A cache-clear fault of 4 never changes the result, while a release fault of 6 always comes back
// as 2006.
INSTANTIATE_TEST_SUITE_P(Faults, TerminateTest,
                         ::testing::Values(TerminateCase{0, 0, 0}, TerminateCase{4, 0, 0},
                                           TerminateCase{0, 6, 2006}, TerminateCase{4, 6, 2006}));

TEST_F(LifecycleTest, StartAgainAfterTerminate) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  ASSERT_EQ(ZR6050EXT_Terminate(), 0);
  // A stopped library refuses an instrument export with code 1, and the same export succeeds again
  // after the next start.
  EXPECT_EQ(ZR6050EXT_SetCaptureTimeOut(2.0), 1);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(ZR6050EXT_SetCaptureTimeOut(2.0), 0) << ZR6050EXT_GetLastErr();
}

// The caller may destroy its handle once the library is stopped (the order
// of a normal shutdown): the library keeps the pointer but neither the
// last-error text nor the generator follows it until the next start.
TEST_F(LifecycleTest, StoppedLibraryNeverFollowsTheCallersHandle) {
  double v = 0.0;
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  ASSERT_EQ(ZR6050EXT_Terminate(), 0);
  // Text written into the handle after the stop must not appear in the last-error text, because
  // the stopped library does not read the handle.
  std::snprintf(hndl->errorText, sizeof hndl->errorText, "left in the handle");
  ZREMU_ClearJournal();
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
  // The generator returns 3 without any LoadSignalFile call, so it does not use the stopped
  // library's handle.
  EXPECT_EQ(MSWF_AddWaveform("a.mod", &v, &v, &v, &v, &v), 3);
  EXPECT_EQ(ZREMU_JournalCount("LoadSignalFile"), 0);

  // The pointer the library still keeps now points at freed memory, and both calls below must run
  // without reading it.
  ZREMU_DestroyHandle(hndl);
  hndl = nullptr;
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
  EXPECT_EQ(MSWF_AddWaveform("a.mod", &v, &v, &v, &v, &v), 3);

  hndl = ZREMU_CreateHandle();
  ASSERT_NE(hndl, nullptr);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
  std::snprintf(hndl->errorText, sizeof hndl->errorText, "from the new handle");
  // After a new start, the new handle's text is read again.
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "from the new handle");
  EXPECT_EQ(MSWF_AddWaveform("a.mod", &v, &v, &v, &v, &v), 3);
  // The count of 1 comes only from the call after the new start, since the journal was cleared
  // after the stop.
  EXPECT_EQ(ZREMU_JournalCount("LoadSignalFile"), 1);
}

// Stopping and starting again keeps what earlier calls declared, captured and
// measured: only the caller's next capture or New empties it.
TEST_F(LifecycleTest, RestartKeepsEveryStore) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  ZREMU_DutTransmitter dut{};
  // A transmitter with default settings gives the captures below a signal to capture.
  ZREMU_DutDefaults(&dut);
  ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError();
  // A multi-analysis run of two packets, then a plain capture armed after it.
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(4, 2412.0, 0.0, 0, 2, -25.0), 0) << ZR6050EXT_GetLastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER, 100, 2), 0) << ZR6050EXT_GetLastErr();
  ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << ZR6050EXT_GetLastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << ZR6050EXT_GetLastErr();
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(9, 2412.0, 0.0, 100, 0, 4, 2, -25.0), 0) << ZR6050EXT_GetLastErr();
  // Stores one result set under rmsPower, which is read again after the restart.
  zr6050ext::FileScalar("rmsPower", -12.5);
  ASSERT_EQ(ZR6050EXT_AddUserDefinedUpperSegmentsMask(0, 9.0, 0.0, 11.0, -20.0, 20.0, -28.0, 30.0, -40.0), 0);
  int index = -1;
  // index receives the position of the added file in the waveform list.
  ASSERT_EQ(zr6050ext::ListAdd("a.mod", 0.0, 0.0, &index), 0);

  ASSERT_EQ(ZR6050EXT_Terminate(), 0);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();

  int sets = 0;
  EXPECT_EQ(ZR6050EXT_GetNumberOfResultSet("rmsPower", &sets), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(sets, 1);
  // CaptureDataRate 9 and g_captureCnt 4 match the arguments of the last plain
  // InitiateMultiCapture, not those of the multi-analysis run before it.
  EXPECT_EQ(g_captureCnt, 4);
  EXPECT_EQ(zr6050ext::CaptureDataRate(), 9);
  EXPECT_EQ(zr6050ext::MultiAnalysisTable().size(), 1u);
  // One table entry for the one AddMultiAnalysisCapture, and one packet offset for each of its two
  // packets.
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketOffsets().size(), 2u);
  EXPECT_EQ(zr6050ext::UserSegmentsMask(zr6050ext::MaskSide::Upper, false).size(), 5u);
  EXPECT_EQ(zr6050ext::ListFiles().size(), 1u);
}

struct InstrumentExport {
  const char* name;
  int (*call)();
};

void PrintTo(const InstrumentExport& c, std::ostream* os) { *os << c.name; }

int GetSpecificCaptureOfPacket0() {
  zrapiCapture packet;
  ZR6050EXT_FLAG isHT40 = 0;
  const int rc = ZR6050EXT_GetSpecificCapture(0, &packet, &isHT40);
  // When the packet is not HT40, its sample pointers are cleared before the packet goes out of
  // scope.
  if (isHT40 == 0) packet.realSamples = packet.imagSamples = nullptr;  // borrowed, if anything
  return rc;
}

int GetRxPerResultsOf4() {
  // Each array holds 4 values, matching the count of 4 passed to the call.
  double level[4], ackMax[4], ackMin[4], per[4];
  int count = 0;
  return ZR6050EXT_GetRxPerResults(level, ackMax, ackMin, per, 4, &count);
}

class InstrumentExportTest : public LifecycleTest,
                             public ::testing::WithParamInterface<InstrumentExport> {
 protected:
  void ExpectRefusedWithoutACall(const char* when) {
    // The journal is cleared right before the call, so an empty journal proves that the refused
    // export made no call at all.
    ZREMU_ClearJournal();
    EXPECT_EQ(GetParam().call(), 1) << when;
    EXPECT_STREQ(ZR6050EXT_GetLastErr(),
                 "Error: The library is not initialised. Call ZR6050EXT_Init with a connected "
                 "handle first\n")
        << when;
    // gtest evaluates the text after the check only when the check fails, so operation 0 is read
    // only when the journal holds an entry.
    EXPECT_EQ(ZREMU_JournalSize(), 0) << when << ": first call " << ZREMU_JournalOperation(0);
  }
};

// Exports that drive the instrument refuse to run on a library that was never
// started, whose start failed or that was stopped, and touch the tester not
// at all, instead of using a handle the extension API no longer serves.
TEST_P(InstrumentExportTest, RefusedUnlessStarted) {
  ExpectRefusedWithoutACall("never started");

  // Type 3 is refused with code 15, so the library stays not started; type 1 below is accepted.
  ZREMU_SetTesterType(3);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 15);
  ExpectRefusedWithoutACall("start refused");

  ZREMU_SetTesterType(1);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
  ASSERT_EQ(ZR6050EXT_Terminate(), 0);
  ExpectRefusedWithoutACall("after Terminate");
}

// The list also covers the inner _ZR6050EXT_FinishMultiAnalysisCapture, which refuses in the same
// way as the export.
INSTANTIATE_TEST_SUITE_P(
    Exports, InstrumentExportTest,
    ::testing::Values(
        InstrumentExport{"SetCaptureTimeOut", [] { return ZR6050EXT_SetCaptureTimeOut(1.0); }},
        InstrumentExport{"InitiateMultiCapture",
                         [] { return ZR6050EXT_InitiateMultiCapture(4, 2412, -10, 300, 1, 2, 2, -25); }},
        InstrumentExport{"InitiateMultiCaptureHT40",
                         [] { return ZR6050EXT_InitiateMultiCaptureHT40(20, 5190, -10, 300, 1, 2, 2, -25); }},
        InstrumentExport{"InitiateMultiCaptureWType",
                         [] { return ZR6050EXT_InitiateMultiCaptureWType(4, 2412, -10, 300, 1, 2, 2, -25, 0); }},
        InstrumentExport{"FinishMultiCapture", [] { return ZR6050EXT_FinishMultiCapture(); }},
        InstrumentExport{"GetSpecificCapture", GetSpecificCaptureOfPacket0},
        InstrumentExport{"SaveCapture", [] { return ZR6050EXT_SaveCapture("refused", 0); }},
        InstrumentExport{"RxPer", [] { return ZR6050EXT_RxPer(0, 2412, -60, -70, 1, 100, 3, -10, 0); }},
        InstrumentExport{"GetRxPerResults", GetRxPerResultsOf4},
        InstrumentExport{"LoadMultiSegmentWaveFile",
                         [] { return ZR6050EXT_LoadMultiSegmentWaveFile("a.mod", "a.txt"); }},
        InstrumentExport{"VsgSingleSegmentPlay",
                         [] { return ZR6050EXT_VsgSingleSegmentPlay(0, 1, 2412, -50, 3); }},
        InstrumentExport{"VsgSingleSegmentStop", [] { return ZR6050EXT_VsgSingleSegmentStop(); }},
        InstrumentExport{"VsgPlayBluetoothDirtyPacket",
                         [] { return ZR6050EXT_VsgPlayBluetoothDirtyPacket(2402, -50, 3, nullptr); }},
        InstrumentExport{"Analyze80211ag", [] { return ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1); }},
        InstrumentExport{"Analyze80211b", [] { return ZR6050EXT_Analyze80211b(1, 1, 1); }},
        InstrumentExport{"Analyze80211nSISO", [] { return ZR6050EXT_Analyze80211nSISO(1, 1, 0, 1, 0, 2); }},
        InstrumentExport{"Analyze80211nComposite",
                         [] { return ZR6050EXT_Analyze80211nComposite(1, 1, 0, 1, 0, 2); }},
        InstrumentExport{"AnalyzeFFT", [] { return ZR6050EXT_AnalyzeFFT(100e3, 0, 0); }},
        InstrumentExport{"AnalyzeMaskMeasurement", [] { return ZR6050EXT_AnalyzeMaskMeasurement(1, 0.99); }},
        InstrumentExport{"AnalyzePower", [] { return ZR6050EXT_AnalyzePower(); }},
        InstrumentExport{"AnalyzePowerLts", [] { return ZR6050EXT_AnalyzePowerLts(); }},
        InstrumentExport{"AnalyzePowerRamp80211b", [] { return ZR6050EXT_AnalyzePowerRamp80211b(); }},
        InstrumentExport{"AnalyzeBluetooth", [] { return ZR6050EXT_AnalyzeBluetooth(0, 0); }},
        InstrumentExport{"AnalyzeSpectralMeasurement", [] { return ZR6050EXT_AnalyzeSpectralMeasurement(10); }},
        InstrumentExport{"NewMultiAnalysisCapture",
                         [] { return ZR6050EXT_NewMultiAnalysisCapture(4, 2412, -10, 1, 2, -25); }},
        InstrumentExport{"InitiateMultiAnalysisCapture", [] { return ZR6050EXT_InitiateMultiAnalysisCapture(); }},
        InstrumentExport{"FinishMultiAnalysisCapture", [] { return ZR6050EXT_FinishMultiAnalysisCapture(); }},
        InstrumentExport{"InnerFinishMultiAnalysisCapture", [] { return _ZR6050EXT_FinishMultiAnalysisCapture(); }},
        InstrumentExport{"FinalizeMultiSegmentWaveform", [] { return ZR6050EXT_FinalizeMultiSegmentWaveform(); }}));

// ---- Last-error text ----

TEST_F(LifecycleTest, LastErrBeforeAnyStartIsNotAvailable) {
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
}

TEST_F(LifecycleTest, LastErrFallsBackToTheHandleText) {
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0);
  std::strcpy(hndl->errorText, "instrument says no");
  // EXPECT_EQ on pointers checks that the handle's own buffer is returned, not a copy of it.
  EXPECT_EQ(ZR6050EXT_GetLastErr(), hndl->errorText);

  ASSERT_EQ(ZR6050EXT_GetVersion(nullptr, 8), 1);
  // The library's own message comes before the handle's text.
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: buffer is null pointer\n");
  // Reading the text clears nothing.
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: buffer is null pointer\n");
  EXPECT_EQ(zr6050ext::LastErrorCode(), 1);

  hndl->errorText[0] = '\0';
  char buffer[64];
  ASSERT_EQ(ZR6050EXT_GetVersion(buffer, sizeof buffer), 0);
  // With the handle's text emptied, a successful call that clears the library's message brings
  // back "N/A".
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
}

// ---- Version ----

std::string ExtensionVersionText() {
  char text[256] = {0};
  // The extension API's version text is read directly, so the tests can build the full expected
  // string.
  EXPECT_EQ(ZREXT_GetVersion(text, sizeof text), 0);
  return text;
}

TEST_F(LifecycleTest, VersionIsTheLibraryLineThenTheExtensionText) {
  const std::string extension = ExtensionVersionText();
  ASSERT_FALSE(extension.empty());
  char buffer[64];
  // Filling with 'x' makes a missing terminator show up as trailing characters in the compared
  // string.
  std::memset(buffer, 'x', sizeof buffer);

  // Works before ZR6050EXT_Init as well.
  ASSERT_EQ(ZR6050EXT_GetVersion(buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), kVersionLine + extension);
  // A 32-character line means a 32-byte buffer keeps the line without its newline.
  EXPECT_EQ(std::strlen(kVersionLine), 32u);
}

TEST_F(LifecycleTest, VersionWithoutTheExtensionTextWhenItFails) {
  // With the extension's version failing (code 4), the call still succeeds, writes only the
  // library's line and keeps no message.
  ZREMU_InjectFault("ZREXT_GetVersion", 4, "no version", 0);
  char buffer[64];
  EXPECT_EQ(ZR6050EXT_GetVersion(buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, kVersionLine);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "N/A");
}

struct SmallBufferCase {
  int bufferSize;
  int expectedCode;
};

void PrintTo(const SmallBufferCase& c, std::ostream* os) { *os << "size" << c.bufferSize; }

class VersionBufferTest : public LifecycleTest,
                          public ::testing::WithParamInterface<SmallBufferCase> {};

// A short buffer gets as much of the text as fits, always terminated, and
// nothing past its size is touched; a size below 1 is refused.
TEST_P(VersionBufferTest, StaysInsideTheBuffer) {
  const SmallBufferCase& c = GetParam();
  const std::string full = kVersionLine + ExtensionVersionText();
  char buffer[128];
  std::memset(buffer, '#', sizeof buffer);

  ASSERT_EQ(ZR6050EXT_GetVersion(buffer, c.bufferSize), c.expectedCode);
  if (c.expectedCode == 0) {
    // A buffer of size n keeps n - 1 characters plus the terminator; for example, size 10 keeps
    // the first 9 characters.
    const auto kept = static_cast<std::size_t>(c.bufferSize - 1);
    EXPECT_EQ(std::string(buffer), full.substr(0, kept));
    // Every byte from the given size onward must still be the '#' filler.
    for (std::size_t i = static_cast<std::size_t>(c.bufferSize); i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '#') << "byte " << i;
    }
  } else {
    // The refusal message quotes the size passed, for example "bufferSize = -5".
    EXPECT_EQ(ZR6050EXT_GetLastErr(),
              "Error: Incorrect parameter.  bufferSize = " + std::to_string(c.bufferSize) + "\n");
    // A refused call leaves even the first byte unwritten.
    EXPECT_EQ(buffer[0], '#');
  }
}

// Size 1 gives an empty string, 32 keeps the line without its newline, 33 keeps the whole line, 40
// adds 7 characters of the extension text, and 0 and -5 are refused with code 12.
INSTANTIATE_TEST_SUITE_P(Sizes, VersionBufferTest,
                         ::testing::Values(SmallBufferCase{1, 0}, SmallBufferCase{10, 0},
                                           SmallBufferCase{32, 0}, SmallBufferCase{33, 0},
                                           SmallBufferCase{40, 0}, SmallBufferCase{0, 12},
                                           SmallBufferCase{-5, 12}));

}  // namespace
