// The virtual tester's call journal keeps the most recent calls only, so a
// program that runs for weeks does not grow it without end.
#include <gtest/gtest.h>

#include <string>

#include "control/zremu_control.h"
#include "zrapi.h"

namespace {

TEST(JournalBoundTest, KeepsTheLastTenThousandCalls) {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  // Journalled, then refused: the files do not exist.
  for (int n = 0; n < 10050; ++n) {
    hndl->LoadSignalFile(("missing_" + std::to_string(n) + ".sig").c_str());
  }
  EXPECT_EQ(ZREMU_JournalSize(), 10000);
  EXPECT_EQ(ZREMU_JournalCount("LoadSignalFile"), 10000);
  EXPECT_NE(std::string(ZREMU_JournalArguments(0)).find("missing_50.sig"), std::string::npos)
      << ZREMU_JournalArguments(0);
  EXPECT_NE(std::string(ZREMU_JournalLast("LoadSignalFile")).find("missing_10049.sig"), std::string::npos);
  ZREMU_DestroyHandle(hndl);
}

}  // namespace
