// The virtual tester's control interface: fault injection, call journal,
// reset and handle creation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "ZRapiExt.h"
#include "ZRkit_Logger.h"
#include "ZRkit_Timer.h"
#include "control/zremu_control.h"
#include "instrument/extension_state.h"
#include "support/emulator_handle_fixture.h"
#include "zrapi.h"

namespace {

class ControlTest : public EmulatorHandleFixture {
 protected:
  void SetUp() override {
    EmulatorHandleFixture::SetUp();
    ZREMU_ClearJournal();
  }
};

// Closing the connection through ConClose is what makes IsConnected turn false; a freshly created
// handle starts connected.
TEST_F(ControlTest, CreatedHandleIsConnected) {
  EXPECT_TRUE(hndl->IsConnected());
  EXPECT_EQ(hndl->ConClose(), 0);
  EXPECT_FALSE(hndl->IsConnected());
}

TEST_F(ControlTest, OneShotFaultHitsOnlyTheNextCall) {
  // The last argument chooses how long the fault stays armed: 0 answers only the next call to that
  // operation, 1 answers every call (see EveryCallFaultStaysUntilCleared). Here SetTxRx returns 42
  // with the given text once, then 0 with an empty error text.
  ZREMU_InjectFault("SetTxRx", 42, "front end overheated", 0);
  EXPECT_EQ(hndl->SetTxRx(), 42);
  EXPECT_STREQ(hndl->errorText, "front end overheated");
  EXPECT_EQ(hndl->SetTxRx(), 0);
  EXPECT_STREQ(hndl->errorText, "");
}

// A call that would fail on its own still answers with the armed fault and
// consumes it.
TEST_F(ControlTest, ArmedFaultAnswersAnAnalyzeWithoutCapture) {
  ZREMU_InjectFault("Analyze", 21, "analyser busy", 0);
  EXPECT_EQ(hndl->Analyze(), 21);
  EXPECT_STREQ(hndl->errorText, "analyser busy");
  // Once the armed fault is used up, Analyze gives its own answer of 9. The journal counts 2, so a
  // call answered by a fault is still recorded.
  EXPECT_EQ(hndl->Analyze(), 9);
  EXPECT_EQ(ZREMU_JournalCount("Analyze"), 2);
}

// Running out of memory inside the tester never leaves one of its C
// functions as an exception: each returns its library's internal-failure
// code (the extension API with a text naming the call), once; the next call
// works. The handle's C++ methods pass the exception on to their caller.
TEST_F(ControlTest, OutOfMemoryStaysInsideTheCFunctions) {
  // A session is opened first so the extension calls get past their session check. ZREXT_Init is
  // itself one of the cases and answers 0 when it is called again.
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  int id = 0;
  // code is the answer expected while the allocation fails; codeAfter is the normal answer on the
  // very next call. For MpsFinishCapture that normal answer is ZREXT_ERR_SEQUENCE, not 0.
  struct Case {
    const char* operation;
    std::function<int()> call;
    int code;
    int codeAfter;
  };
  const Case cases[] = {
      {"ZREXT_Init", [&] { return ZREXT_Init(hndl); }, ZREXT_ERR_INTERNAL, 0},
      {"ZREXT_MpsSeqCacheClear", [] { return ZREXT_MpsSeqCacheClear(); }, ZREXT_ERR_INTERNAL, 0},
      {"ZREXT_MpsFinishCapture", [] { return ZREXT_MpsFinishCapture(); }, ZREXT_ERR_INTERNAL,
       ZREXT_ERR_SEQUENCE},
      {"ZREXT_VsgSingleSegmentStop", [] { return ZREXT_VsgSingleSegmentStop(); }, ZREXT_ERR_INTERNAL, 0},
      {"TIMER_CreateTimer", [&] { return TIMER_CreateTimer("t", &id, 0); }, 4, 0},
      {"LOGGER_CreateLogger", [&] { return LOGGER_CreateLogger("l", &id, 0); }, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    ZREMU_InjectOutOfMemory(c.operation);
    EXPECT_EQ(c.call(), c.code);
    // Only the extension calls set the ZREXT last-error text, so the timer and logger cases are
    // checked by their return code alone.
    if (c.code == ZREXT_ERR_INTERNAL) {
      EXPECT_EQ(std::string(ZREXT_GetLastErr()), std::string(c.operation) + ": out of memory");
    }
    EXPECT_EQ(c.call(), c.codeAfter);
  }
  // The handle's C++ method lets std::bad_alloc through. The throw still uses up the injected
  // failure, because the next SetTxRx returns 0.
  ZREMU_InjectOutOfMemory("SetTxRx");
  EXPECT_THROW(hndl->SetTxRx(), std::bad_alloc);
  EXPECT_EQ(hndl->SetTxRx(), 0);
}

TEST_F(ControlTest, EveryCallFaultStaysUntilCleared) {
  ZREMU_InjectFault("ZREXT_GetVersion", 9, "version store corrupt", 1);
  char text[64];
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ZREXT_GetVersion(text, sizeof text), 9);
    EXPECT_STREQ(ZREXT_GetLastErr(), "version store corrupt");
  }
  // Successful calls leave an empty error text, so the cleared fault also shows as "" from
  // ZREXT_GetLastErr.
  ZREMU_ClearFaults();
  EXPECT_EQ(ZREXT_GetVersion(text, sizeof text), 0);
  EXPECT_STREQ(ZREXT_GetLastErr(), "");
}

