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

// Calls whose texts pass the journal's 2 MiB: the oldest drop out, every
// call still held reads back whole and in order, and the newest is last.
TEST(JournalBoundTest, LongTextsKeepTheNewestCallsWhole) {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  const struct {
    const char* label;
    std::size_t nameLength;
    int calls;
  } cases[] = {
      {"texts of 10 kB wrap the block several times", 10000, 700},
      {"texts of odd lengths leave odd room at the end", 7777, 601},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ZREMU_ClearJournal();
    for (int n = 0; n < c.calls; ++n) {
      std::string name = std::to_string(n) + "_";
      name.resize(c.nameLength, 'x');
      hndl->LoadSignalFile(name.c_str());
    }
    const int held = ZREMU_JournalSize();
    const std::size_t entryBytes = c.nameLength + 64;
    EXPECT_GE(held, static_cast<int>((2u << 20) / entryBytes) - 2);
    EXPECT_LT(held, c.calls);
    for (int i = 0; i < held; ++i) {
      std::string name = std::to_string(c.calls - held + i) + "_";
      name.resize(c.nameLength, 'x');
      ASSERT_EQ(ZREMU_JournalArguments(i), "file=" + name) << i;
      ASSERT_STREQ(ZREMU_JournalOperation(i), "LoadSignalFile");
    }
  }
  // An argument longer than the journal keeps is cut, not refused.
  const std::string huge(40000, 'y');
  hndl->LoadSignalFile(huge.c_str());
  EXPECT_EQ(ZREMU_JournalLast("LoadSignalFile"), "file=" + huge.substr(0, 16384 - 5));
  ZREMU_DestroyHandle(hndl);
}

}  // namespace
