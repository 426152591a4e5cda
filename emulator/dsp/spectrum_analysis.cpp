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
// Longest window the analyser transforms (about 110 Hz of resolution with a
// Hann window at 80 MS/s); finer resolution bandwidths are refused with a
// warning and analysed at this length.
constexpr int kMaximumWindowLength = 1 << 20;

// True when n has no prime factor above 7: FFTW's codelets cover 2, 3, 5
// and 7, so such lengths transform about as fast as a power of two.
bool IsSmooth(std::size_t n) {
  for (std::size_t p : {2u, 3u, 5u, 7u}) {
    while (n % p == 0) n /= p;
  }
  return n == 1;
}

// Zero-padded transform length: at least `padding` times the window and even,
// so that the frequency axis has a point at -fs/2 and at the carrier.
std::size_t TransformLength(std::size_t minimum) {
  std::size_t n = minimum + (minimum % 2);
  while (!IsSmooth(n)) n += 2;
  return n;
}

// What stays the same from one packet of a measurement to the next: the
// window, the transform and the buffers. Each thread keeps its own.
struct Workspace {
  Window window;
  std::size_t fftSize = 0;
  std::unique_ptr<FftPlan> plan;
  std::vector<std::complex<double>> buffer;
  std::vector<double> accumulated;

  void Prepare(WindowType type, int length) {
    if (plan && window.type == type && static_cast<int>(window.coefficients.size()) == length) return;
    window = MakeWindow(type, length);
    fftSize = TransformLength(static_cast<std::size_t>(length) * static_cast<std::size_t>(window.padding));
    plan = std::make_unique<FftPlan>(fftSize);
    buffer.assign(fftSize, {});
    accumulated.assign(fftSize, 0.0);
  }
};

Workspace& ThreadWorkspace() {
  thread_local Workspace workspace;
  return workspace;
}

void AddNote(Spectrum& spectrum, const std::string& note) {
  spectrum.warning = true;
  if (!spectrum.note.empty()) spectrum.note += "; ";
  spectrum.note += note;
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
  // Window length for the resolution bandwidth, worked out in floating point:
  // a fine bandwidth asks for more samples than an int holds.
  const double askedLength =
      std::max(std::ceil(NominalHalfPowerBandwidthBins(type) * sampleRate / askedResBw),
               static_cast<double>(kMinimumSamples));
  int length = 0;
  if (askedLength > kMaximumWindowLength && count > kMaximumWindowLength) {
    length = kMaximumWindowLength;
    char note[160];
    std::snprintf(note, sizeof note, "a resolution bandwidth of %g Hz is finer than the analyser's finest, %g Hz",
                  askedResBw, NominalHalfPowerBandwidthBins(type) * sampleRate / kMaximumWindowLength);
    AddNote(spectrum, note);
  } else if (askedLength > count) {
    length = count;
    AddNote(spectrum, "capture too short for the resolution bandwidth asked for");
  } else {
    length = static_cast<int>(askedLength);
  }
  Workspace& work = ThreadWorkspace();
  work.Prepare(type, length);
  const Window& window = work.window;
  const std::size_t fftSize = work.fftSize;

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
    const double wanted = std::round((spanSamples - length) / hop) + 1.0;
    used = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(available)));
    if (wanted > available) {
      std::snprintf(note, sizeof note, "capture too short for a video bandwidth of %g Hz",
                    settings.videoBwHz);
    }
  }
  if (note[0] != '\0') AddNote(spectrum, note);

  std::complex<double>* buffer = work.buffer.data();
  double* accumulated = work.accumulated.data();
  const double* w = window.coefficients.data();
  std::fill(work.accumulated.begin(), work.accumulated.end(), 0.0);
  for (int segment = 0; segment < used; ++segment) {
    const double* re = real + static_cast<std::ptrdiff_t>(segment) * hop;
    if (imag != nullptr) {
      const double* im = imag + static_cast<std::ptrdiff_t>(segment) * hop;
      for (int i = 0; i < length; ++i) buffer[i] = {w[i] * re[i], w[i] * im[i]};
    } else {
      for (int i = 0; i < length; ++i) buffer[i] = {w[i] * re[i], 0.0};
    }
    std::fill(buffer + length, buffer + fftSize, std::complex<double>());
    work.plan->Forward(buffer);
    for (std::size_t k = 0; k < fftSize; ++k) {
      accumulated[k] += buffer[k].real() * buffer[k].real() + buffer[k].imag() * buffer[k].imag();
    }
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

  // Bin m of the trace is transform bin m + N/2 (mod N): negative
  // frequencies first.
  spectrum.freqHz.resize(fftSize);
  spectrum.powerDbm.resize(fftSize);
  for (std::size_t m = 0; m < fftSize; ++m) {
    spectrum.freqHz[m] = (static_cast<double>(m) - static_cast<double>(half)) * spectrum.binSpacingHz;
    const std::size_t k = m < half ? m + half : m - half;
    spectrum.powerDbm[m] = MwToDbm(accumulated[k] * scale);
  }
  return 0;
}

}  // namespace emu::dsp
