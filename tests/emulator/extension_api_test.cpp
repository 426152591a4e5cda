// Lifecycle and debug switches of the virtual tester's extension API.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "instrument/extension_state.h"
#include "support/emulator_handle_fixture.h"
#include "zrapi.h"

namespace {

using ExtensionApiTest = EmulatorHandleFixture;

// Pairs a call with a name; the PrintTo overload below makes gtest show that name for each
// parameter.
struct SessionCall {
  const char* name;
  std::function<int()> call;
};

void PrintTo(const SessionCall& c, std::ostream* os) { *os << c.name; }

// The outputs are valid, so only the session state decides whether this call succeeds.
int InitializeMps() {
  int type = 0;
  char model[16];
  return ZREXT_MpsInitialize(&type, model, sizeof model);
}

// Every call that belongs to a session refuses to run outside one: before
// ZREXT_Init and after ZREXT_Terminate.
class SessionCallTest : public ExtensionApiTest, public ::testing::WithParamInterface<SessionCall> {};

TEST_P(SessionCallTest, RefusedOutsideASession) {
  const SessionCall& c = GetParam();
  EXPECT_EQ(c.call(), ZREXT_ERR_NOT_INITIALIZED);
  EXPECT_NE(std::string(ZREXT_GetLastErr()).find("not initialised"), std::string::npos);

  ASSERT_EQ(ZREXT_Init(hndl), 0);
  // A successful call empties the last-error text, including the "not initialised" text left by
  // the refusal above.
  EXPECT_EQ(c.call(), 0) << ZREXT_GetLastErr();
  EXPECT_STREQ(ZREXT_GetLastErr(), "");

  ASSERT_EQ(ZREXT_Terminate(), 0);
  EXPECT_EQ(c.call(), ZREXT_ERR_NOT_INITIALIZED);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SessionCallTest,
    ::testing::Values(SessionCall{"MpsInitialize", InitializeMps},
                      SessionCall{"MpsSeqCacheClear", [] { return ZREXT_MpsSeqCacheClear(); }},
                      SessionCall{"KeepSequenceMode", [] { return ZREXT_DBG_KeepVsaVsgInSequenceMode(1); }},
                      SessionCall{"Loopback", [] { return ZREXT_DBG_EnableLoopbackTest(1); }}));

// Each session allows exactly one successful Terminate; a second one is refused like a call made
// before Init.
TEST_F(ExtensionApiTest, TerminateOutsideASessionFails) {
  EXPECT_EQ(ZREXT_Terminate(), ZREXT_ERR_NOT_INITIALIZED);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  EXPECT_EQ(ZREXT_Terminate(), 0);
  EXPECT_EQ(ZREXT_Terminate(), ZREXT_ERR_NOT_INITIALIZED);
}

// A null handle and a closed handle are both invalid arguments. A refused Init leaves the session
// flag false.
TEST_F(ExtensionApiTest, InitNeedsAConnectedHandle) {
  EXPECT_EQ(ZREXT_Init(nullptr), ZREXT_ERR_INVALID_ARGUMENT);
  ASSERT_EQ(hndl->ConClose(), 0);
  EXPECT_EQ(ZREXT_Init(hndl), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_NE(std::string(ZREXT_GetLastErr()).find("not connected"), std::string::npos);
  EXPECT_FALSE(emu::Ext().initialised);
}

// No session is opened in this test: version and last-error work without one.
TEST_F(ExtensionApiTest, VersionAndLastErrorAnswerAtAnyTime) {
  char text[64] = {0};
  ASSERT_EQ(ZREXT_GetVersion(text, sizeof text), 0);
  EXPECT_EQ(std::strncmp(text, "ZRapiExt", 8), 0) << text;
  EXPECT_EQ(text[std::strlen(text) - 1], '\n');

  // The buffer is pre-filled with '#' to catch writes past the given size. With size 4 the call
  // writes three characters and a terminator, and byte 4 keeps its '#'.
  char small[6];
  std::memset(small, '#', sizeof small);
  ASSERT_EQ(ZREXT_GetVersion(small, 4), 0);
  EXPECT_STREQ(small, "ZRa");
  EXPECT_EQ(small[4], '#');
  EXPECT_EQ(ZREXT_GetVersion(small, 0), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ZREXT_GetVersion(nullptr, 8), ZREXT_ERR_INVALID_ARGUMENT);
  // Reading the text does not clear it.
  EXPECT_STRNE(ZREXT_GetLastErr(), "");
  EXPECT_STREQ(ZREXT_GetLastErr(), ZREXT_GetLastErr());
}

// testerType is the type set on the emulator, modelSize is the buffer size passed in, and model is
// the text expected back.
struct TesterModel {
  int testerType;
  int modelSize;
  const char* model;
};

void PrintTo(const TesterModel& c, std::ostream* os) {
  *os << "type" << c.testerType << "_size" << c.modelSize;
}

class MpsInitializeTest : public ExtensionApiTest, public ::testing::WithParamInterface<TesterModel> {};

TEST_P(MpsInitializeTest, ReportsTypeAndModelInsideTheBuffer) {
  const TesterModel& c = GetParam();
  ZREMU_SetTesterType(c.testerType);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  int type = 0;
  char model[32];
  std::memset(model, '#', sizeof model);

  // The model text is cut to fit the buffer as the version text is: with size 4 the model ZR6050
  // comes back as ZR6. No byte at or past modelSize is written.
  ASSERT_EQ(ZREXT_MpsInitialize(&type, model, c.modelSize), 0);
  EXPECT_EQ(type, c.testerType);
  EXPECT_STREQ(model, c.model);
  EXPECT_EQ(model[c.modelSize], '#');
}

INSTANTIATE_TEST_SUITE_P(Testers, MpsInitializeTest,
                         ::testing::Values(TesterModel{1, 16, "ZR6050"}, TesterModel{1, 4, "ZR6"},
                                           TesterModel{2, 16, "ZR-unsupported"}));

TEST_F(ExtensionApiTest, MpsInitializeRefusesMissingOutputs) {
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  char model[16];
  EXPECT_EQ(ZREXT_MpsInitialize(nullptr, model, sizeof model), ZREXT_ERR_INVALID_ARGUMENT);
  int type = 0;
  EXPECT_EQ(ZREXT_MpsInitialize(&type, model, 0), ZREXT_ERR_INVALID_ARGUMENT);
}

TEST_F(ExtensionApiTest, DebugSwitchesTakeZeroOrOneAndTerminateClearsThem) {
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  EXPECT_EQ(ZREXT_DBG_EnableLoopbackTest(1), 0);
  EXPECT_EQ(ZREXT_DBG_KeepVsaVsgInSequenceMode(1), 0);
  EXPECT_TRUE(emu::Ext().loopback);
  EXPECT_TRUE(emu::Ext().keepSequenceMode);

  // Any value other than 0 or 1 is refused and leaves the current switch state as it was.
  EXPECT_EQ(ZREXT_DBG_EnableLoopbackTest(2), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(ZREXT_DBG_KeepVsaVsgInSequenceMode(-1), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(emu::Ext().loopback);
  EXPECT_TRUE(emu::Ext().keepSequenceMode);

  ASSERT_EQ(ZREXT_Terminate(), 0);
  EXPECT_FALSE(emu::Ext().loopback);
  EXPECT_FALSE(emu::Ext().keepSequenceMode);
}

// The counter is never reset; the test expects absolute counts starting from zero.
int g_cacheClears = 0;
void CountCacheClear() { ++g_cacheClears; }

// Modules that build sequences drop them on a cache clear and at the end of
// the session; a refused call drops nothing.
TEST_F(ExtensionApiTest, CacheClearReachesRegisteredModules) {
  // Clearing reaches the registered callback only on success: the call refused outside a session
  // and the call answered by a fault both leave the count alone. ZREXT_Terminate clears once more,
  // so the count ends at 2.
  emu::RegisterSequenceCacheClear(&CountCacheClear);
  ASSERT_EQ(ZREXT_MpsSeqCacheClear(), ZREXT_ERR_NOT_INITIALIZED);
  EXPECT_EQ(g_cacheClears, 0);
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  ASSERT_EQ(ZREXT_MpsSeqCacheClear(), 0);
  EXPECT_EQ(g_cacheClears, 1);
  ZREMU_InjectFault("ZREXT_MpsSeqCacheClear", 4, "locked", 0);
  ASSERT_EQ(ZREXT_MpsSeqCacheClear(), 4);
  EXPECT_EQ(g_cacheClears, 1);
  ASSERT_EQ(ZREXT_Terminate(), 0);
  EXPECT_EQ(g_cacheClears, 2);
}

}  // namespace
