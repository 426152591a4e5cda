#include "wlan/dsss/dsss_metrics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace emu::wlan::dsss {
namespace {

// Solves A x = b (n x n, row-major) by Gaussian elimination with partial
// pivoting; a singular system leaves x at 0 where it cannot be determined.
std::vector<Complex> Solve(std::vector<Complex> a, std::vector<Complex> b, std::size_t n) {
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r) {
      if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
    }
    if (std::abs(a[pivot * n + col]) < 1e-300) continue;
    if (pivot != col) {
      for (std::size_t c = 0; c < n; ++c) std::swap(a[pivot * n + c], a[col * n + c]);
      std::swap(b[pivot], b[col]);
    }
    for (std::size_t r = col + 1; r < n; ++r) {
      const Complex f = a[r * n + col] / a[col * n + col];
      if (f == Complex(0.0)) continue;
      for (std::size_t c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
      b[r] -= f * b[col];
    }
  }
  std::vector<Complex> x(n, 0.0);
  for (std::size_t r = n; r-- > 0;) {
    if (std::abs(a[r * n + r]) < 1e-300) continue;
    Complex s = b[r];
    for (std::size_t c = r + 1; c < n; ++c) s -= a[r * n + c] * x[c];
    x[r] = s / a[r * n + r];
  }
  return x;
}

struct Line {
  double slope = 0.0, intercept = 0.0;
};
Line FitLine(std::span<const double> t, std::span<const double> y) {
  const auto n = static_cast<double>(t.size());
  if (t.size() < 2) return {0.0, t.empty() ? 0.0 : y[0]};
  double st = 0, sy = 0, stt = 0, sty = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    st += t[i];
    sy += y[i];
    stt += t[i] * t[i];
    sty += t[i] * y[i];
  }
  const double den = n * stt - st * st;
  if (den == 0.0) return {0.0, sy / n};
  const double slope = (n * sty - st * sy) / den;
  return {slope, (sy - slope * st) / n};
}

}  // namespace

PhaseTrend FitPhase(std::span<const Complex> chips, std::span<const Complex> reference,
                    std::span<const int> symbolChips, double chipSec, double blockSec) {
  PhaseTrend p;
  std::vector<double> t, phase;
  double last = 0.0;
  for (std::size_t m = 0; m + 1 < symbolChips.size(); ++m) {
    Complex c = 0.0;
    for (int k = symbolChips[m]; k < symbolChips[m + 1]; ++k) {
      c += chips[static_cast<std::size_t>(k)] * std::conj(reference[static_cast<std::size_t>(k)]);
    }
    double a = std::arg(c);
    if (!phase.empty()) {
      a = last + std::remainder(a - last, 2.0 * std::numbers::pi);
    }
    last = a;
    phase.push_back(a);
    t.push_back(0.5 * (symbolChips[m] + symbolChips[m + 1] - 1) * chipSec);
  }
  const Line line = FitLine(t, phase);
  p.radPerSec = line.slope;
  p.phaseRad = line.intercept;
  double sq = 0.0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const double r = phase[i] - (line.intercept + line.slope * t[i]);
    sq += r * r;
  }
  p.rmsResidualDeg = t.empty() ? 0.0 : std::sqrt(sq / static_cast<double>(t.size())) * 180.0 / std::numbers::pi;
  // Stretches of blockSec.
  std::size_t first = 0;
  while (first < t.size()) {
    std::size_t end = first;
    while (end < t.size() && t[end] < t[first] + blockSec) ++end;
    if (end - first >= 3 && t[end - 1] - t[first] > 0.5 * blockSec) {
      const Line l = FitLine(std::span(t).subspan(first, end - first), std::span(phase).subspan(first, end - first));
      p.blockHz.push_back(l.slope / (2.0 * std::numbers::pi));
      p.blockTimeSec.push_back(0.5 * (t[first] + t[end - 1]));
    }
    first = end;
  }
  return p;
}

