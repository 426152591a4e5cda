// Symbol decisions of the 802.11b analyser, on chips taken at the chip
// instants (chip 0 the first chip of a Barker symbol): SYNC and SFD of the
// long or short preamble (16.2.2), the PLCP header, the PSDU at its rate
// (DBPSK, DQPSK, CCK), and the ideal chips of what was decided, the
// reference of every error vector.
#ifndef ZREMU_WLAN_DSSS_DSSS_DEMOD_H
#define ZREMU_WLAN_DSSS_DSSS_DEMOD_H

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "wlan/dsss/dsss_plcp.h"

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

struct Decisions {
  bool longPreamble = true;
  int syncSymbolsSeen = 0;  // SYNC symbols before the SFD, the first one included
  // Chip indices: the header's first chip, the PSDU's first, and the end of
  // the last symbol decided.
  int headerChip = 0;
  int psduChip = 0;
  int endChip = 0;
  std::vector<int> symbolChips;  // first chip of every decided symbol, then endChip
  std::vector<Complex> reference;  // ideal chips, endChip of them (unit magnitude)
  Bits scrambled;                  // decided bits before descrambling (bit 0: reference-less)
  Header header;
  bool headerCrcOk = false;
  bool rateKnown = false;
  Rate rate = Rate::k1Mbps;
  int octets = 0;         // from LENGTH and the extension bit
  int psduSymbols = 0;    // that LENGTH needs
  int decodedSymbols = 0; // PSDU symbols inside the chips
  Bits plcpBits;          // SIGNAL, SERVICE, LENGTH, CRC descrambled (48)
  Bits psduBits;          // descrambled, as many as were decided
  int scramblerSeed = -1;
};

// Throws AnalysisFailure: kNoBurst when no SFD follows a Barker SYNC,
// kPreambleCut when the burst starts with the capture and too little of its
// SYNC is left (`startsAtCapture`). A header whose CRC fails or whose SIGNAL
// names no rate ends the decisions after the header.
Decisions Decide(std::span<const Complex> chips, bool startsAtCapture);

}  // namespace emu::wlan::dsss

#endif
