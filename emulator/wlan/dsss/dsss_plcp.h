// The PLCP of the DSSS and HR/DSSS PHYs (IEEE Std 802.11-2016, 15.3 and
// 16.2): rates and their SIGNAL values, the long and short preamble, the
// 48-bit header with its CRC-16, the LENGTH field in microseconds with the
// length-extension bit, and the self-synchronising scrambler x^7 + x^4 + 1.
// Bits are 0/1 values in transmission order.
#ifndef ZREMU_WLAN_DSSS_DSSS_PLCP_H
#define ZREMU_WLAN_DSSS_DSSS_PLCP_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emu::wlan::dsss {

using Bits = std::vector<std::uint8_t>;

inline constexpr double kChipRateHz = 11e6;  // 15.4.4.5 / 16.3.2.1: 11 Mchip/s
inline constexpr int kBarkerChips = 11;      // chips per 1 or 2 Mbit/s symbol (1 µs)
inline constexpr int kCckChips = 8;          // chips per CCK symbol (8/11 µs)

enum class Rate { k1Mbps, k2Mbps, k5_5Mbps, k11Mbps };
enum class Modulation { kDbpsk, kDqpsk, kCck };

struct RateInfo {
  Rate rate;
  double mbps;
  // SIGNAL field: the rate in units of 100 kbit/s (15.3.3.3, 16.2.3.4):
  // 0x0A, 0x14, 0x37, 0x6E.
  std::uint8_t signal;
  Modulation modulation;
  int bitsPerSymbol;  // 1, 2, 4 or 8
  int chipsPerSymbol;
};
const RateInfo& Info(Rate rate);
// The rate whose SIGNAL value this is, or none.
std::optional<Rate> RateFromSignal(std::uint8_t signal);
// The rate of 1, 2, 5.5 or 11 Mbit/s (compared to 0.01), or none.
std::optional<Rate> RateFromMbps(double mbps);

// Preamble (16.2.2): long 128 SYNC bits (scrambled ones) + 16 SFD bits at
// 1 Mbit/s, 144 µs, header at 1 Mbit/s; short 56 SYNC bits (scrambled
// zeros) + 16 SFD bits at 1 Mbit/s, 72 µs, header at 2 Mbit/s (24 µs).
inline constexpr int kLongSyncBits = 128;
inline constexpr int kShortSyncBits = 56;
inline constexpr int kSfdBits = 16;
inline constexpr int kHeaderBits = 48;
// SFD values, sent least significant bit first: 0xF3A0 (15.3.3.2 / 16.2.3.3)
// and its time reverse 0x05CF for the short preamble (16.2.3.10).
inline constexpr std::uint16_t kLongSfd = 0xF3A0;
inline constexpr std::uint16_t kShortSfd = 0x05CF;
// Scrambler seeds, the register z1..z7 read left to right (16.2.4): the long
// preamble's 1101100 and the short preamble's 0011011 (value z1 * 64 + ...
// + z7).
inline constexpr int kLongScramblerSeed = 0x6C;
inline constexpr int kShortScramblerSeed = 0x1B;

// SERVICE bits (16.2.3.5): b2 locked clocks, b3 PBCC, b7 length extension.
inline constexpr std::uint8_t kServiceLockedClocks = 0x04;
inline constexpr std::uint8_t kServiceLengthExtension = 0x80;

struct Header {
  std::uint8_t signal = 0x0A;
  std::uint8_t service = kServiceLockedClocks;
  std::uint16_t lengthUs = 0;
  std::uint16_t crc = 0;  // as sent
};

// CRC-16 of 15.3.3.6 / 16.2.3.7: CCITT x^16 + x^12 + x^5 + 1, register preset
// to ones, the ones complement of the remainder sent x^15 first, computed
// over `bits` in transmission order.
std::uint16_t Crc16(std::span<const std::uint8_t> bits);

// LENGTH (µs) and the length-extension bit for a PSDU of `octets`
// (16.2.3.6): at 11 Mbit/s LENGTH = ceil(8 octets / 11) and the extension
// bit is set when LENGTH - 8 octets / 11 >= 8 / 11; 5.5 Mbit/s needs no
// extension bit.
struct LengthField {
  std::uint16_t lengthUs;
  bool extension;
};
LengthField LengthFor(Rate rate, int octets);
// The octets a receiver takes from LENGTH and the extension bit.
int OctetsFrom(Rate rate, std::uint16_t lengthUs, bool extension);

// The header for a PSDU; `lockedClocks` sets SERVICE b2.
Header MakeHeader(Rate rate, int octets, bool lockedClocks);
// SIGNAL, SERVICE, LENGTH (each least significant bit first), then the CRC
// (x^15 first): 48 bits.
Bits HeaderBits(const Header& header);
// Parses 48 header bits; crcOk tells whether the CRC matches.
Header ParseHeader(std::span<const std::uint8_t> bits, bool& crcOk);

// The whole PLCP before the PSDU: SYNC, SFD and header, unscrambled.
Bits PreambleAndHeaderBits(bool longPreamble, const Header& header);

// `value` as `count` bits, least significant first.
void AppendLsbFirst(Bits& bits, unsigned value, int count);

// The scrambler of 16.2.4: s = d xor z4 xor z7, the register shifted with s.
class Scrambler {
 public:
  explicit Scrambler(int seed) : state_(seed & 0x7F) {}
  std::uint8_t Scramble(std::uint8_t bit);
  int State() const { return state_; }

 private:
  int state_;  // z1 in bit 6 .. z7 in bit 0
};
Bits Scramble(std::span<const std::uint8_t> bits, int seed);
// The descrambler needs no seed: after seven bits its register holds the
// transmitter's. Bits before that come out wrong unless `seed` is right.
Bits Descramble(std::span<const std::uint8_t> bits, int seed = 0);
// The transmitter's register before the first SYNC bit, from received
// scrambled SYNC bits (ones for the long preamble, zeros for the short:
// `syncBit`) that begin `missing` bits into the SYNC: the scrambler run
// backwards from seven of them. The first received bit is not used (a
// differential receiver has no reference for it). -1 for fewer than 8 bits.
int ScramblerSeedFrom(std::span<const std::uint8_t> scrambled, std::uint8_t syncBit, int missing = 0);

}  // namespace emu::wlan::dsss

#endif
