#include "wlan/ofdm/ofdm_params.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace emu::phy::ofdm {
namespace {

constexpr std::array<int, kNumDataSubcarriers> MakeDataSubcarriers() {
  std::array<int, kNumDataSubcarriers> map{};
  int at = 0;
  for (int k = -26; k <= 26; ++k) {
    if (k == 0 || k == -21 || k == -7 || k == 7 || k == 21) continue;
    map[static_cast<std::size_t>(at++)] = k;
  }
  return map;
}

// Pilot polarity p_0..p_126 (equation 17-26): the scrambler's sequence from
// the all-ones state with 0 -> +1 and 1 -> -1.
std::array<signed char, 127> MakePilotPolarity() {
  std::array<signed char, 127> p{};
  Scrambler s(0x7F);
  for (auto& v : p) v = s.NextBit() != 0 ? -1 : 1;
  return p;
}

}  // namespace

const std::array<int, kNumDataSubcarriers> kDataSubcarriers = MakeDataSubcarriers();

// Table 17-4 with the RATE field of Table 17-6 (R1..R4 as bits 0..3).
const std::array<RateParams, 8> kRates = {{
    {6, 1, 48, 24, 1, 2, 0b1011},
    {9, 1, 48, 36, 3, 4, 0b1111},
    {12, 2, 96, 48, 1, 2, 0b1010},
    {18, 2, 96, 72, 3, 4, 0b1110},
    {24, 4, 192, 96, 1, 2, 0b1001},
    {36, 4, 192, 144, 3, 4, 0b1101},
    {48, 6, 288, 192, 2, 3, 0b1000},
    {54, 6, 288, 216, 3, 4, 0b1100},
}};

const RateParams* FindRate(int rateMbps) {
  for (const auto& r : kRates)
    if (r.rateMbps == rateMbps) return &r;
  return nullptr;
}

const RateParams* FindRateBySignalField(int signalRate) {
  for (const auto& r : kRates)
    if (r.signalRate == signalRate) return &r;
  return nullptr;
}

int PilotPolarity(int symbolIndex) {
  static const std::array<signed char, 127> polarity = MakePilotPolarity();
  int i = symbolIndex % 127;
  if (i < 0) i += 127;
  return polarity[static_cast<std::size_t>(i)];
}

const std::array<int, 53> kLongTraining = {
    1, 1,  -1, -1, 1,  1,  -1, 1,  -1, 1,  1,  1,  1,  1, 1, -1, -1, 1, 1,  -1, 1,  -1, 1,  1,  1,  1,  0,
    1, -1, -1, 1,  1,  -1, 1,  -1, 1,  -1, -1, -1, -1, -1, 1, 1,  -1, -1, 1, -1, 1,  -1, 1,  1,  1,  1};

std::complex<double> ShortTraining(int k) {
  // Equation 17-6: every fourth subcarrier from -24 to 24 except DC carries
  // +-(1+j), scaled by sqrt(13/6) so the 12 tones carry the power of 52.
  static constexpr int kSign[13] = {1, -1, 1, -1, -1, 1, 0, -1, -1, 1, 1, 1, 1};  // k = -24, -20 .. 24
  if (k < -24 || k > 24 || k % 4 != 0) return {};
  const int sign = kSign[(k + 24) / 4];
  const double a = std::sqrt(13.0 / 6.0) * sign;
  return {a, a};
}

std::uint8_t Scrambler::NextBit() {
  const std::uint8_t out = static_cast<std::uint8_t>(((state_ >> 6) ^ (state_ >> 3)) & 1U);
  state_ = static_cast<std::uint8_t>(((state_ << 1) | out) & 0x7F);
  return out;
}

void Scrambler::Apply(std::span<std::uint8_t> bits) {
  // The sequence repeats every 127 bits (S(x) is primitive): one period
  // from the register, then a table walk.
  std::array<std::uint8_t, 127> period;
  for (auto& p : period) p = NextBit();
  for (std::size_t start = 0; start < bits.size(); start += period.size()) {
    const std::size_t count = std::min(period.size(), bits.size() - start);
    std::uint8_t* b = bits.data() + start;
    for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>((b[i] ^ period[i]) & 1U);
  }
  // The register is back where it started after the 127 steps; leave it
  // where stepping bit by bit would have.
  for (std::size_t i = 0; i < bits.size() % period.size(); ++i) NextBit();
}

