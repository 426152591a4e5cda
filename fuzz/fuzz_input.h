// Reads a fuzzer's byte string as a sequence of choices. Most choices pick
// from tables of edge values (limits, zero, negative, NaN, infinities,
// null, empty and overlong strings) that a caller of the C interface could
// pass; a few take raw bytes so that every value is reachable. Once the
// bytes run out every choice is 0.
#ifndef ZR_FUZZ_FUZZ_INPUT_H
#define ZR_FUZZ_FUZZ_INPUT_H

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool Coin() { return (Byte() & 1) != 0; }
  unsigned Pick(unsigned choices) { return choices > 0 ? Byte() % choices : 0; }

  template <class T>
  T Raw() {
    T value{};
    std::uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes) b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }

  // Counts, indexes, sizes, codes and times.
  int Int() {
    static constexpr int kEdges[] = {0,      1,      -1,     2,       3,        4,       5,        7,
                                     8,      10,     16,     20,      52,       53,      100,      203,
                                     1000,   4096,   65535,  65536,   419430,   419431,  1 << 24,  1 << 30,
                                     INT_MAX, INT_MIN, INT_MAX / 2, INT_MIN + 1, -100, 6, 9, 12};
    const unsigned choice = Pick(sizeof kEdges / sizeof kEdges[0] + 2);
    if (choice < sizeof kEdges / sizeof kEdges[0]) return kEdges[choice];
    return choice == sizeof kEdges / sizeof kEdges[0] ? static_cast<int>(Byte()) : Raw<int>();
  }

  // Frequencies (MHz and Hz), levels (dBm, dB), fractions and times.
  double Double() {
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static const double kEdges[] = {0.0,     -0.0,   1.0,    -1.0,    0.5,     0.99,   2412.0, 2437.0, 5180.0,
                                    5190.0,  2.412e9, 5.18e9, -30.0,  -10.0,   10.0,   -150.0, 40.0,   1e6,
                                    1e300,   -1e300, 5e-324, 1e-300, std::nan(""), kInf,  -kInf,  80.0,   -60.0,
                                    2147483648.0, -2147483649.0, 9.3e18};
    const unsigned choice = Pick(sizeof kEdges / sizeof kEdges[0] + 2);
    if (choice < sizeof kEdges / sizeof kEdges[0]) return kEdges[choice];
    return choice == sizeof kEdges / sizeof kEdges[0] ? static_cast<double>(static_cast<std::int8_t>(Byte()))
                                                       : Raw<double>();
  }

  // A string kept alive as long as this input: null, empty, one of the
  // given words, an overlong one, or raw bytes.
  const char* Text(const std::vector<const char*>& words) {
    switch (Pick(6)) {
      case 0:
        return nullptr;
      case 1:
        return "";
      case 2:
        return Keep(std::string(1500 + Byte() * 8, 'A'));
      case 3: {
        std::string raw;
        for (unsigned n = Pick(48); n > 0; --n) {
          const char c = static_cast<char>(Byte());
          if (c != '\0') raw.push_back(c);
        }
        return Keep(raw);
      }
      default:
        return words.empty() ? "" : words[Pick(static_cast<unsigned>(words.size()))];
    }
  }

  // A run of doubles: empty, a long one (100 000 to 250 000 copies of one
  // value), NaN-filled, or a few values. A long run is described rather
  // than built, so that a target can lend it from storage it keeps instead
  // of allocating and filling megabytes per input.
  struct ValueRun {
    std::vector<double> values;  // the run, unless it is long
    std::size_t longCount = 0;   // a long run: longCount copies of longValue
    double longValue = 0.0;

    std::size_t Size() const { return longCount > 0 ? longCount : values.size(); }
    std::vector<double> Whole() const { return longCount > 0 ? std::vector<double>(longCount, longValue) : values; }
  };
  static constexpr std::size_t kLongestRun = 250000;

  ValueRun Values() {
    ValueRun run;
    switch (Pick(5)) {
      case 0:
        break;
      case 1:
        run.longCount = 100000 + Pick(4) * 50000;
        run.longValue = Double();
        break;
      case 2:
        run.values.assign(1 + Pick(300), std::nan(""));
        break;
      default:
        run.values.resize(Pick(70));
        for (auto& v : run.values) v = Double();
    }
    return run;
  }

 private:
  const char* Keep(std::string text) {
    kept_.push_back(std::move(text));
    return kept_.back().c_str();
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::deque<std::string> kept_;
};

#endif
