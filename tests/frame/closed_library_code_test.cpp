// Codes from the closed libraries are passed on with their library's offset
// (+1000 instrument API, +2000 extension API). The closed libraries may
// return any int: a code within the offset of INT_MAX is passed on as
// INT_MAX, never wrapped round to a negative number.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "control/zremu_control.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

class ClosedLibraryCodeTest : public CaptureFixture {};

int Initiate() { return ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25); }

TEST_F(ClosedLibraryCodeTest, HugeCodesSaturateInsteadOfOverflowing) {
  const struct {
    const char* operation;
    std::function<int()> call;  // the export that meets the fault (after any set-up it needs)
  } cases[] = {
      {"SetTxRx", Initiate},
      {"ZREXT_MpsTxSequenceBuild", Initiate},
      {"ZREXT_MpsInitiateCapture", Initiate},
      {"ZREXT_MpsSeqCacheClear", ZR6050EXT_SeqCacheClear},
      {"Analyze",
       [] {
         if (Initiate() != 0) return -1;
         if (int rc = ZR6050EXT_FinishMultiCapture()) return rc;
         return ZR6050EXT_AnalyzePower();
       }},
      {"ZREXT_MpsFinishCapture",
       [] { return Initiate() != 0 ? -1 : ZR6050EXT_FinishMultiCapture(); }},
  };
  Transmit();
  for (const auto& c : cases) {
    for (int code : {INT_MAX, INT_MAX - 999}) {
      SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(code));
      ZREMU_InjectFault(c.operation, code, "boom", 0);
      EXPECT_EQ(c.call(), INT_MAX) << LastErr();
      ZREMU_ClearFaults();
    }
  }
  ZREMU_InjectFault("SetTxRx", 7, "boom", 0);
  EXPECT_EQ(Initiate(), 1007) << "an ordinary code keeps its offset";
}

}  // namespace
