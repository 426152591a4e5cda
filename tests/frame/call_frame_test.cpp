// The call frame every export runs: what a body's success, failure or stray
// exception leaves in lastErrorCode and lastErrorMessage.
#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <string>

#include "control/zremu_control.h"
#include "frame/call_frame.h"
#include "zr6050ext/zr6050ext.h"

namespace {


const std::string kLong(2000, 'a');

// What the message buffer can hold: 1023 characters and the terminator.
std::string Bounded(const std::string& text) { return text.substr(0, 1023); }

bool g_ranAfterFailure = false;

struct FrameCase {
  const char* name;
  bool clearFirst;  // RunExport; otherwise RunWithoutClear
  void (*body)();
  int expectedCode;
  std::string expectedMessage;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class CallFrameTest : public ::testing::TestWithParam<FrameCase> {
 protected:
  // The failure of an earlier call, with a message that fills the buffer.
  void SetUp() override {
    ZREMU_Reset();
    const std::string full(zr6050ext::kMessageSize - 1, 'z');
    ASSERT_EQ(zr6050ext::RunExport([&] { zr6050ext::RaiseText(77, full.c_str()); }), 77);
  }
};

TEST_P(CallFrameTest, LeavesCodeAndMessage) {
  const FrameCase& c = GetParam();
  const int rc = c.clearFirst ? zr6050ext::RunExport([&] { c.body(); })
                               : zr6050ext::RunWithoutClear([&] { c.body(); });

  EXPECT_EQ(rc, c.expectedCode);
  EXPECT_EQ(zr6050ext::LastErrorCode(), c.expectedCode);
  EXPECT_EQ(std::string(zr6050ext::LastErrorMessage()), c.expectedMessage);
  EXPECT_FALSE(g_ranAfterFailure);
  if (c.expectedMessage.empty()) {
    // A success leaves no trace of the earlier message anywhere in the buffer.
    const char* message = zr6050ext::LastErrorMessage();
    for (int i = 0; i < zr6050ext::kMessageSize; ++i) {
      ASSERT_EQ(message[i], '\0') << "byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, CallFrameTest,
    ::testing::Values(
        FrameCase{"Success", true, [] {}, 0, ""},
        FrameCase{"Raise", true,
                  [] { zr6050ext::Raise(12, "Error: Incorrect parameter '%s'\n", "evmAll"); }, 12,
                  "Error: Incorrect parameter 'evmAll'\n"},
        FrameCase{"RaiseOverlong", true,
                  [] { zr6050ext::Raise(11, "Error: %s\n", kLong.c_str()); }, 11,
                  Bounded("Error: " + kLong)},
        // A closed library's text is copied, never used as a format.
        FrameCase{"RaiseTextWithPercent", true,
                  [] { zr6050ext::RaiseText(1003, "refused at 50%s %d%%\n"); }, 1003,
                  "refused at 50%s %d%%\n"},
        FrameCase{"RaiseTextOverlong", true, [] { zr6050ext::RaiseText(1005, kLong.c_str()); },
                  1005, Bounded(kLong)},
        FrameCase{"AppendStaysBounded", true,
                  [] {
                    zr6050ext::SetMessage("%s", kLong.c_str() + 1000);
                    zr6050ext::AppendMessage("Number of analysis done: %d\n", 3);
                    zr6050ext::RaiseKeep(9);
                  },
                  9, Bounded(kLong.substr(1000) + "Number of analysis done: 3\n")},
        // An inner export's failure leaves with its code and message; the
        // steps after it do not run.
        FrameCase{"PropagateInnerExport", true,
                  [] {
                    zr6050ext::Propagate(ZR6050EXT_GetVersion(nullptr, 8));
                    g_ranAfterFailure = true;
                  },
                  1, "Error: buffer is null pointer\n"},
        FrameCase{"PropagateSuccess", true, [] { zr6050ext::Propagate(0); }, 0, ""},
        FrameCase{"NoMemory", true, [] { throw std::bad_alloc(); }, 1, "Error: Out of memory\n"},
        // Anything else thrown is a failure too, never a success.
        FrameCase{"StrayException", true, [] { throw 42; }, 1, "Error: Unexpected failure\n"},
        FrameCase{"WithoutClearKeepsTheEarlierFailure", false, [] {}, 77, Bounded(std::string(1023, 'z'))},
        FrameCase{"WithoutClearSetsTheCodeOnly", false,
                  [] { zr6050ext::SetErrorCode(2004); }, 2004,
                  Bounded(std::string(1023, 'z'))}));

}  // namespace
