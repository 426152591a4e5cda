// 802.11a/g OFDM transmitter (IEEE Std 802.11-2016, clause 17): a PSDU at one
// of the eight rates to complex baseband at 20 MS/s, with every intermediate
// table of the encoding kept for tests and as an analyser's reference.
//
// Samples are the 1/64-scaled inverse transform of the subcarrier values, as
// in the standard's worked example: an RMS of about 0.113 over DATA symbols
// (52 unit-power tones in 64 bins: sqrt(52) / 64).
#ifndef ZREMU_WLAN_OFDM_LEGACY_TX_H
#define ZREMU_WLAN_OFDM_LEGACY_TX_H

#include <cstdint>
#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_params.h"
#include "wlan/ofdm/ofdm_symbol.h"

namespace emu::phy::ofdm {

struct TxConfig {
  int rateMbps = 6;                 // 6, 9, 12, 18, 24, 36, 48 or 54
  std::vector<std::uint8_t> psdu;   // 1..4095 octets, sent as given (FCS included if any)
  std::uint8_t scramblerSeed = 0x5D;  // initial x1..x7 (x1 = bit 0), 1..127
  bool windowing = true;            // halve and overlap field edges (17.3.2.5)
};

// A packet and the tables of its encoding. Bit tables hold one bit (0 or 1)
// per element in transmission order.
struct TxPacket {
  const RateParams* rate = nullptr;
  int numDataSymbols = 0;                    // N_SYM (equation 17-11)
  std::vector<std::uint8_t> signalBits;      // 24 SIGNAL bits (17.3.4)
  std::vector<std::uint8_t> dataBits;        // SERVICE, PSDU, tail, pad: N_SYM * N_DBPS
  std::vector<std::uint8_t> scrambledBits;   // after scrambling, tail zeroed
  std::vector<std::uint8_t> codedBits;       // encoded and punctured: N_SYM * N_CBPS
  std::vector<std::uint8_t> interleavedBits;
  // SIGNAL (index 0) then the DATA symbols, pilots included.
  std::vector<FrequencySymbol> symbols;
  // Short and long training, SIGNAL and DATA: 320 + 80 * (1 + N_SYM) samples,
  // one more with windowing (the halved tail of the last symbol).
  Samples samples;
};

// Throws std::invalid_argument for an unknown rate, an empty or too long
// PSDU, or a scrambler seed outside 1..127.
TxPacket Transmit(const TxConfig& config);

// The 24 SIGNAL bits: RATE R1..R4, reserved 0, LENGTH least significant bit
// first, even parity over bits 0..16, six tail zeros (Figure 17-5).
std::vector<std::uint8_t> SignalBits(const RateParams& rate, int lengthOctets);

// One DATA or SIGNAL symbol from its N_CBPS coded bits: interleaved with
// `interleaver` (InterleaverTable), mapped onto the 48 data subcarriers, pilots
// with polarity p_n (17.3.5.7, 17.3.5.8, 17.3.5.10). The interleaved bits are
// left in interleavedOut (N_CBPS elements); a receiver re-encoding what it
// decoded builds its reference symbols the same way.
FrequencySymbol ModulateSymbol(std::span<const std::uint8_t> coded, const RateParams& rate,
                               const std::vector<int>& interleaver, int pilotPolarity,
                               std::uint8_t* interleavedOut);

// Number of DATA symbols for a PSDU: ceil((16 + 8 LENGTH + 6) / N_DBPS).
int DataSymbolCount(const RateParams& rate, int lengthOctets);

}  // namespace emu::phy::ofdm

#endif
