/*
 * Parses JSON text into a JsonValue tree by recursive descent. Value dispatches on the first
 * character to Object, Array, String, Number or a literal, and containers recurse through Value
 * one depth deeper. The parser reads the caller's text through one cursor and keeps the failure
 * reason, and every routine returns false straight up, so Document reports that reason with the
 * byte offset where parsing stopped.
 */
#include "files/json_value.h"

#include <charconv>
#include <system_error>

namespace emu {
namespace {

// A value nested deeper than this is refused; the root is depth 0 and each array or object level
// adds one, which bounds the recursion.
constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value, std::string& error) {
    // Trailing whitespace is skipped only after Value succeeds, and the cursor must then be at the
    // end, so text after a complete value, as in "1 2", fails with the default reason.
    if (!Value(value, 0) || (SkipSpace(), position_ != text_.size())) {
      if (error_.empty()) error_ = "unexpected text";
      error = error_ + " at byte " + std::to_string(position_);
      return false;
    }
    return true;
  }

 private:
  // Only the four JSON whitespace characters are skipped; a form feed stops here and then fails as
  // unexpected text.
  void SkipSpace() {
    while (position_ < text_.size() &&
           (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n' ||
            text_[position_] == '\r')) {
      ++position_;
    }
  }

  bool Fail(const char* reason) {
    error_ = reason;
    return false;
  }

  // Compares the whole word at the cursor; a shorter remainder such as "tru" at the end compares
  // unequal and fails.
  bool Literal(const char* word) {
    const std::string w(word);
    if (text_.compare(position_, w.size(), w) != 0) return Fail("unknown literal");
    position_ += w.size();
    return true;
  }