std::uint8_t RecoverScramblerState(std::span<const std::uint8_t> firstSevenScrambledBits) {
  // With the plain SERVICE bits zero, the scrambled bits are the scrambler's
  // own output, and each output is shifted in as x1: after seven bits the
  // state holds them (the first as x7). Stepping the register back seven
  // times gives the initial state: the previous x1..x6 are the current
  // x2..x7, and the previous x7 = out XOR previous x4 = x1 XOR x5 now.
  std::uint8_t s = 0;
  for (std::size_t i = 0; i < 7 && i < firstSevenScrambledBits.size(); ++i)
    s = static_cast<std::uint8_t>(((s << 1) | (firstSevenScrambledBits[i] & 1U)) & 0x7F);
  for (int step = 0; step < 7; ++step) {
    const std::uint8_t x7 = static_cast<std::uint8_t>((s ^ (s >> 4)) & 1U);
    s = static_cast<std::uint8_t>((s >> 1) | (x7 << 6));
  }
  return s;
}

const std::array<std::uint8_t, 128>& EncoderOutputs() {
  // g0 = 133 (octal) taps delays 0, 2, 3, 5, 6 and g1 = 171 (octal) taps
  // delays 0, 1, 2, 3, 6 (Figure 17-8); delay d at bit d.
  constexpr unsigned kG0 = 0b1101101;
  constexpr unsigned kG1 = 0b1001111;
  static const std::array<std::uint8_t, 128> outputs = [] {
    std::array<std::uint8_t, 128> t{};
    for (unsigned reg = 0; reg < 128; ++reg)
      t[reg] = static_cast<std::uint8_t>((std::popcount(reg & kG0) & 1) | ((std::popcount(reg & kG1) & 1) << 1));
    return t;
  }();
  return outputs;
}

std::vector<std::uint8_t> ConvolutionalEncode(std::span<const std::uint8_t> bits) {
  const std::array<std::uint8_t, 128>& outputs = EncoderOutputs();
  std::vector<std::uint8_t> out(bits.size() * 2);
  unsigned reg = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    reg = ((reg << 1) | (bits[i] & 1U)) & 0x7F;
    out[2 * i] = outputs[reg] & 1U;
    out[2 * i + 1] = static_cast<std::uint8_t>(outputs[reg] >> 1);
  }
  return out;
}

std::vector<bool> PuncturePattern(int codeRateNum, int codeRateDen) {
  // Figure 17-9 over A0 B0 A1 B1 ...: R = 2/3 steals B1, R = 3/4 steals B1 and A2.
  if (codeRateNum == 2 && codeRateDen == 3) return {true, true, true, false};
  if (codeRateNum == 3 && codeRateDen == 4) return {true, true, true, false, false, true};
  return {true, true};
}

std::vector<std::uint8_t> Puncture(std::span<const std::uint8_t> coded, const RateParams& rate) {
  const std::vector<bool> pattern = PuncturePattern(rate.codeRateNum, rate.codeRateDen);
  std::array<bool, 8> keep{};
  std::copy(pattern.begin(), pattern.end(), keep.begin());
  std::vector<std::uint8_t> out(coded.size());
  std::size_t kept = 0, phase = 0;
  for (const std::uint8_t c : coded) {
    out[kept] = c;
    kept += keep[phase] ? 1 : 0;
    if (++phase == pattern.size()) phase = 0;
  }
  out.resize(kept);
  return out;
}

std::vector<int> InterleaverTable(const RateParams& rate) {
  const int ncbps = rate.codedBitsPerSymbol;
  const int s = std::max(rate.bitsPerSubcarrier / 2, 1);
  std::vector<int> table(static_cast<std::size_t>(ncbps));
  for (int k = 0; k < ncbps; ++k) {
    const int i = (ncbps / 16) * (k % 16) + k / 16;                  // equation 17-17
    const int j = s * (i / s) + (i + ncbps - (16 * i) / ncbps) % s;  // equation 17-18
    table[static_cast<std::size_t>(k)] = j;
  }
  return table;
}