LinearFit FitWidelyLinear(std::span<const Complex> r, std::span<const Complex> s, std::size_t first,
                          std::size_t last, bool image) {
  const std::size_t n = image ? 3 : 2;
  // The normal equations need only the sums of |s|^2, s^2, s, r conj(s),
  // r s and r (the regressors are s, conj(s) and 1): one pass of real
  // multiply-adds instead of a 3 x 3 outer product per chip.
  double ss = 0.0, s2re = 0.0, s2im = 0.0, sre = 0.0, sim = 0.0;
  double rcsRe = 0.0, rcsIm = 0.0, rsRe = 0.0, rsIm = 0.0, rRe = 0.0, rIm = 0.0;
  for (std::size_t k = first; k < last; ++k) {
    const double a = s[k].real(), b = s[k].imag(), c = r[k].real(), d = r[k].imag();
    ss += a * a + b * b;
    s2re += a * a - b * b;
    s2im += 2.0 * a * b;
    sre += a;
    sim += b;
    rcsRe += c * a + d * b;  // r conj(s)
    rcsIm += d * a - c * b;
    rsRe += c * a - d * b;  // r s
    rsIm += d * a + c * b;
    rRe += c;
    rIm += d;
  }
  const Complex sumS(sre, sim), sumS2(s2re, s2im), count(static_cast<double>(last > first ? last - first : 0), 0.0);
  std::vector<Complex> a, b;
  if (image) {
    // Rows: conj(s), s, 1 times the model's (s, conj(s), 1).
    a = {ss, std::conj(sumS2), std::conj(sumS), sumS2, ss, sumS, sumS, std::conj(sumS), count};
    b = {Complex(rcsRe, rcsIm), Complex(rsRe, rsIm), Complex(rRe, rIm)};
  } else {
    a = {ss, std::conj(sumS), sumS, count};
    b = {Complex(rcsRe, rcsIm), Complex(rRe, rIm)};
  }
  const std::vector<Complex> x = Solve(a, b, n);
  LinearFit f;
  f.m = x[0];
  if (image) {
    f.n = x[1];
    f.d = x[2];
  } else {
    f.d = x[1];
  }
  return f;
}

std::vector<Complex> Equalise(std::span<const Complex> r, std::span<const Complex> s, std::size_t first,
                              std::size_t last, int taps) {
  const auto n = static_cast<std::size_t>(taps);
  const int half = taps / 2;
  std::vector<Complex> a(n * n, 0.0), b(n, 0.0);
  auto at = [&](std::size_t k, int j) -> Complex {
    const long idx = static_cast<long>(k) + half - j;
    return idx >= 0 && idx < static_cast<long>(r.size()) ? r[static_cast<std::size_t>(idx)] : Complex(0.0);
  };
  for (std::size_t k = first; k < last; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      const Complex xi = at(k, static_cast<int>(i));
      for (std::size_t j = 0; j < n; ++j) a[i * n + j] += std::conj(xi) * at(k, static_cast<int>(j));
      b[i] += std::conj(xi) * s[k];
    }
  }
  const std::vector<Complex> w = Solve(a, b, n);
  std::vector<Complex> out(r.size());
  for (std::size_t k = 0; k < r.size(); ++k) {
    Complex y = 0.0;
    for (std::size_t j = 0; j < n; ++j) y += w[j] * at(k, static_cast<int>(j));
    out[k] = y;
  }
  return out;
}

std::vector<Complex> FoldChips(std::span<const Complex> chips) {
  const Complex turn = std::polar(1.0, std::numbers::pi / 4.0);
  std::vector<Complex> folded(chips.size());
  for (std::size_t k = 0; k < chips.size(); ++k) {
    const Complex v = chips[k] * turn;
    folded[k] = Complex(std::abs(v.real()), std::abs(v.imag()));
  }
  return folded;
}

double PeakEvm(std::span<const Complex> folded) {
  if (folded.empty()) return 0.0;
  double meanI = 0.0, meanQ = 0.0;
  for (const Complex& v : folded) {
    meanI += v.real();
    meanQ += v.imag();
  }
  meanI /= static_cast<double>(folded.size());
  meanQ /= static_cast<double>(folded.size());
  const double norm = std::sqrt(meanI * meanI + meanQ * meanQ);
  double worst = 0.0;
  for (const Complex& v : folded) {
    const double di = v.real() - meanI;
    const double dq = v.imag() - meanQ;
    worst = std::max(worst, std::sqrt(di * di + dq * dq));
  }
  return norm > 0.0 ? worst / norm : 0.0;
}

}  // namespace emu::wlan::dsss
