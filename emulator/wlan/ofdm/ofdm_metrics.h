// Modulation accuracy and power figures of one packet: error vector
// magnitude (17.3.9.8), IQ gain and phase imbalance, and the burst's power.
#ifndef ZREMU_WLAN_OFDM_OFDM_METRICS_H
#define ZREMU_WLAN_OFDM_OFDM_METRICS_H

#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_channel.h"
#include "wlan/ofdm/ofdm_detect.h"
#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// Mean squared error vector, relative to the constellation's average power
// (1 on the normalised constellations), over the data subcarriers, the
// pilots and all 52, for the packet and per symbol (all 52).
struct ErrorVectors {
  double data = 0.0;
  double pilot = 0.0;
  double all = 0.0;
  std::vector<double> perSymbol;
};
ErrorVectors MeasureErrorVectors(std::span<const Complex> rows, std::span<const Complex> decided,
                                 int numSymbols);

// Transmitter IQ imbalance from the equalised rows and the points that were
// sent. A modulator with gain and phase imbalance sends y = mu s + nu s*:
// the image of the signal mirrored about DC. With the I axis of the
// constellation taken as the reference, y = I + j w Q, where w is the Q
// axis's gain and its turn away from 90 degrees, mu = (1 + w) / 2 and
// nu = (1 - w) / 2. In frequency the image of subcarrier -k falls on k:
// through the channel H_k, Y_k = mu H_k X_k + nu H_k X*_{-k}. Each data
// subcarrier is fitted (least squares over the symbols) as
// Y_k = a_k X_k + b_k X*_{-k}, so that b_k / a_k = nu / mu = (1 - w) / (1 + w)
// whatever the channel.
struct IqImbalance {
  double gain = 1.0;      // |w|: Q amplitude over I amplitude
  // -arg(w): the I and Q axes stand this much less than 90 degrees apart,
  // as when each LO phase is moved by half of it towards the other.
  double phaseRad = 0.0;
};
IqImbalance EstimateIqImbalance(std::span<const Complex> rows, std::span<const Complex> decided,
                                const ChannelEstimate& channel, int numSymbols);

// Power of a capture and of a burst it holds, mW: the mean over all of its
// samples, the mean over the burst, the largest single sample, and the
// largest mean over a window of consecutive samples inside the burst
// (BurstScan::PowerOf).
struct BurstPower {
  double averageMw = 0.0;
  double averageNoGapMw = 0.0;
  double peakMw = 0.0;
  double maxWindowMw = 0.0;
};

}  // namespace emu::dsp::ofdm

#endif
