#include "wlan/dsss/dsss_reference_filter.h"

#include <cmath>
#include <numbers>

#include "wlan/dsss/dsss_front_end.h"
#include "wlan/dsss/dsss_tx.h"

namespace emu::wlan::dsss {
namespace {

constexpr int kHalfTaps = 8;  // 20 MS/s taps each side: +-4.4 chips

double RaisedCosine(double t) {  // t in chips
  const double a = kPulseRollOff;
  const double x = std::numbers::pi * t;
  const double sinc = std::abs(t) < 1e-12 ? 1.0 : std::sin(x) / x;
  const double d = 1.0 - (2.0 * a * t) * (2.0 * a * t);
  if (std::abs(d) < 1e-9) return std::numbers::pi / 4.0 * sinc;
  return sinc * std::cos(a * x) / d;
}

// Impulse response of the filter at time t (chips).
double Response(int filter, double t) {
  if (filter == 2) {
    // Gaussian of BT = 0.5: sigma = sqrt(ln 2) / (2 pi B), B = 0.5 / Tc.
    const double sigma = std::sqrt(std::log(2.0)) / (2.0 * std::numbers::pi * 0.5);
    return std::exp(-t * t / (2.0 * sigma * sigma));
  }
  return RaisedCosine(t);
}

// Taps at 20 MS/s, unit DC gain; the raised cosine Hann-windowed.
std::vector<double> MakeTaps(int filter) {
  std::vector<double> taps;
  double sum = 0.0;
  for (int n = -kHalfTaps; n <= kHalfTaps; ++n) {
    const double window = filter == 3 ? 0.5 + 0.5 * std::cos(std::numbers::pi * n / (kHalfTaps + 1)) : 1.0;
    taps.push_back(Response(filter, n / kCoreSamplesPerChip) * window);
    sum += taps.back();
  }
  for (double& t : taps) t /= sum;
  return taps;
}

const std::vector<double>& Taps(int filter) {
  static const std::vector<double> gaussian = MakeTaps(2);
  static const std::vector<double> transmit = MakeTaps(3);
  return filter == 2 ? gaussian : transmit;
}

}  // namespace

const std::vector<Complex>& ReferenceFiltered(const std::vector<Complex>& x, std::size_t start, std::size_t stop,
                                              int filter) {
  if (filter != 2 && filter != 3) return x;
  thread_local std::vector<Complex> out;
  out = x;
  const std::vector<double>& h = Taps(filter);
  const std::size_t from = start > kHalfTaps ? start - kHalfTaps : 0;
  const std::size_t to = std::min(x.size(), stop + kHalfTaps);
  for (std::size_t n = from; n < to; ++n) {
    Complex s = 0.0;
    for (int j = -kHalfTaps; j <= kHalfTaps; ++j) {
      const long idx = static_cast<long>(n) - j;
      if (idx >= 0 && idx < static_cast<long>(x.size())) s += x[static_cast<std::size_t>(idx)] * h[static_cast<std::size_t>(j + kHalfTaps)];
    }
    out[n] = s;
  }
  return out;
}

std::vector<Complex> FilteredReference(std::span<const Complex> chips, int filter) {
  if (filter != 2 && filter != 3) return {chips.begin(), chips.end()};
  // Weight of chip k - m at chip k's instant: the raised-cosine chip pulse
  // through the 20 MS/s filter, sum_n h[n] p(m - n Ts / Tc).
  const std::vector<double>& h = Taps(filter);
  constexpr int kReach = 3;
  double w[2 * kReach + 1];
  for (int m = -kReach; m <= kReach; ++m) {
    double s = 0.0;
    for (int n = -kHalfTaps; n <= kHalfTaps; ++n) s += h[static_cast<std::size_t>(n + kHalfTaps)] * RaisedCosine(m - n / kCoreSamplesPerChip);
    w[m + kReach] = s;
  }
  std::vector<Complex> out(chips.size());
  const auto count = static_cast<long>(chips.size());
  for (long k = 0; k < count; ++k) {
    Complex s = 0.0;
    for (int m = -kReach; m <= kReach; ++m) {
      const long idx = k - m;
      if (idx >= 0 && idx < count) s += chips[static_cast<std::size_t>(idx)] * w[m + kReach];
    }
    out[static_cast<std::size_t>(k)] = s;
  }
  return out;
}

}  // namespace emu::wlan::dsss
