// The JSON reader behind capture-file metadata: string escapes decode to
// UTF-8, malformed escapes and lone surrogates are refused with a reason,
// and the structural errors a damaged file shows are caught.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "files/json_value.h"

namespace {

struct JsonCase {
  const char* label;
  std::string document;
  bool valid;
  std::string expected;  // the decoded string when valid, else a fragment of the reason
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.label; }

class JsonStringTest : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringTest, DecodesOrRefuses) {
  const JsonCase& c = GetParam();
  emu::JsonValue value;
  std::string error;
  const bool parsed = emu::ParseJson("{\"k\": " + c.document + "}", value, error);
  ASSERT_EQ(parsed, c.valid) << error;
  if (c.valid) {
    const emu::JsonValue* k = value.Find("k");
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(k->kind, emu::JsonValue::Kind::String);
    EXPECT_EQ(k->text, c.expected);
  } else {
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find(" at byte "), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringTest,
    ::testing::Values(
        JsonCase{"plain escapes", R"("a\"b\\c\/d\b\f\n\r\t")", true, "a\"b\\c/d\b\f\n\r\t"},
        JsonCase{"ASCII escape", R"("\u0041\u007a")", true, "Az"},
        JsonCase{"two-byte character", R"("\u00E9")", true, "\xC3\xA9"},
        JsonCase{"three-byte character", R"("\u20ac")", true, "\xE2\x82\xAC"},
        JsonCase{"surrogate pair", R"("\uD83D\uDE00")", true, "\xF0\x9F\x98\x80"},
        JsonCase{"highest code point", R"("\uDBFF\uDFFF")", true, "\xF4\x8F\xBF\xBF"},
        JsonCase{"raw UTF-8 kept", "\"\xC3\xA9\"", true, "\xC3\xA9"},
        JsonCase{"plus sign in escape", R"("\u+123")", false, "four hexadecimal digits"},
        JsonCase{"minus sign in escape", R"("\u-12a")", false, "four hexadecimal digits"},
        JsonCase{"space in escape", R"("\u 123")", false, "four hexadecimal digits"},
        JsonCase{"hex prefix in escape", R"("\u0x12")", false, "four hexadecimal digits"},
        JsonCase{"three digits", R"("\u123")", false, "four hexadecimal digits"},
        JsonCase{"lone high surrogate", R"("\uD800x")", false, "high surrogate without its low"},
        JsonCase{"high surrogate twice", R"("\uD800\uD800")", false, "high surrogate without its low"},
        JsonCase{"high surrogate then a plain escape", R"("\uD800\n")", false, "high surrogate without its low"},
        JsonCase{"lone low surrogate", R"("\uDC00")", false, "lone low surrogate"},
        JsonCase{"unknown escape", R"("\x41")", false, "bad escape"},
        JsonCase{"control character", "\"a\tb\"", false, "control character"},
        JsonCase{"unterminated", R"("abc)", false, "unterminated string"}));

TEST(JsonValueTest, RefusesDamagedDocumentsWithTheReason) {
  const struct {
    std::string document;
    const char* reason;
  } cases[] = {
      {"", "unexpected end"},
      {"\"\\u12", "short \\u escape"},
      {"{\"a\": 1,}", "expected a member name"},
      {"{\"a\" 1}", "expected ':'"},
      {"[1 2]", "expected ',' or ']'"},
      {"{\"a\": 1", "unterminated object"},
      {"[1,", "unexpected end"},
      {"{\"a\": tru}", "unknown literal"},
      {"{\"a\": -}", "expected a value"},
      {"{\"a\": 1.}", "expected digits after '.'"},
      {"{\"a\": 1e}", "expected an exponent"},
      {"{} {}", "unexpected text"},
      {"[1e999]", "number out of range"},
      {"[-2e308]", "number out of range"},
      {std::string(70, '[') + std::string(70, ']'), "nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    emu::JsonValue value;
    std::string error;
    EXPECT_FALSE(emu::ParseJson(c.document, value, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(JsonValueTest, ReadsNestedValues) {
  emu::JsonValue value;
  std::string error;
  ASSERT_TRUE(emu::ParseJson(R"( {"n": -1.5e3, "f": 0.1, "b": false, "z": null, "a": [1, {"s": "x"}]} )", value, error))
      << error;
  EXPECT_EQ(value.Find("n")->number, -1500.0);
  EXPECT_EQ(value.Find("f")->number, 0.1);
  EXPECT_EQ(value.Find("b")->kind, emu::JsonValue::Kind::Bool);
  EXPECT_FALSE(value.Find("b")->boolean);
  EXPECT_EQ(value.Find("z")->kind, emu::JsonValue::Kind::Null);
  const emu::JsonValue* a = value.Find("a");
  ASSERT_EQ(a->items.size(), 2u);
  EXPECT_EQ(a->items[0].number, 1.0);
  EXPECT_EQ(a->items[1].Find("s")->text, "x");
  EXPECT_EQ(value.Find("missing"), nullptr);
  EXPECT_EQ(a->Find("s"), nullptr) << "an array has no members";
}

}  // namespace
