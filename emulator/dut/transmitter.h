// The modelled DUT transmitter as the analyser model sees it.
#ifndef ZREMU_DUT_TRANSMITTER_H
#define ZREMU_DUT_TRANSMITTER_H

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/zremu_dut.h"

namespace emu {

// Bursts that differ from one to the next (a packet per burst, phase noise).
class BurstSource {
 public:
  virtual ~BurstSource() = default;
  // Burst number `index` (80 MS/s, |s|^2 in mW, level and impairments
  // applied), exactly as long as Emission::samples.
  virtual std::vector<std::complex<double>> Burst(std::uint64_t index) const = 0;
};

// What a transmitter puts on an RF port: bursts of `samples.size()` samples
// every `periodSamples`, silence in between. Every burst is `samples`
// unless `bursts` is set; then `samples` is burst 0.
struct Emission {
  std::vector<std::complex<double>> samples;
  std::shared_ptr<const BurstSource> bursts;
  long long periodSamples = 0;
  double carrierHz = 0.0;  // including the carrier frequency and clock offsets
  int port = 0;
  double noiseMw = 0.0;    // continuous white noise over the 80 MHz band
  std::uint64_t seed = 0;
  std::uint64_t version = 0;  // changes whenever the emission does
};

// The DUT's emission, or null when the DUT is off.
const Emission* DutEmission();

// The emission `config` gives, without putting it on the air. Returns 0,
// or the code ZREMU_DutSetTransmitter would refuse it with and the reason
// in `error`.
int MakeEmission(const ZREMU_DutTransmitter& config, Emission& emission, std::string& error);

// Sets the text ZREMU_DutLastError reports.
void SetDutLastError(std::string text);

}  // namespace emu

#endif
