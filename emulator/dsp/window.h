// Data windows of the spectrum analysis, with the figures an analyser
// reports for them: the equivalent noise bandwidth and the 3 dB bandwidth,
// both in bins of the window length (multiply by sampleRate / length for Hz).
#ifndef ZREMU_DSP_WINDOW_H
#define ZREMU_DSP_WINDOW_H

#include <vector>

namespace emu::dsp {

// The numbering is that of zrapiAnalysisFFT::windowType.
enum class WindowType : int { Hann = 0, Rectangular = 1, FlatTop = 2, BlackmanHarris = 3 };

bool IsWindowType(int value);

struct Window {
  WindowType type = WindowType::Hann;
  std::vector<double> coefficients;  // periodic (DFT-even) window of `length` points
  double coherentSum = 0.0;          // sum of the coefficients: a tone's amplitude gain
  double noiseBandwidthBins = 0.0;   // N * sum(w^2) / sum(w)^2
  double halfPowerBandwidthBins = 0.0;
  // Zero-padding factor that keeps the straddle loss of a tone between two
  // FFT bins below 0.1 dB.
  int padding = 4;
};

Window MakeWindow(WindowType type, int length);

// The 3 dB bandwidth of the window type in bins for a long window; used to
// choose the window length for a requested resolution bandwidth.
double NominalHalfPowerBandwidthBins(WindowType type);

}  // namespace emu::dsp

#endif
