#include "wlan/dsss/dsss_plcp.h"

#include <array>
#include <cmath>
#include <stdexcept>

namespace emu::wlan::dsss {
namespace {

// Table 16-1 and 15.3.3.3: SIGNAL in 100 kbit/s units.
constexpr std::array<RateInfo, 4> kRates = {{
    {Rate::k1Mbps, 1.0, 0x0A, Modulation::kDbpsk, 1, kBarkerChips},
    {Rate::k2Mbps, 2.0, 0x14, Modulation::kDqpsk, 2, kBarkerChips},
    {Rate::k5_5Mbps, 5.5, 0x37, Modulation::kCck, 4, kCckChips},
    {Rate::k11Mbps, 11.0, 0x6E, Modulation::kCck, 8, kCckChips},
}};

}  // namespace

const RateInfo& Info(Rate rate) { return kRates[static_cast<std::size_t>(rate)]; }

std::optional<Rate> RateFromSignal(std::uint8_t signal) {
  for (const RateInfo& r : kRates) {
    if (r.signal == signal) return r.rate;
  }
  return std::nullopt;
}

std::optional<Rate> RateFromMbps(double mbps) {
  for (const RateInfo& r : kRates) {
    if (std::abs(r.mbps - mbps) < 0.01) return r.rate;
  }
  return std::nullopt;
}

std::uint16_t Crc16(std::span<const std::uint8_t> bits) {
  std::uint16_t reg = 0xFFFF;
  for (std::uint8_t bit : bits) {
    const bool feedback = ((reg >> 15) & 1u) != (bit & 1u);
    reg = static_cast<std::uint16_t>(reg << 1);
    if (feedback) reg ^= 0x1021;
  }
  return static_cast<std::uint16_t>(~reg);
}

LengthField LengthFor(Rate rate, int octets) {
  const long bits = 8L * octets;
  switch (rate) {
    case Rate::k1Mbps:
      return {static_cast<std::uint16_t>(bits), false};
    case Rate::k2Mbps:
      return {static_cast<std::uint16_t>(bits / 2), false};
    case Rate::k5_5Mbps:
      // ceil(8 octets / 5.5) = ceil(16 octets / 11)
      return {static_cast<std::uint16_t>((2 * bits + 10) / 11), false};
    case Rate::k11Mbps: {
      const long length = (bits + 10) / 11;
      // LENGTH - 8 octets / 11 >= 8 / 11  <=>  11 LENGTH - 8 octets >= 8
      return {static_cast<std::uint16_t>(length), 11 * length - bits >= 8};
    }
  }
  throw std::invalid_argument("unknown DSSS rate");
}

int OctetsFrom(Rate rate, std::uint16_t lengthUs, bool extension) {
  switch (rate) {
    case Rate::k1Mbps:
      return lengthUs / 8;
    case Rate::k2Mbps:
      return lengthUs / 4;
    case Rate::k5_5Mbps:
      return (lengthUs * 11) / 16;
    case Rate::k11Mbps:
      return (lengthUs * 11) / 8 - (extension ? 1 : 0);
  }
  return 0;
}

Header MakeHeader(Rate rate, int octets, bool lockedClocks) {
  if (octets < 1 || octets > 4095) throw std::invalid_argument("DSSS PSDU length outside 1..4095 octets");
  const LengthField length = LengthFor(rate, octets);
  Header h;
  h.signal = Info(rate).signal;
  h.service = static_cast<std::uint8_t>((lockedClocks ? kServiceLockedClocks : 0) |
                                        (length.extension ? kServiceLengthExtension : 0));
  h.lengthUs = length.lengthUs;
  const Bits bits = HeaderBits(h);
  h.crc = Crc16(std::span(bits).first(32));
  return h;
}

void AppendLsbFirst(Bits& bits, unsigned value, int count) {
  for (int i = 0; i < count; ++i) bits.push_back(static_cast<std::uint8_t>((value >> i) & 1u));
}

Bits HeaderBits(const Header& header) {
  Bits bits;
  bits.reserve(kHeaderBits);
  AppendLsbFirst(bits, header.signal, 8);
  AppendLsbFirst(bits, header.service, 8);
  AppendLsbFirst(bits, header.lengthUs, 16);
  const std::uint16_t crc = Crc16(bits);
  for (int i = 15; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>((crc >> i) & 1u));
  return bits;
}

Header ParseHeader(std::span<const std::uint8_t> bits, bool& crcOk) {
  auto field = [&](int first, int count) {
    unsigned v = 0;
    for (int i = 0; i < count; ++i) v |= static_cast<unsigned>(bits[static_cast<std::size_t>(first + i)] & 1u) << i;
    return v;
  };
  Header h;
  h.signal = static_cast<std::uint8_t>(field(0, 8));
  h.service = static_cast<std::uint8_t>(field(8, 8));
  h.lengthUs = static_cast<std::uint16_t>(field(16, 16));
  unsigned crc = 0;
  for (int i = 0; i < 16; ++i) crc = (crc << 1) | (bits[static_cast<std::size_t>(32 + i)] & 1u);
  h.crc = static_cast<std::uint16_t>(crc);
  crcOk = Crc16(bits.first(32)) == h.crc;
  return h;
}

Bits PreambleAndHeaderBits(bool longPreamble, const Header& header) {
  Bits bits(static_cast<std::size_t>(longPreamble ? kLongSyncBits : kShortSyncBits),
            static_cast<std::uint8_t>(longPreamble ? 1 : 0));
  AppendLsbFirst(bits, longPreamble ? kLongSfd : kShortSfd, kSfdBits);
  const Bits h = HeaderBits(header);
  bits.insert(bits.end(), h.begin(), h.end());
  return bits;
}

std::uint8_t Scrambler::Scramble(std::uint8_t bit) {
  const int z4 = (state_ >> 3) & 1;
  const int z7 = state_ & 1;
  const int s = (bit & 1) ^ z4 ^ z7;
  state_ = ((state_ >> 1) | (s << 6)) & 0x7F;
  return static_cast<std::uint8_t>(s);
}

Bits Scramble(std::span<const std::uint8_t> bits, int seed) {
  Scrambler scrambler(seed);
  Bits out(bits.size());
  for (std::size_t i = 0; i < bits.size(); ++i) out[i] = scrambler.Scramble(bits[i]);
  return out;
}

Bits Descramble(std::span<const std::uint8_t> bits, int seed) {
  int state = seed & 0x7F;
  Bits out(bits.size());
  for (std::size_t i = 0; i < bits.size(); ++i) {
    const int s = bits[i] & 1;
    out[i] = static_cast<std::uint8_t>(s ^ ((state >> 3) & 1) ^ (state & 1));
    state = ((state >> 1) | (s << 6)) & 0x7F;
  }
  return out;
}

int ScramblerSeedFrom(std::span<const std::uint8_t> scrambled, std::uint8_t syncBit, int missing) {
  if (scrambled.size() < 8 || missing < 0) return -1;
  // The register after received bit 7: z1 = s[7] .. z7 = s[1].
  int state = 0;
  for (int k = 1; k <= 7; ++k) state |= (scrambled[static_cast<std::size_t>(8 - k)] & 1) << (7 - k);
  // One bit back: the register (s[n], .., s[n-6]) came from (s[n-1], ..,
  // s[n-7]) with s[n-7] = s[n] xor d xor s[n-4] (z5).
  for (int step = 0; step < 8 + missing; ++step) {
    const int z1 = (state >> 6) & 1;
    const int z5 = (state >> 2) & 1;
    const int older = z1 ^ (syncBit & 1) ^ z5;
    state = ((state << 1) | older) & 0x7F;
  }
  return state;
}

}  // namespace emu::wlan::dsss
