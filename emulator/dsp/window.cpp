#include "dsp/window.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace emu::dsp {
namespace {

// Cosine-sum windows w[n] = sum_k (-1)^k a_k cos(2 pi k n / N).
struct CosineTerms {
  double a[5];
  int terms;
};

CosineTerms TermsOf(WindowType type) {
  switch (type) {
    case WindowType::Rectangular:
      return {{1.0, 0, 0, 0, 0}, 1};
    case WindowType::FlatTop:
      return {{0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368}, 5};
    case WindowType::BlackmanHarris:
      return {{0.35875, 0.48829, 0.14128, 0.01168, 0}, 4};
    case WindowType::Hann:
    default:
      return {{0.5, 0.5, 0, 0, 0}, 2};
  }
}

// Sum_{n<N} e^{-j 2 pi x n / N}, the transform of a rectangle of N points at
// x bins: e^{-j pi x (N-1)/N} sin(pi x) / sin(pi x / N), and N at x = 0.
std::complex<double> Dirichlet(double x, double n) {
  const double phase = -std::numbers::pi * x * (n - 1.0) / n;
  const double denominator = std::sin(std::numbers::pi * x / n);
  const double magnitude =
      std::fabs(denominator) < 1e-300 ? n : std::sin(std::numbers::pi * x) / denominator;
  return std::polar(magnitude, phase);
}

// |W(f)|^2 / |W(0)|^2 at an offset of f bins. A cosine term
// cos(2 pi k n / N) is two complex exponentials, each shifting the
// rectangle's transform by k bins, so the response is a short sum of
// Dirichlet kernels whatever the window length.
double RelativeResponse(WindowType type, double length, double coherentSum, double bins) {
  const CosineTerms terms = TermsOf(type);
  std::complex<double> sum = 0.0;
  for (int k = 0; k < terms.terms; ++k) {
    const double sign = (k % 2 == 0) ? 1.0 : -1.0;
    if (k == 0) {
      sum += terms.a[0] * Dirichlet(bins, length);
    } else {
      sum += sign * terms.a[k] * 0.5 * (Dirichlet(bins - k, length) + Dirichlet(bins + k, length));
    }
  }
  return std::norm(sum) / (coherentSum * coherentSum);
}

// Bisection for the half-power point inside the main lobe (every window here
// falls monotonically from 0 to beyond 2.5 bins).
double HalfPowerBandwidth(WindowType type, double length, double coherentSum) {
  double lo = 0.0;
  double hi = 2.5;
  for (int iteration = 0; iteration < 40; ++iteration) {
    const double mid = 0.5 * (lo + hi);
    if (RelativeResponse(type, length, coherentSum, mid) > 0.5) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo + hi;  // both sides of the lobe
}

}  // namespace

bool IsWindowType(int value) { return value >= 0 && value <= 3; }

Window MakeWindow(WindowType type, int length) {
  Window window;
  window.type = type;
  window.padding = type == WindowType::Rectangular ? 8 : 4;
  const CosineTerms terms = TermsOf(type);
  window.coefficients.resize(static_cast<std::size_t>(length));
  double sum = 0.0;
  double sumSquares = 0.0;
  for (int i = 0; i < length; ++i) {
    double value = 0.0;
    for (int k = 0; k < terms.terms; ++k) {
      const double sign = (k % 2 == 0) ? 1.0 : -1.0;
      value += sign * terms.a[k] *
               std::cos(2.0 * std::numbers::pi * k * static_cast<double>(i) / static_cast<double>(length));
    }
    window.coefficients[static_cast<std::size_t>(i)] = value;
    sum += value;
    sumSquares += value * value;
  }
  window.coherentSum = sum;
  window.noiseBandwidthBins = sum > 0.0 ? static_cast<double>(length) * sumSquares / (sum * sum) : 0.0;
  window.halfPowerBandwidthBins = sum > 0.0 ? HalfPowerBandwidth(type, static_cast<double>(length), sum) : 0.0;
  return window;
}

double NominalHalfPowerBandwidthBins(WindowType type) {
  static const double kBandwidth[4] = {
      MakeWindow(WindowType::Hann, 1024).halfPowerBandwidthBins,
      MakeWindow(WindowType::Rectangular, 1024).halfPowerBandwidthBins,
      MakeWindow(WindowType::FlatTop, 1024).halfPowerBandwidthBins,
      MakeWindow(WindowType::BlackmanHarris, 1024).halfPowerBandwidthBins,
  };
  return kBandwidth[static_cast<int>(type)];
}

}  // namespace emu::dsp