namespace {

std::complex<double> MapBitsByRule(std::span<const std::uint8_t> bits, int bitsPerSubcarrier) {
  // Each axis carries half the bits (BPSK: all on I), b0 first and most
  // significant, Gray coded: the level index is the Gray decoding of the
  // bits, and the level 2 * index - (M - 1) runs from -(M-1) to M-1
  // (Tables 17-8 to 17-11).
  auto axis = [&](std::size_t first, int count) {
    unsigned gray = 0;
    for (int i = 0; i < count; ++i) gray = (gray << 1) | (bits[first + static_cast<std::size_t>(i)] & 1U);
    unsigned index = gray;
    for (unsigned shift = gray >> 1; shift != 0; shift >>= 1) index ^= shift;
    return 2.0 * index - ((1 << count) - 1);
  };
  switch (bitsPerSubcarrier) {
    case 1:
      return {axis(0, 1), 0.0};
    case 2:
      return std::complex<double>(axis(0, 1), axis(1, 1)) / std::sqrt(2.0);
    case 4:
      return std::complex<double>(axis(0, 2), axis(2, 2)) / std::sqrt(10.0);
    case 6:
      return std::complex<double>(axis(0, 3), axis(3, 3)) / std::sqrt(42.0);
    default:
      return {};
  }
}

}  // namespace

std::complex<double> MapBits(std::span<const std::uint8_t> bits, int bitsPerSubcarrier) {
  // Every point of each constellation once, indexed by its bits with b0 as
  // the most significant.
  static const std::array<std::array<std::complex<double>, 64>, 7> points = [] {
    std::array<std::array<std::complex<double>, 64>, 7> t{};
    for (int n : {1, 2, 4, 6}) {
      for (unsigned index = 0; index < (1U << n); ++index) {
        std::array<std::uint8_t, 6> b{};
        for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = (index >> (n - 1 - i)) & 1U;
        t[static_cast<std::size_t>(n)][index] = MapBitsByRule(std::span(b).first(static_cast<std::size_t>(n)), n);
      }
    }
    return t;
  }();
  if (bitsPerSubcarrier != 1 && bitsPerSubcarrier != 2 && bitsPerSubcarrier != 4 && bitsPerSubcarrier != 6) return {};
  unsigned index = 0;
  for (int i = 0; i < bitsPerSubcarrier; ++i) index = (index << 1) | (bits[static_cast<std::size_t>(i)] & 1U);
  return points[static_cast<std::size_t>(bitsPerSubcarrier)][index];
}

std::uint32_t Crc32(std::span<const std::uint8_t> octets) {
  // G(x) = x^32 + x^26 + ... + 1, bits taken least significant first
  // (reflected polynomial 0xEDB88320), register preset to ones and the
  // result complemented. table[0] advances the register by one octet;
  // table[j][n] is table[0][n] advanced by j more zero octets, so four
  // octets are taken in one step (the four lookups do not wait on each other).
  static const std::array<std::array<std::uint32_t, 256>, 4> table = [] {
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int b = 0; b < 8; ++b) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
      t[0][n] = c;
    }
    for (std::size_t j = 1; j < 4; ++j)
      for (std::size_t n = 0; n < 256; ++n) t[j][n] = t[0][t[j - 1][n] & 0xFFU] ^ (t[j - 1][n] >> 8);
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFU;
  std::size_t i = 0;
  for (; i + 4 <= octets.size(); i += 4) {
    crc ^= std::uint32_t{octets[i]} | (std::uint32_t{octets[i + 1]} << 8) | (std::uint32_t{octets[i + 2]} << 16) |
           (std::uint32_t{octets[i + 3]} << 24);
    crc = table[3][crc & 0xFFU] ^ table[2][(crc >> 8) & 0xFFU] ^ table[1][(crc >> 16) & 0xFFU] ^ table[0][crc >> 24];
  }
  for (; i < octets.size(); ++i) crc = table[0][(crc ^ octets[i]) & 0xFFU] ^ (crc >> 8);
  return ~crc;
}

}  // namespace emu::phy::ofdm
