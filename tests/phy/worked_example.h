// Tables of the 802.11 OFDM worked example (100-octet PSDU at 36 Mbit/s,
// scrambler seed 1011101) under tests/data/ofdm-worked-example: bit tables
// packed first bit = MSB, complex tables as "index real imag" lines, '#'
// lines are comments.
#ifndef ZR_TESTS_PHY_WORKED_EXAMPLE_H
#define ZR_TESTS_PHY_WORKED_EXAMPLE_H

#include <complex>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace worked_example {

inline std::vector<std::string> DataLines(const std::string& name) {
  std::vector<std::string> lines;
  for (const std::string& line : SplitLines(ReadTestData("ofdm-worked-example/" + name)))
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

inline std::vector<std::uint8_t> Octets(const std::string& name) {
  std::vector<std::uint8_t> octets;
  for (const std::string& line : DataLines(name))
    octets.push_back(static_cast<std::uint8_t>(std::strtoul(line.c_str(), nullptr, 16)));
  return octets;
}

// One bit per element, in transmission order.
inline std::vector<std::uint8_t> Bits(const std::string& name) {
  std::vector<std::uint8_t> bits;
  for (const std::uint8_t o : Octets(name))
    for (int b = 7; b >= 0; --b) bits.push_back(static_cast<std::uint8_t>((o >> b) & 1));
  return bits;
}

inline std::vector<std::complex<double>> Samples(const std::string& name) {
  std::vector<std::complex<double>> samples;
  for (const std::string& line : DataLines(name)) {
    std::istringstream in(line);
    int index = 0;
    double re = 0, im = 0;
    in >> index >> re >> im;
    if (index != static_cast<int>(samples.size())) return {};  // a gap: the table is unreadable
    samples.emplace_back(re, im);
  }
  return samples;
}

// The example's rate, length and scrambler seed (x1..x7 = 1011101, with x1
// as bit 0 of the state).
inline constexpr int kRateMbps = 36;
inline constexpr std::uint8_t kSeed = 0b1011101;

}  // namespace worked_example

#endif
