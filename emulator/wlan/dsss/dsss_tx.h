// An 802.11b transmitter: PPDU bits (15.3, 16.2), scrambled, spread to
// 11 Mchip/s (dsss_modulation.h), shaped by a band-limiting chip pulse and
// brought to the tester's 80 MS/s, with power-on and power-off ramps.
#ifndef ZREMU_WLAN_DSSS_DSSS_TX_H
#define ZREMU_WLAN_DSSS_DSSS_TX_H

#include <complex>
#include <cstdint>
#include <vector>

#include "wlan/dsss/dsss_modulation.h"
#include "wlan/dsss/dsss_plcp.h"

namespace emu::wlan::dsss {

inline constexpr double kTxSampleRateHz = 80e6;
// The chip pulse: a raised cosine of roll-off kPulseRollOff, 4 chips each
// side, Hann-windowed. Its spectrum ends at 5.5 MHz x 1.5 = 8.25 MHz, well
// inside the 802.11b mask (-30 dBr from 11 MHz, -50 dBr from 22 MHz,
// 16.3.7.5), and as a Nyquist pulse it puts no chip into its neighbours at
// the chip instants.
inline constexpr double kPulseRollOff = 0.5;

// Shape of a power ramp; its duration is given as the 10 % to 90 % time of
// the power (the quantity 16.3.7.7 limits to 2 µs).
enum class RampShape {
  kRaisedCosine = 0,  // power (1 - cos(pi t / T)) / 2 over the ramp's full length T
  kLinear = 1,        // amplitude t / T (power (t / T)^2)
};
struct Ramp {
  double riseSec = 0.0;  // 10 % to 90 % of the power; 0: no ramp (the pulse's own edges)
  RampShape shape = RampShape::kRaisedCosine;
};
// Full length T of a ramp whose 10 %-90 % time is riseSec.
double RampFullLength(const Ramp& ramp);

struct TxConfig {
  Rate rate = Rate::k11Mbps;
  bool longPreamble = true;
  std::vector<std::uint8_t> psdu;  // 1..4095 octets
  int scramblerSeed = -1;          // 0..127, -1: the standard's seed of the preamble
  bool lockedClocks = true;        // SERVICE b2
  Ramp rampOn, rampOff;
};

struct TxPacket {
  std::vector<std::complex<double>> samples;  // 80 MS/s; mean power 0.875 mW over the chips (the pulse's energy, 1 - roll-off / 4)
  std::vector<Complex> chips;                 // unit-magnitude chips, 11 Mchip/s
  double firstChipSample = 0.0;               // 80 MS/s sample at which chip 0 is centred
  int plcpChips = 0;                          // chips of preamble and header
  int preambleChips = 0;                      // chips of SYNC and SFD
  Header header;
  std::vector<std::uint8_t> bits;  // PPDU bits before scrambling
};

// PSDU bits, least significant bit of each octet first.
Bits PsduBits(const std::vector<std::uint8_t>& psdu);

// Throws std::invalid_argument for an empty or too long PSDU, a seed
// outside 0..127, or 1 Mbit/s with the short preamble (16.2.2.3: the short
// preamble carries 2, 5.5 and 11 Mbit/s only).
TxPacket Transmit(const TxConfig& config);

// Power envelope of a ramp at time t into it (0..1), for the ramps' tests.
double RampPower(const Ramp& ramp, double t);

}  // namespace emu::wlan::dsss

#endif
