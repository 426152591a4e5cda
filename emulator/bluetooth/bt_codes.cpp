// Bluetooth bit codes: every LFSR below is written as the Bluetooth Core
// standard draws it, positions 0 to n-1, the feedback entering at
// position 0.
#include "bluetooth/bt_codes.h"

#include <array>

namespace emu::bt {
namespace {

// Sync word construction, Vol 2 Part B 6.3.3.1: g(D) of degree 34 (octal
// 260534236651) and the 64-bit PN overlay p0..p63 (bit k is p_k). The
// overlay is the one that reproduces the sync word of LAP 0x000000 in the
// Bluetooth Core sample data (Vol 2 Part G) and the sync words of an
// independent decoder (tests/data/bluetooth).
constexpr std::uint64_t kBchGenerator = 0260534236651ull;
constexpr std::uint64_t kPnOverlay = 0x3F2A33DE7FC14761ull;

constexpr std::uint64_t PnBits() { return kPnOverlay; }

// D^34 x(D) mod g(D), x of 30 bits (bit k the coefficient of D^k).
std::uint64_t BchParity(std::uint64_t x) {
  std::uint64_t r = x << 34;
  for (int k = 63; k >= 34; --k) {
    if ((r >> k) & 1u) r ^= kBchGenerator << (k - 34);
  }
  return r & ((1ull << 34) - 1);
}

// Barker tail of the information bits a24..a29: 001101 after an a23 of 0,
// 110010 after a 1 (air order), keeping the sync word DC-free.
std::uint64_t BarkerFor(std::uint32_t lap) {
  // Air order a24..a29 as bits 0..5.
  return ((lap >> 23) & 1u) ? 0b010011u : 0b101100u;
}

// The check bits of an LFSR of `width` positions with the polynomial's low
// terms `taps`, preset to `preset`: each data bit enters at the top, the
// feedback goes to position 0 and the taps; the register is then sent from
// its top position down (HEC, CRC-16 and the LE CRC-24 alike).
Bits CheckBits(std::span<const std::uint8_t> bits, int width, std::uint32_t taps, std::uint32_t preset) {
  const std::uint32_t mask = (1u << width) - 1u;
  std::uint32_t reg = preset & mask;
  for (std::uint8_t bit : bits) {
    const std::uint32_t feedback = ((reg >> (width - 1)) ^ bit) & 1u;
    reg = (reg << 1) & mask;
    if (feedback) reg ^= taps;
  }
  Bits check;
  for (int k = width - 1; k >= 0; --k) check.push_back(static_cast<std::uint8_t>((reg >> k) & 1u));
  return check;
}

// XORs the output of the whitening LFSR D^7 + D^4 + 1 (position 6 leaves,
// feeds position 0 and the D^4 tap) into the bits.
void XorWhitening(std::span<std::uint8_t> bits, unsigned reg) {
  for (auto& bit : bits) {
    const unsigned out = (reg >> 6) & 1u;
    bit ^= static_cast<std::uint8_t>(out);
    reg = (reg << 1) & 0x7Fu;
    if (out) reg ^= 0x11u;
  }
}

}  // namespace

void AppendBits(Bits& bits, std::uint64_t value, int count) {
  for (int k = 0; k < count; ++k) bits.push_back(static_cast<std::uint8_t>((value >> k) & 1u));
}

std::uint64_t ReadBits(std::span<const std::uint8_t> bits, std::size_t first, int count) {
  std::uint64_t value = 0;
  for (int k = 0; k < count; ++k) {
    if (bits[first + static_cast<std::size_t>(k)] & 1u) value |= 1ull << k;
  }
  return value;
}

Bits OctetsToBits(std::span<const std::uint8_t> octets) {
  Bits bits;
  bits.reserve(octets.size() * 8);
  for (std::uint8_t o : octets) AppendBits(bits, o, 8);
  return bits;
}

std::vector<std::uint8_t> BitsToOctets(std::span<const std::uint8_t> bits) {
  std::vector<std::uint8_t> octets(bits.size() / 8);
  for (std::size_t i = 0; i < octets.size(); ++i) octets[i] = static_cast<std::uint8_t>(ReadBits(bits, 8 * i, 8));
  return octets;
}

std::uint64_t SyncWord(std::uint32_t lap) {
  lap &= 0xFFFFFFu;
  const std::uint64_t p = PnBits();
  const std::uint64_t info = lap | (BarkerFor(lap) << 24);
  const std::uint64_t scrambled = info ^ (p >> 34);
  const std::uint64_t word = (scrambled << 34) | BchParity(scrambled);
  return word ^ p;
}

std::int64_t LapOfSyncWord(std::uint64_t syncWord) {
  const std::uint64_t unscrambled = syncWord ^ PnBits();
  const std::uint64_t info = unscrambled >> 34;
  if (BchParity(info) != (unscrambled & ((1ull << 34) - 1))) return -1;
  const std::uint64_t plain = info ^ (PnBits() >> 34);
  const auto lap = static_cast<std::uint32_t>(plain & 0xFFFFFFu);
  if ((plain >> 24) != BarkerFor(lap)) return -1;
  return lap;
}

Bits AccessCode(std::uint32_t lap) {
  const std::uint64_t sync = SyncWord(lap);
  Bits bits;
  bits.reserve(72);
  // Preamble 1010 before a sync word starting with 1, 0101 otherwise; the
  // trailer likewise continues the alternation after the last sync bit
  // (Vol 2 Part B 6.3.1 and 6.3.4).
  AppendBits(bits, (sync & 1u) ? 0b0101u : 0b1010u, 4);
  AppendBits(bits, sync, 64);
  AppendBits(bits, ((sync >> 63) & 1u) ? 0b1010u : 0b0101u, 4);
  return bits;
}

Bits HeaderErrorCheck(std::span<const std::uint8_t> headerBits, std::uint8_t uap) {
  // g(D) = D^8 + D^7 + D^5 + D^2 + D + 1 (Vol 2 Part B 7.1.1).
  return CheckBits(headerBits, 8, 0xA7u, uap);
}

Bits PayloadCrc(std::span<const std::uint8_t> bits, std::uint8_t uap) {
  // g(D) = D^16 + D^12 + D^5 + 1 (Vol 2 Part B 7.1.2), the UAP in the eight
  // low positions.
  return CheckBits(bits, 16, 0x1021u, uap);
}

void WhitenBr(std::span<std::uint8_t> bits, unsigned clock6) {
  XorWhitening(bits, (clock6 & 0x3Fu) | 0x40u);  // positions 0..5 CLK1..CLK6, position 6 one
}

Bits Repeat3(std::span<const std::uint8_t> bits) {
  Bits out;
  out.reserve(bits.size() * 3);
  for (std::uint8_t b : bits) out.insert(out.end(), 3, b);
  return out;
}

Bits Majority3(std::span<const std::uint8_t> bits) {
  Bits out(bits.size() / 3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<std::uint8_t>((bits[3 * i] + bits[3 * i + 1] + bits[3 * i + 2]) >= 2);
  }
  return out;
}

Bits LeCrc(std::span<const std::uint8_t> pduBits, std::uint32_t crcInit) {
  // x^24 + x^10 + x^9 + x^6 + x^4 + x^3 + x + 1; position 0 holds the
  // least significant bit of crcInit (Vol 6 Part B 3.1.1).
  return CheckBits(pduBits, 24, 0x00065Bu, crcInit & 0xFFFFFFu);
}

void WhitenLe(std::span<std::uint8_t> bits, unsigned channelIndex) {
  // Position 0 one, positions 1..6 the channel index from its bit 5 down.
  unsigned reg = 1u;
  for (int k = 0; k < 6; ++k) reg |= ((channelIndex >> (5 - k)) & 1u) << (k + 1);
  XorWhitening(bits, reg);
}

std::vector<std::uint8_t> PatternOctets(Pattern pattern, std::size_t octets) {
  std::vector<std::uint8_t> out(octets);
  if (pattern == Pattern::Prbs9) {
    unsigned state = 0x1FFu;  // x^9 + x^5 + 1, all ones
    for (auto& o : out) {
      unsigned value = 0;
      for (int k = 0; k < 8; ++k) {
        const unsigned bit = state & 1u;
        value |= bit << k;
        const unsigned feedback = (state ^ (state >> 5)) & 1u;
        state = (state >> 1) | (feedback << 8);
      }
      o = static_cast<std::uint8_t>(value);
    }
    return out;
  }
  // Air order: 11110000 sends four ones first, i.e. octet 0x0F.
  std::uint8_t value = 0;
  switch (pattern) {
    case Pattern::P11110000: value = 0x0F; break;
    case Pattern::P10101010: value = 0x55; break;
    case Pattern::P00001111: value = 0xF0; break;
    case Pattern::P01010101: value = 0xAA; break;
    case Pattern::AllOnes: value = 0xFF; break;
    default: value = 0x00; break;
  }
  std::fill(out.begin(), out.end(), value);
  return out;
}

}  // namespace emu::bt
