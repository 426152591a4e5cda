#include "files/json_value.h"

#include <cstdlib>

namespace emu {
namespace {

constexpr int kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  bool Document(JsonValue& value, std::string& error) {
    if (!Value(value, 0) || (SkipSpace(), position_ != text_.size())) {
      if (error_.empty()) error_ = "unexpected text";
      error = error_ + " at byte " + std::to_string(position_);
      return false;
    }
    return true;
  }

 private:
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
    value.kind = JsonValue::Kind::Number;
    value.number = std::strtod(text_.substr(start, position_ - start).c_str(), nullptr);
    return true;
  }

  bool String(std::string& out) {
    ++position_;  // opening quote
    out.clear();
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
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
          if (position_ + 4 > text_.size()) return Fail("short \\u escape");
          char* end = nullptr;
          const std::string hex = text_.substr(position_, 4);
          const long code = std::strtol(hex.c_str(), &end, 16);
          if (end != hex.c_str() + 4) return Fail("bad \\u escape");
          position_ += 4;
          // Names and texts of capture metadata are ASCII; others are kept as '?'.
          out += code < 0x80 ? static_cast<char>(code) : '?';
          break;
        }
        default:
          return Fail("bad escape");
      }
    }
    return Fail("unterminated string");
  }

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

const JsonValue* JsonValue::Find(const char* name) const {
  if (kind != Kind::Object) return nullptr;
  const auto it = members.find(name);
  return it != members.end() ? &it->second : nullptr;
}

bool ParseJson(const std::string& document, JsonValue& value, std::string& error) {
  value = JsonValue();
  return Parser(document).Document(value, error);
}

}  // namespace emu
