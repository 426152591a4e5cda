// Spectrum figures of a Bluetooth burst: the 20 dB bandwidth (RF.TS
// TRM/CA/05: peak hold with a resolution near 10 kHz, the distance between
// the outermost frequencies 20 dB below the peak), the power in the 1 MHz
// channel around the carrier, and the adjacent channel power of
// TRM/CA/06 (power in 1 MHz channels at whole-MHz offsets).
#ifndef ZREMU_BLUETOOTH_BT_SPECTRUM_H
#define ZREMU_BLUETOOTH_BT_SPECTRUM_H

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace emu::bt {

struct BurstSpectrum {
  std::optional<double> bandwidth20dBHz;
  double centreChannelMw = 0.0;  // mean power within +-0.5 MHz of the carrier
};
// x: the burst at rateHz (10 MS/s).
BurstSpectrum MeasureBurstSpectrum(std::span<const std::complex<double>> x, double rateHz);

struct AdjacentChannels {
  bool valid = false;
  std::string message;               // why not, when not valid
  std::vector<double> channelDbm;    // offsets -range .. +range MHz
};
// The burst [start, stop) of a capture at rateHz (80 MS/s); range 1..39.
AdjacentChannels MeasureAdjacentChannels(const double* real, const double* imag, std::size_t start, std::size_t stop,
                                         double rateHz, int range);

}  // namespace emu::bt

#endif
