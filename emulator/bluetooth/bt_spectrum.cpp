#include "bluetooth/bt_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/fft.h"
#include "dsp/power_units.h"

namespace emu::bt {
namespace {

using Complex = std::complex<double>;

// Hann-windowed periodograms of consecutive segments of `size`, each
// scaled so that its bins add up to the segment's mean power; `each` sees
// every one (bins in FFT order).
template <typename Sample, typename Each>
void Periodograms(std::size_t length, std::size_t size, Sample sample, Each each) {
  const dsp::FftPlan plan(size);
  std::vector<double> window(size);
  double energy = 0.0;
  for (std::size_t n = 0; n < size; ++n) {
    window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (static_cast<double>(n) + 0.5) / static_cast<double>(size));
    energy += window[n] * window[n];
  }
  std::vector<Complex> buffer(size);
  std::vector<double> power(size);
  const std::size_t hop = size;
  for (std::size_t at = 0; at + size <= length; at += hop) {
    for (std::size_t n = 0; n < size; ++n) buffer[n] = sample(at + n) * window[n];
    plan.Forward(buffer.data());
    for (std::size_t m = 0; m < size; ++m) power[m] = std::norm(buffer[m]) / (static_cast<double>(size) * energy);
    each(power);
  }
}

std::size_t SegmentSize(std::size_t length, std::size_t wanted) {
  std::size_t size = wanted;
  while (size > 64 && size > length) size /= 2;
  return size;
}

double BinHz(std::size_t m, std::size_t size, double rateHz) {
  const auto k = static_cast<double>(m) - (m >= size / 2 ? static_cast<double>(size) : 0.0);
  return k * rateHz / static_cast<double>(size);
}

}  // namespace

BurstSpectrum MeasureBurstSpectrum(std::span<const Complex> x, double rateHz) {
  BurstSpectrum r;
  // Near 10 kHz resolution: 1024 points at 10 MS/s.
  const std::size_t size = SegmentSize(x.size(), 1024);
  if (x.size() < size) return r;
  std::vector<double> hold(size, 0.0);
  std::vector<double> average(size, 0.0);
  std::size_t count = 0;
  Periodograms(x.size(), size, [&](std::size_t n) { return x[n]; },
               [&](const std::vector<double>& p) {
                 for (std::size_t m = 0; m < size; ++m) {
                   hold[m] = std::max(hold[m], p[m]);
                   average[m] += p[m];
                 }
                 ++count;
               });
  for (std::size_t m = 0; m < size; ++m) {
    if (std::fabs(BinHz(m, size, rateHz)) <= 0.5e6) r.centreChannelMw += average[m] / static_cast<double>(count);
  }
  // Spectrum in frequency order.
  std::vector<double> s(size);
  for (std::size_t i = 0; i < size; ++i) s[i] = hold[(i + size / 2) % size];
  const auto peakIt = std::max_element(s.begin(), s.end());
  const double level = *peakIt * 0.01;
  std::size_t lo = 0;
  while (lo < size && s[lo] < level) ++lo;
  std::size_t hi = size - 1;
  while (hi > 0 && s[hi] < level) --hi;
  if (lo == 0 || hi == size - 1 || hi <= lo) return r;  // the skirt does not fall 20 dB inside the band
  // Interpolate the crossings in dB with the outer neighbour.
  const auto cross = [&](std::size_t in, std::size_t out) {
    const double a = 10.0 * std::log10(std::max(s[out], 1e-300));
    const double b = 10.0 * std::log10(s[in]);
    const double t = b > a ? (10.0 * std::log10(level) - a) / (b - a) : 1.0;
    return static_cast<double>(out) + t * (static_cast<double>(in) - static_cast<double>(out));
  };
  const double binHz = rateHz / static_cast<double>(size);
  r.bandwidth20dBHz = (cross(hi, hi + 1) - cross(lo, lo - 1)) * binHz;
  return r;
}

AdjacentChannels MeasureAdjacentChannels(const double* real, const double* imag, std::size_t start, std::size_t stop,
                                         double rateHz, int range) {
  AdjacentChannels r;
  const double reachHz = (static_cast<double>(range) + 0.5) * 1e6;
  if (range < 1 || reachHz > 0.5 * rateHz) {
    r.message = "acpRange " + std::to_string(range) + " reaches beyond the captured band of +-" +
                std::to_string(static_cast<int>(0.5 * rateHz / 1e6)) + " MHz";
    return r;
  }
  // Resolution near 10 kHz at 80 MS/s.
  const std::size_t length = stop - start;
  const std::size_t size = SegmentSize(length, 8192);
  if (length < size) {
    r.message = "the burst is too short for the adjacent channel power";
    return r;
  }
  std::vector<double> channels(static_cast<std::size_t>(2 * range + 1), 0.0);
  std::size_t count = 0;
  Periodograms(length, size,
               [&](std::size_t n) { return Complex(real[start + n], imag != nullptr ? imag[start + n] : 0.0); },
               [&](const std::vector<double>& p) {
                 for (std::size_t m = 0; m < size; ++m) {
                   const double ch = std::round(BinHz(m, size, rateHz) / 1e6);
                   if (std::fabs(ch) <= range) channels[static_cast<std::size_t>(ch + range)] += p[m];
                 }
                 ++count;
               });
  for (double& c : channels) c = dsp::MwToDbm(c / static_cast<double>(count));
  r.channelDbm = std::move(channels);
  r.valid = true;
  return r;
}

}  // namespace emu::bt
