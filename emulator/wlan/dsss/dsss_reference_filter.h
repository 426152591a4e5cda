// The reference filter of the 802.11b error vector (zrapiAnalysis11b's
// referenceFilter): the received signal and the ideal chips pass the same
// filter before they are compared at the chip instants.
//   1 rectangular chip: no filter; each chip instant against its ideal chip.
//   2 Gaussian, BT 0.5 (3 dB bandwidth 5.5 MHz): noise and distortion
//     outside the chip rate's main lobe count less.
//   3 the transmit filter of the 802.11b mask: a raised cosine of roll-off
//     0.5 (the chip pulse of dsss_tx.h), as a matched receiver would use.
// The ideal chips are taken as raised-cosine pulses (a Nyquist pulse: at
// the chip instants it is the chips themselves); through filter 2 or 3
// each ideal chip spreads onto its neighbours by the filter's response at
// whole chips, which the filtered reference carries.
#ifndef ZREMU_WLAN_DSSS_DSSS_REFERENCE_FILTER_H
#define ZREMU_WLAN_DSSS_DSSS_REFERENCE_FILTER_H

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

// The 20 MS/s signal through the filter over [start, stop) (outside it
// left as it is); filter 1 returns `x` itself. The result is valid until
// the next call on this thread.
const std::vector<Complex>& ReferenceFiltered(const std::vector<Complex>& x, std::size_t start, std::size_t stop,
                                              int filter);

// The ideal chips through the same filter, at the chip instants.
std::vector<Complex> FilteredReference(std::span<const Complex> chips, int filter);

}  // namespace emu::wlan::dsss

#endif
