// Decoding of the DATA field (17.3.5): depuncturing and soft-decision
// Viterbi decoding of the K = 7 code, descrambling with the state recovered
// from SERVICE, the PSDU octets and their frame check sequence.
#ifndef ZREMU_WLAN_OFDM_OFDM_DECODE_H
#define ZREMU_WLAN_OFDM_OFDM_DECODE_H

#include <cstdint>
#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// The first numBits bits (0 or 1) that the coded, punctured soft bits carry:
// `soft` holds the deinterleaved soft bits of whole symbols, N_CBPS per
// symbol, in [-1, +1]. `terminated`: the numBits end with the six zero tail
// bits (SIGNAL); the DATA field's pad bits follow its tail, so it is decoded
// to the end of its last symbol without that constraint.
std::vector<std::uint8_t> DecodeCodedBits(std::span<const float> soft, const phy::RateParams& rate,
                                          int numBits, bool terminated);

// The subcarrier values the transmitter sent for the decoded DATA bits
// (the Viterbi decoder's output: scrambled bits with the tail zeroed), as
// numSymbols rows of 64 FFT bins: the bits encoded, punctured, interleaved
// and mapped again (17.3.5.6 to 17.3.5.8), and the pilots (17.3.5.10).
std::vector<Complex> ReencodeData(std::span<const std::uint8_t> decodedBits, const phy::RateParams& rate,
                                  int numSymbols);

struct DataField {
  std::uint8_t scramblerState = 0;    // x1..x7 (x1 as bit 0) that started the scrambler
  std::vector<std::uint8_t> service;  // the 16 descrambled SERVICE bits
  std::vector<std::uint8_t> psduBits; // 8 x LENGTH descrambled bits, transmission order
  std::vector<std::uint8_t> octets;   // the PSDU, bit 0 of each octet sent first
  bool fcsOk = false;                 // the last 4 octets are the CRC-32 of the others
};

// Descrambles the decoded DATA bits (SERVICE first; 17.3.5.5: the first 7
// SERVICE bits are zero before scrambling, which gives the scrambler state)
// and takes out the PSDU of `lengthOctets` octets.
DataField DescrambleData(std::span<const std::uint8_t> bits, int lengthOctets);

}  // namespace emu::dsp::ofdm

#endif
