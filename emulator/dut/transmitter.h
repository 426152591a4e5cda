// The modelled DUT transmitter as the analyser model sees it.
#ifndef ZREMU_DUT_TRANSMITTER_H
#define ZREMU_DUT_TRANSMITTER_H

#include <complex>
#include <cstdint>
#include <vector>

namespace emu {

// What a transmitter puts on an RF port, repeating forever: `samples` (80
// MS/s, |s|^2 in mW, level applied) then silence up to `periodSamples`.
struct Emission {
  std::vector<std::complex<double>> samples;
  long long periodSamples = 0;
  double carrierHz = 0.0;  // including the carrier frequency offset
  int port = 0;
  double noiseMw = 0.0;    // continuous white noise over the 80 MHz band
  std::uint64_t seed = 0;
  std::uint64_t version = 0;  // changes whenever the emission does
};

// The DUT's emission, or null when the DUT is off.
const Emission* DutEmission();

}  // namespace emu

#endif