TEST_F(ControlTest, LaterArmingReplacesTheEarlier) {
  // The second arming replaces the first completely, persistence flag included. After the one-shot
  // "second" fault fires, the every-call "first" fault does not come back.
  ZREMU_InjectFault("SetTxRx", 5, "first", 1);
  ZREMU_InjectFault("SetTxRx", 6, "second", 0);
  EXPECT_EQ(hndl->SetTxRx(), 6);
  EXPECT_EQ(hndl->SetTxRx(), 0);
}

TEST_F(ControlTest, FaultOfOneOperationLeavesOthersAlone) {
  ZREMU_InjectFault("ZREXT_MpsInitialize", 3, "busy", 0);
  EXPECT_EQ(hndl->SetTxRx(), 0);
  EXPECT_EQ(ZREXT_Init(hndl), 0);
  int type = 0;
  // The fault answers even though model is null with size 0, which MpsInitialize would otherwise
  // refuse with ZREXT_ERR_INVALID_ARGUMENT. So the armed fault is checked before the arguments.
  EXPECT_EQ(ZREXT_MpsInitialize(&type, nullptr, 0), 3);
}

TEST_F(ControlTest, JournalKeepsCallsInOrderWithArguments) {
  // The value written to rfFreqHz appears in the journal text under the key rxFreqHz, formatted as
  // 5.18e+09.
  hndl->receiverSettings.rfFreqHz = 5180e6;
  ASSERT_EQ(hndl->SetTxRx(), 0);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  ASSERT_EQ(ZREXT_DBG_EnableLoopbackTest(1), 0);

  ASSERT_EQ(ZREMU_JournalSize(), 3);
  EXPECT_STREQ(ZREMU_JournalOperation(0), "SetTxRx");
  EXPECT_STREQ(ZREMU_JournalOperation(1), "ZREXT_Init");
  EXPECT_STREQ(ZREMU_JournalOperation(2), "ZREXT_DBG_EnableLoopbackTest");
  EXPECT_NE(std::string(ZREMU_JournalArguments(0)).find("rxFreqHz=5.18e+09"), std::string::npos)
      << ZREMU_JournalArguments(0);
  EXPECT_STREQ(ZREMU_JournalArguments(2), "enable=1");
  // Any index outside 0 to size-1, including a negative one, reads back as nullptr rather than
  // failing.
  EXPECT_EQ(ZREMU_JournalOperation(3), nullptr);
  EXPECT_EQ(ZREMU_JournalOperation(-1), nullptr);
  EXPECT_EQ(ZREMU_JournalCount("SetTxRx"), 1);
  EXPECT_EQ(ZREMU_JournalLast("ZREXT_Terminate"), nullptr);

  ZREMU_ClearJournal();
  EXPECT_EQ(ZREMU_JournalSize(), 0);
}

TEST_F(ControlTest, ResetReturnsEveryModuleToItsLoadState) {
  // Type 4 is set before the reset. Afterwards MpsInitialize reports type 1, which shows the reset
  // also restores the tester type.
  ZREMU_SetTesterType(4);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  ASSERT_EQ(ZREXT_DBG_EnableLoopbackTest(1), 0);
  int timerId = -1;
  ASSERT_EQ(TIMER_CreateTimer("t", &timerId, 0), 0);
  ZREMU_InjectFault("SetTxRx", 5, "armed", 1);

  ZREMU_Reset();

  EXPECT_EQ(ZREMU_JournalSize(), 0);
  EXPECT_FALSE(emu::Ext().initialised);
  EXPECT_FALSE(emu::Ext().loopback);
  EXPECT_EQ(hndl->SetTxRx(), 0);
  // The timer created before the reset is unknown afterwards, so starting it fails with 2.
  EXPECT_EQ(TIMER_StartTimer(timerId, "t", nullptr), 2);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  int type = 0;
  ASSERT_EQ(ZREXT_MpsInitialize(&type, nullptr, 0), 0);
  EXPECT_EQ(type, 1);
}

}  // namespace
