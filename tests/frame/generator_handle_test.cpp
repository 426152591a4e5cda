// The waveform generator's handle (MSWF_Init) and its code texts.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "control/zremu_control.h"
#include "frame/generator_handle.h"
#include "frame/call_frame.h"
#include "instrument/api_start.h"
#include "instrument/instrument_state.h"
#include "zr6050ext/zr6050ext.h"

namespace {


// The generator keeps its own codes: the failure of an earlier library call
// stays readable across MSWF_Init, whatever MSWF_Init returns.
class GeneratorHandleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZREMU_Reset();
    // A null buffer fails with code 1 and its message; each test then checks that this earlier
    // failure is still there after MSWF_Init.
    ASSERT_EQ(ZR6050EXT_GetVersion(nullptr, 8), 1);
  }
  static void ExpectEarlierFailureKept() {
    EXPECT_EQ(zr6050ext::LastErrorCode(), 1);
    EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: buffer is null pointer\n");
  }
};

TEST_F(GeneratorHandleTest, AdoptsAGivenHandleWithoutCallingTheInstrument) {
  zrapiHndl* hndl = ZREMU_CreateHandle();
  ASSERT_NE(hndl, nullptr);
  // Clearing the journal after the handle is made means the size check below counts only calls
  // made by MSWF_Init itself.
  ZREMU_ClearJournal();

  EXPECT_EQ(MSWF_Init(hndl), 0);
  EXPECT_EQ(zr6050ext::GeneratorHandle(), hndl);
  EXPECT_EQ(ZREMU_JournalSize(), 0);
  ExpectEarlierFailureKept();
  ZREMU_DestroyHandle(hndl);
}

TEST_F(GeneratorHandleTest, NullHandleStartsTheApiOnAHandleOfItsOwn) {
  // With a null handle, the journal must show zrapiInit with initialize=1 and SetApiMode with
  // access=ZR6050, and the new handle's mode must read ZR6050.
  EXPECT_EQ(MSWF_Init(nullptr), 0);

  zrapiHndl* own = zr6050ext::GeneratorHandle();
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(emu::ApiStarted());
  ASSERT_NE(ZREMU_JournalLast("zrapiInit"), nullptr);
  EXPECT_STREQ(ZREMU_JournalLast("zrapiInit"), "initialize=1");
  ASSERT_NE(ZREMU_JournalLast("SetApiMode"), nullptr);
  EXPECT_STREQ(ZREMU_JournalLast("SetApiMode"), "access=ZR6050");
  EXPECT_EQ(own->emu->apiMode, "ZR6050");
  ExpectEarlierFailureKept();
}

TEST_F(GeneratorHandleTest, ReturnsTheApiStartResultAndStillMakesTheHandle) {
  // The injected code 7 comes back from MSWF_Init as it is, with no library offset added, and a
  // handle is still created.
  ZREMU_InjectFault("zrapiInit", 7, "driver not loaded", 0);
  EXPECT_EQ(MSWF_Init(nullptr), 7);
  EXPECT_NE(zr6050ext::GeneratorHandle(), nullptr);
  ExpectEarlierFailureKept();
}

// A second start replaces the generator handle; the earlier one stays usable
// for whoever still holds it.
TEST_F(GeneratorHandleTest, SecondInitKeepsTheEarlierHandleAlive) {
  ASSERT_EQ(MSWF_Init(nullptr), 0);
  zrapiHndl* first = zr6050ext::GeneratorHandle();
  ASSERT_EQ(MSWF_Init(nullptr), 0);
  zrapiHndl* second = zr6050ext::GeneratorHandle();

  EXPECT_NE(first, second);
  // The first handle still accepts SetApiMode after the second start, which shows the replacement
  // left it alive.
  EXPECT_EQ(first->SetApiMode("SEQUENCE"), 0);
  EXPECT_EQ(first->emu->apiMode, "SEQUENCE");
}

struct CodeText {
  int code;
  const char* text;
};

// Prints a case as "code" and its number in gtest output, for example code3.
void PrintTo(const CodeText& c, std::ostream* os) { *os << "code" << c.code; }

class GeneratorCodeTextTest : public ::testing::TestWithParam<CodeText> {};

TEST_P(GeneratorCodeTextTest, GivesTheTextOfTheCode) {
  EXPECT_STREQ(MSWF_GetErrorString(GetParam().code), GetParam().text);
}

// Codes 0 to 3 have their own texts; 4 and 5 above the range and -1 below it show that any other
// value gets "Unknown error code".
INSTANTIATE_TEST_SUITE_P(
    Codes, GeneratorCodeTextTest,
    ::testing::Values(CodeText{0, "No Errors"},
                      CodeText{1, "Specified mod file contains more than one burst"},
                      CodeText{2, "Power analysis failed on the mod file"},
                      CodeText{3, "Failed to load the specified mod file"},
                      CodeText{4, "Unknown error code"}, CodeText{5, "Unknown error code"},
                      CodeText{-1, "Unknown error code"}));

}  // namespace
