// Power and burst detection on complex baseband samples (|s|^2 in mW).
#ifndef ZREMU_DSP_POWER_ANALYSIS_H
#define ZREMU_DSP_POWER_ANALYSIS_H

#include <vector>

namespace emu::dsp {

// One burst: samples [start, stop) of the capture. complete is true when the
// burst lies wholly inside the capture (neither its first nor its last sample
// is an edge of the capture, so the capture saw it rise and fall).
struct Burst {
  int start = 0;
  int stop = 0;
  bool complete = false;
  double averageMw = 0.0;
  double peakMw = 0.0;
};

struct PowerMeasurement {
  std::vector<Burst> bursts;
  double averageMw = 0.0;       // over every sample of the capture
  double peakMw = 0.0;          // largest instantaneous power
  double averageNoGapMw = 0.0;  // over the samples of the bursts only (0 without bursts)
};

// A burst is a stretch of samples whose instantaneous power is within
// thresholdDb of the capture's peak; stretches separated by fewer than
// minGapSec of lower power belong to one burst, so the deep dips of an OFDM
// or noise-like signal do not split a packet. imag may be null (real signal).
PowerMeasurement MeasurePower(const double* real, const double* imag, int count, double sampleRate,
                              double minGapSec, double thresholdDb);

}  // namespace emu::dsp

#endif
