// Bluetooth modulators: GFSK for BR, the EDR header and LE (Gaussian
// filter BT 0.5, Vol 2 Part A 3.1 and Vol 6 Part A 3.1), and the EDR
// payload in pi/4-DQPSK or 8DPSK with square-root raised-cosine pulses
// (roll-off 0.4), behind the guard time and the sync sequence (Vol 2 Part
// A 3.2, Vol 2 Part B 6.7). Synthesised at 8 MS/s and brought to the
// tester's 80 MS/s by the shared resampler.
//
// A packet starts with a 2 µs power ramp on the carrier, then symbol 0;
// the symbols follow every T (1 µs, 0.5 µs for LE 2M), and a 2 µs ramp
// down follows the last one.
#ifndef ZREMU_BLUETOOTH_BT_MODULATOR_H
#define ZREMU_BLUETOOTH_BT_MODULATOR_H

#include <complex>
#include <vector>

#include "bluetooth/bt_packet.h"

namespace emu::bt {

inline constexpr double kSynthesisRateHz = 8e6;
inline constexpr double kRampUs = 2.0;
// Nominal GFSK modulation indexes: BR 0.28..0.35 (Vol 2 Part A 3.1), LE
// 0.45..0.55 (Vol 6 Part A 3.1).
inline constexpr double kBrDefaultIndex = 0.32;
inline constexpr double kLeDefaultIndex = 0.5;
// EDR guard time, 4.75 to 5.25 µs (Vol 2 Part B 6.7).
inline constexpr double kEdrGuardUs = 5.0;

struct ModulatorSettings {
  double modulationIndex = 0.0;  // 0: the family's default
  double bt = 0.5;
  // Carrier: offset, plus driftHz either reached linearly over the packet
  // (driftRateHz 0) or as a sinusoidal wander of amplitude driftHz and
  // frequency driftRateHz (as the dirty-transmitter tables state drift).
  double offsetHz = 0.0;
  double driftHz = 0.0;
  double driftRateHz = 0.0;
  // Symbol clock error, ppm (the LE dirty-transmitter's symbol timing).
  double symbolTimingPpm = 0.0;
  // EDR: DPSK power relative to the GFSK part (Vol 2 Part A 3.2), dB.
  double edrRelativePowerDb = 0.0;
  double guardUs = kEdrGuardUs;
};

// Complex baseband at `rateHz`, unit power while the carrier is on.
struct Waveform {
  std::vector<std::complex<double>> samples;
  double rateHz = kSynthesisRateHz;
  double firstSymbolSec = 0.0;   // start of symbol 0
  double dpskStartSec = 0.0;     // EDR: start of the reference symbol
};

Waveform ModulateBr(const BrPacket& packet, const PacketType& type, const ModulatorSettings& settings);
Waveform ModulateLe(const LePacket& packet, bool twoMbps, const ModulatorSettings& settings);

// The DPSK phase step of a group of bits (air order) of an EDR symbol:
// pi/4-DQPSK Table 3.1, 8DPSK Table 3.2 of Vol 2 Part A.
double DpskPhaseStep(Modulation modulation, const std::uint8_t* bits);
// Phase steps of the ten symbols after the reference symbol of the EDR sync
// sequence.
const double* EdrSyncSteps(Modulation modulation);

// Square-root raised-cosine pulse at t/T = u; its square integrates to 1
// over u, so unit-modulus symbols every T give unit power.
double SrrcPulse(double u, double rollOff);
inline constexpr double kSrrcRollOff = 0.4;  // Vol 2 Part A 3.2.1

// The waveform at the tester's 80 MS/s.
std::vector<std::complex<double>> ToTesterRate(const Waveform& waveform);

}  // namespace emu::bt

#endif
