// What the generator puts on its port, for the analyser in loopback.
#ifndef ZREMU_INSTRUMENT_GENERATOR_LOOPBACK_H
#define ZREMU_INSTRUMENT_GENERATOR_LOOPBACK_H

#include <complex>
#include <vector>

namespace emu {

// A signal on an RF port: complex samples at 80 MS/s whose power
// |s|^2 is in milliwatts (so it already carries its output level), the
// carrier frequency and the port it arrives on. The samples are one
// packet that is sent again and again (the idle between is part of the
// samples).
struct PortSignal {
  std::vector<std::complex<double>> samples;
  double carrierHz = 0.0;
  int port = 0;
};

// True and the signal when loopback is on and the generator is playing.
bool GeneratorLoopbackSignal(PortSignal& signal);

}  // namespace emu

#endif
