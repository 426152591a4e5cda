// Spectrum estimation of complex baseband samples (|s|^2 in mW): averaged
// windowed periodograms (Welch), read like a spectrum analyser's trace: each
// point is the power in one resolution bandwidth, so a tone reads its own
// power at its peak and noise reads its density times the noise bandwidth.
#ifndef ZREMU_DSP_SPECTRUM_ANALYSIS_H
#define ZREMU_DSP_SPECTRUM_ANALYSIS_H

#include <string>
#include <vector>

namespace emu::dsp {

struct SpectrumSettings {
  double resBwHz = 100e3;  // 3 dB bandwidth asked for; 0 or less picks 100 kHz
  double videoBwHz = 0.0;  // used when averages is 0: the averaging time is 1 / (2 videoBwHz)
  int windowType = 0;      // WindowType numbering
  int averages = 0;        // segments averaged; 0 = as set by videoBwHz, else all that fit
};

struct Spectrum {
  std::vector<double> freqHz;    // relative to the carrier, ascending, equally spaced
  std::vector<double> powerDbm;  // power in the resolution bandwidth at each frequency
  double binSpacingHz = 0.0;
  double resBwHz = 0.0;          // 3 dB bandwidth of the window length used
  double noiseBwHz = 0.0;        // equivalent noise bandwidth of the window length used
  double videoBwHz = 0.0;        // noise bandwidth of the averaging: 1 / (2 x time averaged)
  int segments = 0;              // periodograms averaged
  bool warning = false;          // the settings could not be met as asked
  std::string note;              // why, when warning
};

// Returns 0, or a non-zero code with the reason in error. Segments overlap by
// half a window, from the start of the capture. The window is zero-padded so
// that a tone between two bins loses less than 0.1 dB. Averaging detected
// power over time is what a video filter does: a narrower video bandwidth
// averages more segments, which steadies a noise trace and leaves a tone's
// level as it is. A resolution bandwidth finer than the capture or the
// analyser allows is analysed with the longest window they allow, and the
// spectrum says so (warning and note).
int EstimateSpectrum(const double* real, const double* imag, int count, double sampleRate,
                     const SpectrumSettings& settings, Spectrum& spectrum, std::string& error);

// Codes of EstimateSpectrum.
inline constexpr int kSpectrumTooShort = 9;
inline constexpr int kSpectrumBadSetting = 12;

}  // namespace emu::dsp

#endif
