// Distortion of a memoryless AM/AM power amplifier (Rapp's model) driven by
// a complex Gaussian signal of flat spectrum, the textbook model of OFDM.
//
// With x complex Gaussian of power P and y = g(|x|) x / |x|, the output
// expands in the orthogonal terms x L_k^(1)(|x|^2 / P) (generalised Laguerre
// polynomials), of power (k + 1) P:
//     y = sum_k c_k x L_k^(1)(|x|^2 / P),
//     c_k = E[g(|x|) |x| L_k^(1)(|x|^2 / P)] / ((k + 1) P).
// Term 0 is the input scaled by c_0 (Bussgang's gain); term k has the
// autocorrelation R^(k+1) conj(R)^k of the input's, so its spectrum is the
// (2k + 1)-fold convolution of the input's: for a flat band of width B, the
// Irwin-Hall density of 2k + 1 uniform variables, over +-(2k + 1) B / 2.
#ifndef ZR_TESTS_OFDM_E2E_PA_THEORY_H
#define ZR_TESTS_OFDM_E2E_PA_THEORY_H

#include <cmath>
#include <vector>

namespace pa_theory {

// Density of the sum of n independent variables uniform on [0, 1].
inline double IrwinHall(int n, double x) {
  if (x <= 0.0 || x >= n) return 0.0;
  double sum = 0.0, binomial = 1.0, factorial = 1.0;
  for (int j = 1; j < n; ++j) factorial *= j;
  for (int j = 0; j <= static_cast<int>(std::floor(x)); ++j) {
    sum += (j % 2 == 0 ? 1.0 : -1.0) * binomial * std::pow(x - j, n - 1);
    binomial = binomial * (n - j) / (j + 1);
  }
  return sum / factorial;
}

// Its distribution function.
inline double IrwinHallCdf(int n, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= n) return 1.0;
  double sum = 0.0, binomial = 1.0, factorial = 1.0;
  for (int j = 1; j <= n; ++j) factorial *= j;
  for (int j = 0; j <= static_cast<int>(std::floor(x)); ++j) {
    sum += (j % 2 == 0 ? 1.0 : -1.0) * binomial * std::pow(x - j, n);
    binomial = binomial * (n - j) / (j + 1);
  }
  return sum / factorial;
}

struct RappDistortion {
  // Power of term k relative to the scaled input's, k = 1, 2, ... (index k - 1).
  std::vector<double> terms;
  // Distortion power within the signal's band relative to the scaled input's.
  double inBand = 0.0;
  // Distortion spectral density at u bandwidths from the centre relative
  // to the signal's in-band density.
  double RelativeDensity(double u) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      const int n = 2 * static_cast<int>(i + 1) + 1;
      sum += terms[i] * IrwinHall(n, u + n / 2.0);
    }
    return sum;
  }
};

// backoffDb: input power below the saturation amplitude's square; p: Rapp's
// smoothness (g(r) = r / (1 + r^2p)^(1/2p) with saturation 1).
inline RappDistortion Analyse(double backoffDb, double p) {
  constexpr int kTerms = 8;
  constexpr int kSteps = 40000;  // Simpson's rule over t = |x|^2 / P in [0, 60]
  constexpr double kEnd = 60.0;
  const double power = std::pow(10.0, -backoffDb / 10.0);
  std::vector<double> c(kTerms, 0.0);
  for (int s = 0; s <= kSteps; ++s) {
    const double t = kEnd * s / kSteps;
    const double weight = (s == 0 || s == kSteps) ? 1.0 : (s % 2 == 1 ? 4.0 : 2.0);
    const double r = std::sqrt(power * t);
    const double g = r / std::pow(1.0 + std::pow(r, 2.0 * p), 1.0 / (2.0 * p));
    // L_k^(1)(t) by its three-term recurrence.
    double previous = 1.0, current = 2.0 - t;
    for (int k = 0; k < kTerms; ++k) {
      const double laguerre = k == 0 ? 1.0 : current;
      c[static_cast<std::size_t>(k)] += weight * g * r * laguerre * std::exp(-t);
      if (k >= 1) {
        const double next = ((2.0 * k + 2.0 - t) * current - (k + 1.0) * previous) / (k + 1.0);
        previous = current;
        current = next;
      }
    }
  }
  RappDistortion out;
  for (int k = 0; k < kTerms; ++k) c[static_cast<std::size_t>(k)] *= kEnd / kSteps / 3.0 / ((k + 1) * power);
  const double linear = c[0] * c[0];
  for (int k = 1; k < kTerms; ++k) {
    const double term = c[static_cast<std::size_t>(k)] * c[static_cast<std::size_t>(k)] * (k + 1) / linear;
    out.terms.push_back(term);
    const int n = 2 * k + 1;
    out.inBand += term * (IrwinHallCdf(n, n / 2.0 + 0.5) - IrwinHallCdf(n, n / 2.0 - 0.5));
  }
  return out;
}

}  // namespace pa_theory

#endif
