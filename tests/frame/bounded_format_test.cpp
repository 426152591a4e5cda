// Formatting into fixed storage: cut to fit, always terminated, never past
// the size given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zrcommon/bounded_format.h"

namespace {

// Each size counts the whole storage including the terminator, so size 1 keeps nothing, size 8
// keeps 7 characters and cuts "abc-1234" to "abc-123", and size 9 is the first that fits the 8
// characters.
TEST(BoundedFormat, CutsToFitAndTerminates) {
  const struct {
    std::size_t size;
    const char* expected;
  } cases[] = {{1, ""}, {2, "a"}, {8, "abc-123"}, {9, "abc-1234"}, {64, "abc-1234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[80];
    // Filling with '#' first lets the check on buffer[c.size] show whether the byte just past the
    // given size was written.
    std::memset(buffer, '#', sizeof buffer);
    const std::size_t written = zrcommon::FormatInto(buffer, c.size, "%s-%d", "abc", 1234);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(written, std::strlen(c.expected));
    EXPECT_EQ(buffer[c.size], '#') << "written past the size";
  }
  // Null storage writes nothing and reports 0 characters.
  EXPECT_EQ(zrcommon::FormatInto(nullptr, 10, "%d", 1), 0u);
  EXPECT_EQ(zrcommon::FormatText(5, "%s", "a long text"), "a lon");
  EXPECT_EQ(zrcommon::FormatText(100, "%s", "short"), "short");
}

}  // namespace
