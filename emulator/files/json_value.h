// A small JSON (RFC 8259) reader for the metadata of capture files. Strings
// come out as UTF-8; \u escapes take exactly four hexadecimal digits, and a
// surrogate escape must be one half of a proper high/low pair.
#ifndef ZREMU_FILES_JSON_VALUE_H
#define ZREMU_FILES_JSON_VALUE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace emu {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue, std::less<>> members;

  // Member of an object, or null.
  const JsonValue* Find(const char* name) const;
};

// Parses a whole document; false with the reason (and byte position) in
// `error` for anything that is not valid JSON.
bool ParseJson(const std::string& document, JsonValue& value, std::string& error);

}  // namespace emu

#endif
