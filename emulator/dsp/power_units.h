// Power units of the virtual tester: a sample's I^2 + Q^2 is milliwatts.
#ifndef ZREMU_DSP_POWER_UNITS_H
#define ZREMU_DSP_POWER_UNITS_H

#include <cmath>

namespace emu::dsp {

// A zero power reads as this level rather than minus infinity, so that
// results stay finite when averaged.
inline constexpr double kFloorDbm = -300.0;

inline double MwToDbm(double milliwatts) {
  return milliwatts > 1e-30 ? 10.0 * std::log10(milliwatts) : kFloorDbm;
}

inline double DbmToMw(double dbm) { return std::pow(10.0, dbm / 10.0); }

}  // namespace emu::dsp

#endif
