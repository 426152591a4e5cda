// Allocation failures inside the virtual tester's C functions and result
// objects: nothing thrown leaves a C function, nothing handed over leaks.
// The allocation failures come from the program's operator new
// (failing_allocator.h).
#include <gtest/gtest.h>

#include <new>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "emulator/failing_allocator.h"
#include "support/emulator_handle_fixture.h"
#include "zrapi.h"

namespace {

using AllocationFailureTest = EmulatorHandleFixture;

// The journal takes its storage at the first journalled call of the process
// (each test case runs in a process of its own): when that fails the call
// goes unrecorded and still answers the last error text, and the next call
// is journalled.
TEST(JournalAllocationFailureTest, LastErrorTextIsAnsweredWhenTheJournalCannotBeTaken) {
  FailNextAllocation();
  const char* text = ZREXT_GetLastErr();
  EXPECT_TRUE(AllocationFailureTaken());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(ZREMU_JournalSize(), 0);
  ZREXT_GetLastErr();
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_GetLastErr"), 1);
}

// Creating a handle fails as "no handle", whether the handle itself or its
// connection runs out of memory; the next creation works.
TEST_F(AllocationFailureTest, HandleCreationOutOfMemoryGivesNoHandle) {
  FailNextAllocation();
  EXPECT_EQ(ZREMU_CreateHandle(), nullptr);
  EXPECT_TRUE(AllocationFailureTaken());

  ZREMU_InjectOutOfMemory("ConInit");
  EXPECT_EQ(ZREMU_CreateHandle(), nullptr);

  zrapiHndl* other = ZREMU_CreateHandle();
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->IsConnected());
  ZREMU_DestroyHandle(other);
}

// A sub-result whose ownership was handed to the HT40 result is deleted
// when it cannot be stored, and the result stays as it was.
struct ProbeFft : zrapiResultFFT {
  explicit ProbeFft(bool* destroyed) : destroyed_(destroyed) {}
  ~ProbeFft() override { *destroyed_ = true; }
  bool* destroyed_;
};

TEST(Ht40ResultTest, SubResultThatCannotBeStoredIsDeleted) {
  zrapiResultHT40 result;
  bool destroyed = false;
  auto* probe = new ProbeFft(&destroyed);
  FailNextAllocation();
  EXPECT_THROW(result.Add(probe), std::bad_alloc);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(result.numResults, 0);

  bool kept = false;
  result.Add(new ProbeFft(&kept));
  EXPECT_EQ(result.numResults, 1);
  EXPECT_FALSE(kept);
}

}  // namespace
