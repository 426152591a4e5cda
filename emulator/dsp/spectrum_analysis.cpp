#include "dsp/spectrum_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>

#include "dsp/fft.h"
#include "dsp/power_units.h"
#include "dsp/window.h"

namespace emu::dsp {
namespace {

constexpr double kDefaultResBwHz = 100e3;
constexpr int kMinimumSamples = 16;

// Windows and transforms are costly to build and the same for every packet
// of a measurement: keep the last one of each.
const Window& CachedWindow(WindowType type, int length) {
  static std::unique_ptr<Window> cached;
  if (!cached || cached->type != type || static_cast<int>(cached->coefficients.size()) != length) {
    cached = std::make_unique<Window>(MakeWindow(type, length));
  }
  return *cached;
}

const FftPlan& CachedPlan(std::size_t size) {
  static std::unique_ptr<FftPlan> cached;
  if (!cached || cached->Size() != size) cached = std::make_unique<FftPlan>(size);
  return *cached;
}

}  // namespace

int EstimateSpectrum(const double* real, const double* imag, int count, double sampleRate,
                     const SpectrumSettings& settings, Spectrum& spectrum, std::string& error) {
  spectrum = Spectrum();
  if (!IsWindowType(settings.windowType)) {
    error = "Analyze: window type " + std::to_string(settings.windowType) +
            " is not one of 0 (Hann), 1 (rectangular), 2 (flat-top), 3 (Blackman-Harris)";
    return kSpectrumBadSetting;
  }
  if (!(sampleRate > 0.0)) {
    error = "Analyze: the capture has no sample rate";
    return kSpectrumBadSetting;
  }
  if (real == nullptr || count < kMinimumSamples) {
    error = "Analyze: " + std::to_string(count) + " samples are too few for a spectrum (at least " +
            std::to_string(kMinimumSamples) + ")";
    return kSpectrumTooShort;
  }

  const auto type = static_cast<WindowType>(settings.windowType);
  const double askedResBw = settings.resBwHz > 0.0 ? settings.resBwHz : kDefaultResBwHz;
  int length = static_cast<int>(
      std::ceil(NominalHalfPowerBandwidthBins(type) * sampleRate / askedResBw));
  length = std::max(length, kMinimumSamples);
  if (length > count) {
    length = count;
    spectrum.warning = true;
    spectrum.note = "capture too short for the resolution bandwidth asked for";
  }
  const Window& window = CachedWindow(type, length);
  const std::size_t fftSize =
      NextPowerOfTwo(static_cast<std::size_t>(length) * static_cast<std::size_t>(window.padding));
  const FftPlan& plan = CachedPlan(fftSize);

  // Segments of `length` samples every `hop` samples from the start of the
  // capture. Averaging K of them is the video filter of this analyser: the
  // detected power is averaged over the time T they span, a post-detection
  // filter whose noise bandwidth is 1 / (2 T).
  const int hop = std::max(1, length / 2);
  const int available = 1 + (count - length) / hop;
  int used = available;
  char note[160] = "";
  if (settings.averages > 0) {
    used = std::min(settings.averages, available);
    if (settings.averages > available) {
      std::snprintf(note, sizeof note, "only %d of %d averages fit in the capture", available,
                    settings.averages);
    }
  } else if (settings.videoBwHz > 0.0) {
    const double spanSamples = sampleRate / (2.0 * settings.videoBwHz);
    const long long wanted = std::llround((spanSamples - length) / hop) + 1;
    used = static_cast<int>(std::clamp<long long>(wanted, 1, available));
    if (wanted > available) {
      std::snprintf(note, sizeof note, "capture too short for a video bandwidth of %g Hz",
                    settings.videoBwHz);
    }
  }
  if (note[0] != '\0') {
    spectrum.warning = true;
    if (!spectrum.note.empty()) spectrum.note += "; ";
    spectrum.note += note;
  }

  std::vector<std::complex<double>> buffer(fftSize);
  std::vector<double> accumulated(fftSize, 0.0);
  for (int segment = 0; segment < used; ++segment) {
    const int start = segment * hop;
    for (int i = 0; i < length; ++i) {
      const double w = window.coefficients[static_cast<std::size_t>(i)];
      const double im = imag != nullptr ? imag[start + i] : 0.0;
      buffer[static_cast<std::size_t>(i)] = {w * real[start + i], w * im};
    }
    std::fill(buffer.begin() + length, buffer.end(), std::complex<double>());
    plan.Forward(buffer.data());
    for (std::size_t k = 0; k < fftSize; ++k) accumulated[k] += std::norm(buffer[k]);
  }

  // A tone of power P mW gives |X| = sqrt(P) * sum(w) at its bin.
  const double scale = 1.0 / (static_cast<double>(used) * window.coherentSum * window.coherentSum);
  const std::size_t half = fftSize / 2;

  const double binWidth = sampleRate / static_cast<double>(length);
  spectrum.resBwHz = window.halfPowerBandwidthBins * binWidth;
  spectrum.noiseBwHz = window.noiseBandwidthBins * binWidth;
  spectrum.binSpacingHz = sampleRate / static_cast<double>(fftSize);
  spectrum.segments = used;
  const double spannedSec = (static_cast<double>(used - 1) * hop + length) / sampleRate;
  spectrum.videoBwHz = 1.0 / (2.0 * spannedSec);

  spectrum.freqHz.resize(fftSize);
  spectrum.powerDbm.resize(fftSize);
  for (std::size_t m = 0; m < fftSize; ++m) {
    spectrum.freqHz[m] = (static_cast<double>(m) - static_cast<double>(half)) * spectrum.binSpacingHz;
    spectrum.powerDbm[m] = MwToDbm(accumulated[(m + half) % fftSize] * scale);
  }
  return 0;
}

}  // namespace emu::dsp
