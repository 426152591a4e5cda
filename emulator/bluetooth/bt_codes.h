// Bit-level codes of Bluetooth BR/EDR and LE, bits in air order (element 0
// is sent first; fields are sent least significant bit first).
//
// BR/EDR (Bluetooth Core, Vol 2 Part B): the sync word of the access code
// (6.3.3.1, a (64,30) expurgated BCH code over the LAP and a Barker tail,
// covered by a PN overlay), the header error check (7.1.1), the payload CRC
// (7.1.2), the whitening (7.2) and the 1/3 repetition code (7.4).
// LE (Vol 6 Part B): CRC-24 (3.1.1) and whitening (3.2).
#ifndef ZREMU_BLUETOOTH_BT_CODES_H
#define ZREMU_BLUETOOTH_BT_CODES_H

#include <cstdint>
#include <span>
#include <vector>

namespace emu::bt {

using Bits = std::vector<std::uint8_t>;  // one bit (0 or 1) per element

// Appends `count` bits of `value`, least significant first.
void AppendBits(Bits& bits, std::uint64_t value, int count);
// `count` bits from bits[first], the first one the least significant.
std::uint64_t ReadBits(std::span<const std::uint8_t> bits, std::size_t first, int count);
// Octets to bits, each octet least significant bit first, and back (a
// trailing part octet is dropped).
Bits OctetsToBits(std::span<const std::uint8_t> octets);
std::vector<std::uint8_t> BitsToOctets(std::span<const std::uint8_t> bits);

// ---- BR/EDR ----
// The 64-bit sync word of a lower address part (24 bits): bit k of the
// result is sent k-th.
std::uint64_t SyncWord(std::uint32_t lap);
// The LAP a received sync word carries, or -1 when the 64 bits are not a
// codeword (a sync word with bit errors, or not a sync word at all).
std::int64_t LapOfSyncWord(std::uint64_t syncWord);
// Access code of a packet with a header: preamble (4), sync word (64),
// trailer (4).
Bits AccessCode(std::uint32_t lap);
// The HEC of the 10 header bits (LT_ADDR, TYPE, FLOW, ARQN, SEQN, in air
// order), its LFSR preset with the UAP; returns the 8 bits in air order.
Bits HeaderErrorCheck(std::span<const std::uint8_t> headerBits, std::uint8_t uap);
// CRC-16 (CCITT polynomial) of a payload, preset with the UAP; 16 bits in
// air order.
Bits PayloadCrc(std::span<const std::uint8_t> bits, std::uint8_t uap);
// XORs the whitening sequence (D^7 + D^4 + 1, preset from the master clock
// bits CLK6..1 with a 1 above them) into bits, starting with the header.
void WhitenBr(std::span<std::uint8_t> bits, unsigned clock6);
// Rate 1/3 repetition: every bit three times.
Bits Repeat3(std::span<const std::uint8_t> bits);
// Majority of every three bits.
Bits Majority3(std::span<const std::uint8_t> bits);

// ---- LE ----
// CRC-24 (polynomial x^24 + x^10 + x^9 + x^6 + x^4 + x^3 + x + 1) of the PDU
// bits, preset with crcInit (0x555555 on advertising channels and in the
// direct test mode); 24 bits in air order.
Bits LeCrc(std::span<const std::uint8_t> pduBits, std::uint32_t crcInit);
// XORs the LE whitening sequence (D^7 + D^4 + 1, position 0 set to 1 and
// positions 1..6 to the channel index, most significant bit first) into the
// PDU and CRC bits.
void WhitenLe(std::span<std::uint8_t> bits, unsigned channelIndex);

// ---- Test payloads (RF test specifications: PRBS9, 11110000, 10101010) ----
enum class Pattern { Prbs9, P11110000, P10101010, P00001111, P01010101, AllOnes, AllZeros };
// `octets` octets of the pattern, in air order when turned into bits with
// OctetsToBits. PRBS9 is x^9 + x^5 + 1 from the all-ones state.
std::vector<std::uint8_t> PatternOctets(Pattern pattern, std::size_t octets);

}  // namespace emu::bt

#endif
