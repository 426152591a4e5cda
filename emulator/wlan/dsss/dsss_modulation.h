// Chips of the DSSS and HR/DSSS PHYs at 11 Mchip/s: the 11-chip Barker code
// that spreads the 1 Mbit/s DBPSK and 2 Mbit/s DQPSK symbols (15.4.6.3,
// 15.4.6.4) and the 8-chip complementary code keying (CCK) symbols of
// 5.5 and 11 Mbit/s (16.3.2.3 to 16.3.2.5), and their correlators.
//
// Phases are counted in quarter turns (0..3, k * 90 degrees): every phase
// of these modulations is a multiple of 90 degrees.
#ifndef ZREMU_WLAN_DSSS_DSSS_MODULATION_H
#define ZREMU_WLAN_DSSS_DSSS_MODULATION_H

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "wlan/dsss/dsss_plcp.h"

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

// 15.4.6.3: +1, -1, +1, +1, -1, +1, +1, +1, -1, -1, -1, first chip first.
inline constexpr std::array<int, kBarkerChips> kBarker = {1, -1, 1, 1, -1, 1, 1, 1, -1, -1, -1};

// e^{j k pi / 2}.
Complex QuarterTurn(int k);

// Phase change of a DBPSK bit (15.4.6.4: 0 -> 0, 1 -> pi) or a DQPSK
// dibit d0 d1 (15.4.6.5: 00 -> 0, 01 -> pi/2, 11 -> pi, 10 -> 3pi/2),
// also CCK's phi1, in quarter turns.
int DqpskQuarters(int d0, int d1);
// The inverse of DqpskQuarters: d0 and d1 of a phase change.
std::array<std::uint8_t, 2> DqpskBits(int quarters);
// QPSK phase of a dibit for CCK's phi2..phi4 at 11 Mbit/s (16.3.2.5):
// 00 -> 0, 01 -> pi/2, 10 -> pi, 11 -> 3pi/2.
int QpskQuarters(int d0, int d1);

// The 8 chips c0..c7 of a CCK code word (16.3.2.3):
// c = {e^{j(p1+p2+p3+p4)}, e^{j(p1+p3+p4)}, e^{j(p1+p2+p4)}, -e^{j(p1+p4)},
//      e^{j(p1+p2+p3)}, e^{j(p1+p3)}, -e^{j(p1+p2)}, e^{j p1}},
// as quarter turns.
std::array<int, kCckChips> CckChipQuarters(int p1, int p2, int p3, int p4);

// Chips of a stretch of symbols at one rate, continuing the differential
// phase `phase` (quarter turns of the last symbol sent; updated). For CCK,
// `cckSymbolIndex` counts the PSDU's symbols from 0 (odd symbols get an
// extra pi on phi1, 16.3.2.4; updated). `bits` must fill whole symbols.
void AppendChips(std::span<const std::uint8_t> bits, Rate rate, int& phase, int& cckSymbolIndex,
                 std::vector<Complex>& chips);

// CCK decision of one symbol: the code word (phi1 = 0) whose correlation
// with the chips is largest, and that correlation (its angle is phi1).
struct CckDecision {
  int p2 = 0, p3 = 0, p4 = 0;  // quarter turns
  Complex correlation;
};
// 11 Mbit/s: all 64 code words, by a butterfly over phi2, phi3, phi4 (their
// weights are quarter turns, so no multiplications). 5.5 Mbit/s: the 4
// words with phi2 in {pi/2, 3pi/2}, phi3 = 0, phi4 in {0, pi}.
CckDecision DecideCck(const Complex* chips, bool fullRate);
// The data bits d2.. of a CCK decision (2 at 5.5 Mbit/s, 6 at 11 Mbit/s).
void CckBits(const CckDecision& d, bool fullRate, std::uint8_t* out);

}  // namespace emu::wlan::dsss

#endif
