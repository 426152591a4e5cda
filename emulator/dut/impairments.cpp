#include "dut/impairments.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/resampler.h"

namespace emu {
namespace {

constexpr double kDegrees = std::numbers::pi / 180.0;
// The tilt filter: frequency samples on a fine grid, then a Blackman-windowed
// linear-phase FIR of this many taps (80 MS/s: 1.6 us of response).
constexpr int kTiltTaps = 129;
constexpr int kTiltGrid = 2048;
constexpr double kTiltSpanHz = 20e6;

std::vector<Complex> TiltTaps(double tiltDb, double sampleRateHz) {
  // h[m] = (1/G) sum_k H(f_k) e^{j 2 pi k m / G}, H real and positive, so h
  // is centred on m = 0; window it and shift the centre to (taps - 1) / 2.
  const int half = kTiltTaps / 2;
  std::vector<Complex> taps(kTiltTaps);
  for (int m = -half; m <= half; ++m) {
    Complex sum = 0.0;
    for (int k = 0; k < kTiltGrid; ++k) {
      const int signedBin = k < kTiltGrid / 2 ? k : k - kTiltGrid;
      const double f = signedBin * sampleRateHz / kTiltGrid;
      const double gain = std::pow(10.0, tiltDb * f / kTiltSpanHz / 20.0);
      sum += gain * std::polar(1.0, 2.0 * std::numbers::pi * k * m / kTiltGrid);
    }
    const double x = 2.0 * std::numbers::pi * (m + half) / (kTiltTaps - 1);
    const double window = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    taps[static_cast<std::size_t>(m + half)] = sum / static_cast<double>(kTiltGrid) * window;
  }
  return taps;
}

}  // namespace

void ApplyIqImbalance(std::span<Complex> samples, double gainDb, double phaseDeg) {
  if (gainDb == 0.0 && phaseDeg == 0.0) return;
  const double gainI = std::pow(10.0, -gainDb / 40.0);
  const double gainQ = std::pow(10.0, gainDb / 40.0);
  const double c = std::cos(phaseDeg * kDegrees / 2.0);
  const double s = std::sin(phaseDeg * kDegrees / 2.0);
  for (auto& x : samples) {
    const double i = x.real();
    const double q = x.imag();
    x = {gainI * (i * c + q * s), gainQ * (q * c + i * s)};
  }
}

void ApplyPhaseNoise(std::span<Complex> samples, double rmsDeg, double cornerHz, double sampleRateHz,
                     RandomSource& random) {
  if (rmsDeg <= 0.0 || samples.empty()) return;
  const double sigma = rmsDeg * kDegrees;
  const double a = std::exp(-2.0 * std::numbers::pi * cornerHz / sampleRateHz);
  const double drive = std::sqrt(1.0 - a * a) * sigma;
  // Start in the stationary distribution so that every sample has variance sigma^2.
  double phase = sigma * random.GaussianPair().real();
  for (std::size_t n = 0; n < samples.size(); n += 2) {
    const Complex w = random.GaussianPair();
    samples[n] *= std::polar(1.0, phase);
    phase = a * phase + drive * w.real();
    if (n + 1 < samples.size()) {
      samples[n + 1] *= std::polar(1.0, phase);
      phase = a * phase + drive * w.imag();
    }
  }
}

void ApplyPaCompression(std::span<Complex> samples, double referenceMw, double backoffDb, double smoothness) {
  const double saturation = std::sqrt(referenceMw * std::pow(10.0, backoffDb / 10.0));
  const double twoP = 2.0 * smoothness;
  for (auto& x : samples) {
    const double ratio = std::abs(x) / saturation;
    x /= std::pow(1.0 + std::pow(ratio, twoP), 1.0 / twoP);
  }
}

std::vector<Complex> ChannelTaps(const std::vector<PathTap>& multipath, double tiltDb, double sampleRateHz) {
  std::vector<Complex> paths;
  for (const auto& tap : multipath) {
    const auto delay = static_cast<std::size_t>(std::max(0LL, std::llround(tap.delaySeconds * sampleRateHz)));
    if (paths.size() <= delay) paths.resize(delay + 1);
    paths[delay] += tap.gain;
  }
  if (tiltDb == 0.0) return paths;
  const std::vector<Complex> tilt = TiltTaps(tiltDb, sampleRateHz);
  return paths.empty() ? tilt : Convolve(tilt, paths);
}

std::vector<Complex> Convolve(std::span<const Complex> samples, std::span<const Complex> taps) {
  if (samples.empty() || taps.empty()) return {};
  std::vector<Complex> out(samples.size() + taps.size() - 1);
  for (std::size_t k = 0; k < taps.size(); ++k) {
    if (taps[k] == Complex()) continue;
    for (std::size_t n = 0; n < samples.size(); ++n) out[n + k] += taps[k] * samples[n];
  }
  return out;
}

std::vector<Complex> ApplyClockOffset(std::span<const Complex> samples, double ppm, double sampleRateHz) {
  if (ppm == 0.0) return {samples.begin(), samples.end()};
  return dsp::Resample(samples, sampleRateHz * (1.0 + ppm * 1e-6), sampleRateHz);
}

double MeanPower(std::span<const Complex> samples, std::size_t first, std::size_t last) {
  if (last <= first) return 0.0;
  double sum = 0.0;
  for (std::size_t n = first; n < last; ++n) sum += std::norm(samples[n]);
  return sum / static_cast<double>(last - first);
}

std::vector<Complex> ApplyImpairments(std::vector<Complex> burst, std::size_t activeFirst, std::size_t activeLast,
                                      const Impairments& impairments, double sampleRateHz, RandomSource& random) {
  ApplyIqImbalance(burst, impairments.iqGainDb, impairments.iqPhaseDeg);
  // The modulator's LO leaks into its output at the carrier, dcOffsetDbc
  // below the signal it modulates: from here on it is part of what the LO's
  // phase noise turns and the PA compresses.
  const double leakShare = impairments.dcOffset ? std::pow(10.0, impairments.dcOffsetDbc / 10.0) : 0.0;
  if (impairments.dcOffset) {
    const double leakage = std::sqrt(MeanPower(burst, activeFirst, activeLast) * leakShare);
    for (std::size_t n = activeFirst; n < activeLast; ++n) burst[n] += leakage;
  }
  ApplyPhaseNoise(burst, impairments.phaseNoiseRmsDeg, impairments.phaseNoiseCornerHz, sampleRateHz, random);
  if (impairments.paCompression) {
    ApplyPaCompression(burst, MeanPower(burst, activeFirst, activeLast), impairments.paBackoffDb,
                       impairments.paSmoothness);
  }
  // The signal at levelMw, the leakage with it.
  const double power = MeanPower(burst, activeFirst, activeLast);
  if (power > 0.0) {
    const double scale = std::sqrt(impairments.levelMw * (1.0 + leakShare) / power);
    for (auto& x : burst) x *= scale;
  }
  const std::vector<Complex> channel = ChannelTaps(impairments.multipath, impairments.tiltDb, sampleRateHz);
  if (!channel.empty()) burst = Convolve(burst, channel);
  if (impairments.clockPpm != 0.0) burst = ApplyClockOffset(burst, impairments.clockPpm, sampleRateHz);
  return burst;
}

}  // namespace emu
