/*
 * Parses a text file of tester commands into marker pulses and waveform segments. Run walks the
 * text line by line, skipping blank lines and '#' comments, and Command routes each line to a
 * marker set or clear handler or to one of two segment-register layouts. The first failing line
 * stops parsing with "source:line: reason" in error. One file uses one register layout, sets each
 * segment register once, and keeps each segment inside the waveform whose sample count the caller
 * passes.
 */
#include "files/marker_file.h"
#include "zrcommon/bounded_format.h"

#include <algorithm>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>
#include <string_view>

namespace emu {
namespace {

// Layout 0 registers 0x10 to 0x2F give segment indices 0 to 31; layout 1 registers 0x7E00 to
// 0x7EFC in steps of 4 give indices 0 to 63.
constexpr int kLayout0FirstRegister = 0x10;
constexpr int kLayout0LastRegister = 0x2F;
constexpr int kLayout0Unit = 16;  // samples per unit of a layout-0 start or length
constexpr int kLayout1FirstRegister = 0x7E00;
constexpr int kLayout1LastRegister = 0x7EFC;
constexpr int kLayout1RegisterStep = 4;

enum class Layout { None, Registers16, Registers32 };

// Trims spaces, tabs and carriage returns, so CRLF line ends and padding around fields are
// ignored; an all-blank input yields an empty view.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Splits "a,b,c" into exactly `count` fields.
bool SplitFields(std::string_view s, std::size_t count, std::vector<std::string_view>& fields) {
  // An empty input still yields one empty field, and a trailing comma adds an empty last field,
  // which the later number parse refuses.
  fields.clear();
  while (true) {
    const auto comma = s.find(',');
    fields.push_back(Trim(s.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return fields.size() == count;
}

// Parses into 64 bits but accepts only the 32-bit signed range; a leading '-' is allowed, while
// '+', spaces or other text fail.
bool ParseDecimal(std::string_view s, std::int64_t& value) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// "0x" followed by hexadecimal digits (the generator pads narrow fields with
// spaces after the prefix). digits receives the digits themselves.
bool HexDigits(std::string_view s, std::string_view& digits) {
  // At least one character must follow the prefix; "0x" alone, or followed only by spaces, fails
  // once trimmed.
  if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
  digits = Trim(s.substr(2));
  if (digits.empty()) return false;
  for (char c : digits) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool ParseHexDigits(std::string_view digits, std::uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return ec == std::errc() && end == digits.data() + digits.size();
}

bool ParseHex32(std::string_view s, std::uint32_t& value) {
  std::string_view digits;
  return HexDigits(s, digits) && ParseHexDigits(digits, value);
}

// A 32-bit register word read as a signed sample count (a negative start
// prints as FFFF...).
std::int64_t Signed(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }

class Parser {
 public:
  Parser(const std::string& source, std::int64_t waveformSamples, MarkerFileContents& contents, std::string& error)
      : source_(source), waveformSamples_(waveformSamples), contents_(contents), error_(error) {}

  // Every line counts toward lineNumber_, blank and comment lines included, so reported line
  // numbers match the file; a last line without a newline is still read.
  int Run(const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
      ++lineNumber_;
      const auto newline = rest.find('\n');
      const std::string_view line = Trim(rest.substr(0, newline));
      rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
      if (line.empty() || line[0] == '#') continue;
      if (!Command(line)) return 1;
    }
    return 0;
  }

 private:
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char reason[512];
    va_list args;
    va_start(args, format);
    zrcommon::FormatIntoV(reason, sizeof reason, format, args);
    va_end(args);
    error_ = source_ + ":" + std::to_string(lineNumber_) + ": " + reason;
    return false;
  }

  bool Malformed(std::string_view line) {
    return Fail("malformed line '%.*s'", static_cast<int>(std::min<std::size_t>(line.size(), 120)), line.data());
  }

  bool Command(std::string_view line) {
    static constexpr struct {
      std::string_view name;
      MarkerLine line;
    } kLines[] = {{"I14", MarkerLine::I14}, {"Q14", MarkerLine::Q14}, {"Q15", MarkerLine::Q15}};
    for (const auto& marker : kLines) {
      // A clear must be the whole line; a set is matched by its prefix up to '=', with the
      // arguments after it.
      if (line == std::string("L2_TX_MARKER_CLR_") + std::string(marker.name)) return Clear(marker.line);
      const std::string set = std::string("L2_TX_MARKER_SET_") + std::string(marker.name) + "=";
      if (StartsWith(line, set)) return SetMarker(marker.line, line, line.substr(set.size()));
    }
    if (StartsWith(line, "L1_VSG_REG_SET:0=")) return Register16(line, line.substr(17));
    if (StartsWith(line, "L1_VSG_REG_PRS_MLT_SET=")) return Register32(line, line.substr(23));
    return Fail("unknown command '%.*s'", static_cast<int>(std::min<std::size_t>(line.size(), 120)), line.data());
  }

  bool Clear(MarkerLine which) {
    auto& markers = contents_.markers;
    // Removes every pulse of that line gathered so far, so a clear drops earlier sets of it, and
    // later sets add again.
    std::erase_if(markers, [which](const MarkerPulse& p) { return p.line == which; });
    return true;
  }

  bool SetMarker(MarkerLine which, std::string_view line, std::string_view args) {
    std::int64_t position = 0;
    std::int64_t length = 0;
    // The position may be any 32-bit value, negative included; only a negative length is refused,
    // so zero is accepted.
    if (!SplitFields(args, 2, fields_) || !ParseDecimal(fields_[0], position) || !ParseDecimal(fields_[1], length) ||
        length < 0) {
      return Malformed(line);
    }
    contents_.markers.push_back({which, position, length});
    return true;
  }

  bool Register16(std::string_view line, std::string_view args) {
    std::uint32_t reg = 0;
    std::string_view value;
    // The value packs two fields: its last four hex digits are the start and the digits before
    // them the length, both in units of 16 samples. Example: register 0x12 with 0x00100020 gives
    // segment 2, start 0x20 * 16 = 512, length 0x10 * 16 = 256.
    if (!SplitFields(args, 2, fields_) || !ParseHex32(fields_[0], reg) || !HexDigits(fields_[1], value) ||
        value.size() < 5) {
      return Malformed(line);
    }
    std::uint32_t start16 = 0;
    std::uint32_t length16 = 0;
    if (!ParseHexDigits(value.substr(value.size() - 4), start16) ||
        !ParseHexDigits(value.substr(0, value.size() - 4), length16)) {
      return Malformed(line);
    }
    // The layout is checked after the syntax, so a malformed line is reported as malformed even in
    // a file of the other layout.
    if (!UseLayout(Layout::Registers16)) return false;
    if (reg < kLayout0FirstRegister || reg > kLayout0LastRegister) {
      return Fail("register 0x%X is not a segment register (0x10 to 0x2F)", reg);
    }
    return AddSegment(static_cast<int>(reg - kLayout0FirstRegister), static_cast<int>(reg),
                      static_cast<std::int64_t>(start16) * kLayout0Unit,
                      static_cast<std::int64_t>(length16) * kLayout0Unit);
  }

  bool Register32(std::string_view line, std::string_view args) {
    std::uint32_t word[5] = {};
    if (!SplitFields(args, 5, fields_)) return Malformed(line);
    for (std::size_t k = 0; k < 5; ++k) {
      if (!ParseHex32(fields_[k], word[k])) return Malformed(line);
    }
    if (!UseLayout(Layout::Registers32)) return false;
    const std::uint32_t reg = word[0];
    if (reg < kLayout1FirstRegister || reg > kLayout1LastRegister || (reg - kLayout1FirstRegister) % kLayout1RegisterStep != 0) {
      return Fail("register 0x%X is not a segment register (0x7E00 to 0x7EFC in steps of 4)", reg);
    }
    // Example: register 0x7E08 is segment 0x08 / 4 = 2. Start and length are read as signed, so
    // 0xFFFFFFF0 becomes -16 and fails AddSegment's range check.
    return AddSegment(static_cast<int>((reg - kLayout1FirstRegister) / kLayout1RegisterStep), static_cast<int>(reg),
                      Signed(word[1]), Signed(word[2]));
  }

  bool UseLayout(Layout layout) {
    if (layout_ != Layout::None && layout_ != layout) {
      return Fail("L1_VSG_REG_SET and L1_VSG_REG_PRS_MLT_SET registers mixed in one file");
    }
    layout_ = layout;
    return true;
  }

  // A repeated register is reported before its values are range-checked. A segment may end exactly
  // at the waveform's last sample, and the 64-bit sum cannot overflow with 32-bit inputs.
  bool AddSegment(int index, int reg, std::int64_t start, std::int64_t length) {
    if (auto it = registerLines_.find(index); it != registerLines_.end()) {
      return Fail("segment register 0x%X set twice (first on line %d)", static_cast<unsigned>(reg), it->second);
    }
    if (start < 0 || length <= 0 || start + length > waveformSamples_) {
      return Fail("segment %d (register 0x%X) lies outside the waveform: start %lld, length %lld, waveform %lld samples",
                  index, static_cast<unsigned>(reg), static_cast<long long>(start), static_cast<long long>(length),
                  static_cast<long long>(waveformSamples_));
    }
    registerLines_[index] = lineNumber_;
    contents_.segments.push_back({index, reg, start, length, lineNumber_});
    return true;
  }

  const std::string& source_;
  std::int64_t waveformSamples_;
  MarkerFileContents& contents_;
  std::string& error_;
  int lineNumber_ = 0;
  Layout layout_ = Layout::None;
  std::map<int, int> registerLines_;  // segment index -> line of its register
  // Scratch reused by every SplitFields call; its views point into the current line.
  std::vector<std::string_view> fields_;
};

}  // namespace

int ParseMarkerText(const std::string& text, const std::string& sourceName, std::int64_t waveformSamples,
                    MarkerFileContents& contents, std::string& error) {
  // Parsing into a local leaves the caller's contents unchanged when any line fails.
  MarkerFileContents parsed;
  if (Parser(sourceName, waveformSamples, parsed, error).Run(text) != 0) return 1;
  contents = std::move(parsed);
  return 0;
}

int LoadMarkerFile(const char* fileName, std::int64_t waveformSamples, MarkerFileContents& contents,
                   std::string& error) {
  if (fileName == nullptr) {
    error = "no marker file name given";
    return 1;
  }
  std::FILE* f = std::fopen(fileName, "rb");
  if (f == nullptr) {
    error = std::string(fileName) + ": cannot open the marker file";
    return 1;
  }
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, got);
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) {
    error = std::string(fileName) + ": cannot read the marker file";
    return 1;
  }
  // The file name serves as the source, so each parse error names the file.
  return ParseMarkerText(text, fileName, waveformSamples, contents, error);
}

}  // namespace emu