  bool Value(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return Fail("nested too deeply");
    SkipSpace();
    if (position_ >= text_.size()) return Fail("unexpected end");
    const char c = text_[position_];
    if (c == '{') return Object(value, depth);
    if (c == '[') return Array(value, depth);
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return String(value.text);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::Kind::Bool;
      value.boolean = c == 't';
      return Literal(c == 't' ? "true" : "false");
    }
    if (c == 'n') {
      value.kind = JsonValue::Kind::Null;
      return Literal("null");
    }
    return Number(value);
  }

  // Scans the JSON number grammar (optional minus, integer digits, optional fraction, optional
  // signed exponent) to find the end, then converts exactly that span; a leading '+' or '.' fails
  // as "expected a value".
  bool Number(JsonValue& value) {
    const std::size_t start = position_;
    if (position_ < text_.size() && text_[position_] == '-') ++position_;
    const auto digits = [&] {
      const std::size_t from = position_;
      while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
      return position_ > from;
    };
    if (!digits()) return Fail("expected a value");
    if (position_ < text_.size() && text_[position_] == '.') {
      ++position_;
      if (!digits()) return Fail("expected digits after '.'");
    }
    if (position_ < text_.size() && (text_[position_] == 'e' || text_[position_] == 'E')) {
      ++position_;
      if (position_ < text_.size() && (text_[position_] == '+' || text_[position_] == '-')) ++position_;
      if (!digits()) return Fail("expected an exponent");
    }
    // from_chars reads the same text whatever locale the host program set
    // (strtod would stop at the '.' under a decimal-comma locale) and tells
    // a number too large for a double, which strtod turns into infinity.
    value.kind = JsonValue::Kind::Number;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + position_, value.number);
    if (ec == std::errc::result_out_of_range) {
      // Rewinding puts the reported byte position at the start of the number, for example of
      // 1e400.
      position_ = start;
      return Fail("number out of range");
    }
    // from_chars must consume the whole scanned span, so the grammar check and the conversion
    // agree on the end.
    if (ec != std::errc() || end != text_.data() + position_) return Fail("expected a value");
    return true;
  }

  // Entered with the cursor on the opening quote and left just past the closing one; bytes of 0x80
  // and above are copied as they are, so UTF-8 text passes through.
  bool String(std::string& out) {
    ++position_;  // opening quote
    out.clear();
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      // Raw bytes below 0x20, such as a literal newline or tab, have to be written as escapes.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (position_ >= text_.size()) break;
      const char e = text_[position_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned code = 0;
          if (!Hex4(code)) return false;
          // Characters outside the Basic Multilingual Plane arrive as a
          // UTF-16 pair: a high surrogate escape, then a low one.
          if (code >= 0xDC00 && code <= 0xDFFF) return Fail("\\u escape of a lone low surrogate");
          if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low = 0;
            // The low half must follow at once as another backslash-u escape; any other text after
            // a high surrogate is refused.
            if (text_.compare(position_, 2, "\\u") != 0) return Fail("high surrogate without its low surrogate");
            position_ += 2;
            if (!Hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("high surrogate without its low surrogate");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(code, out);
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

  // Exactly four hexadecimal digits after the backslash-u (no sign, no space).
  bool Hex4(unsigned& code) {
    code = 0;
    for (int k = 0; k < 4; ++k, ++position_) {
      if (position_ >= text_.size()) return Fail("short \\u escape");
      const char c = text_[position_];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        return Fail("bad \\u escape (four hexadecimal digits expected)");
      }
      code = code * 16 + digit;
    }
    return true;
  }

  // Encodes a code point of at most 0x10FFFF as one to four UTF-8 bytes, for example 0xE9 as 0xC3
  // 0xA9; String refuses or combines surrogates before they reach it.
  static void AppendUtf8(unsigned code, std::string& out) {
    const auto byte = [&out](unsigned b) { out += static_cast<char>(b); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0 | (code >> 6));
      byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      byte(0xE0 | (code >> 12));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    } else {
      byte(0xF0 | (code >> 18));
      byte(0x80 | ((code >> 12) & 0x3F));
      byte(0x80 | ((code >> 6) & 0x3F));
      byte(0x80 | (code & 0x3F));
    }
  }

  // An empty array is recognised before any element is parsed; otherwise each element is appended
  // and parsed in place, and only ',' or ']' may follow it, so a trailing comma as in [1,] fails
  // on the missing value.
  bool Array(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Array;
    ++position_;
    SkipSpace();
    if (position_ < text_.size() && text_[position_] == ']') {
      ++position_;
      return true;
    }
    while (true) {
      value.items.emplace_back();
      if (!Value(value.items.back(), depth + 1)) return false;
      SkipSpace();
      if (position_ >= text_.size()) return Fail("unterminated array");
      const char c = text_[position_++];
      if (c == ']') return true;
      if (c != ',') return Fail("expected ',' or ']'");
    }
  }

  // Same shape as Array, but each member is a quoted name, a colon and a value; a repeated name
  // keeps its last value, since assignment replaces the earlier one.
  bool Object(JsonValue& value, int depth) {
    value.kind = JsonValue::Kind::Object;
    ++position_;
    SkipSpace();
    if (position_ < text_.size() && text_[position_] == '}') {
      ++position_;
      return true;
    }
    while (true) {
      SkipSpace();
      if (position_ >= text_.size() || text_[position_] != '"') return Fail("expected a member name");
      std::string name;
      if (!String(name)) return false;
      SkipSpace();
      if (position_ >= text_.size() || text_[position_++] != ':') return Fail("expected ':'");
      JsonValue member;
      if (!Value(member, depth + 1)) return false;
      value.members[name] = std::move(member);
      SkipSpace();
      if (position_ >= text_.size()) return Fail("unterminated object");
      const char c = text_[position_++];
      if (c == '}') return true;
      if (c != ',') return Fail("expected ',' or '}'");
    }
  }

  const std::string& text_;
  std::size_t position_ = 0;
  std::string error_;
};

}  // namespace

// Returns null for a value that is not an object as well as for a missing name; the transparent
// comparator lets the lookup compare with the C string directly.
const JsonValue* JsonValue::Find(const char* name) const {
  if (kind != Kind::Object) return nullptr;
  const auto it = members.find(name);
  return it != members.end() ? &it->second : nullptr;
}

bool ParseJson(const std::string& document, JsonValue& value, std::string& error) {
  // Resetting first means a reused JsonValue keeps no members or items from an earlier parse.
  value = JsonValue();
  return Parser(document).Document(value, error);
}

}  // namespace emu
