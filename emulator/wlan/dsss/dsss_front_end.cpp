#include "wlan/dsss/dsss_front_end.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "dsp/quarter_decimator.h"
#include "dsp/resampler.h"
#include "wlan/dsss/dsss_modulation.h"

namespace emu::wlan::dsss {
namespace {

using Lanes = double __attribute__((vector_size(16)));

constexpr int kSymbolSamples = 20;  // one 1 µs Barker symbol at 20 MS/s
constexpr int kInterpTaps = 24;
constexpr int kInterpPhases = 512;

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

// Row p: the taps for an output at fraction p / kInterpPhases past input
// sample i, applied to x[i - 11 .. i + 12]; each tap stored twice, once
// per lane of the (re, im) vector it multiplies.
const std::vector<double>& InterpolatorBank() {
  static const std::vector<double> bank = [] {
    constexpr double kBeta = 6.0;
    std::vector<double> b(static_cast<std::size_t>((kInterpPhases + 1) * kInterpTaps * 2));
    for (int p = 0; p <= kInterpPhases; ++p) {
      const double mu = static_cast<double>(p) / kInterpPhases;
      double sum = 0.0;
      for (int j = 0; j < kInterpTaps; ++j) {
        const double d = (j - (kInterpTaps / 2 - 1)) - mu;  // input position minus output position
        const double sinc = std::abs(d) < 1e-12 ? 1.0 : std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
        const double r = d / (kInterpTaps / 2.0);
        const double w = std::abs(r) >= 1.0 ? 0.0 : BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
        b[static_cast<std::size_t>(p * kInterpTaps + j)] = sinc * w;
        sum += sinc * w;
      }
      for (int j = 0; j < kInterpTaps; ++j) b[static_cast<std::size_t>(p * kInterpTaps + j)] /= sum;
    }
    // Spread in place, from the last tap down, so each is read before it is
    // overwritten.
    for (std::size_t i = b.size() / 2; i-- > 0;) b[2 * i] = b[2 * i + 1] = b[i];
    return b;
  }();
  return bank;
}

}  // namespace

void ToCoreRate(std::span<const Complex> capture, double sampleRate, std::vector<Complex>& out) {
  if (std::abs(sampleRate - 4.0 * kCoreRateHz) < 1.0) {
    dsp::DecimateByFour(capture, out);
  } else {
    out = dsp::Resample(capture, sampleRate, kCoreRateHz);
  }
}

Burst FindBurst(std::span<const Complex> x, double thresholdDb) {
  const std::size_t n = x.size();
  if (n < 2 * kSymbolSamples) throw AnalysisFailure(kNoBurst, "the capture is shorter than 2 us");
  // Mean power of every 1 µs window.
  std::vector<double> window(n - kSymbolSamples + 1);
  double sum = 0.0;
  for (std::size_t i = 0; i < kSymbolSamples; ++i) sum += std::norm(x[i]);
  window[0] = sum / kSymbolSamples;
  double largest = window[0], quietest = window[0];
  for (std::size_t i = 1; i < window.size(); ++i) {
    sum += std::norm(x[i + kSymbolSamples - 1]) - std::norm(x[i - 1]);
    window[i] = std::max(0.0, sum / kSymbolSamples);
    largest = std::max(largest, window[i]);
    quietest = std::min(quietest, window[i]);
  }
  if (!(largest > 0.0)) throw AnalysisFailure(kNoBurst, "no burst: the capture holds no signal");
  // thresholdDb below the largest, but clear of the noise between bursts
  // (4 times the quietest microsecond), and never closer than 6 dB to the
  // largest (a burst that fills the capture).
  const double threshold =
      std::max(largest * std::pow(10.0, -thresholdDb / 10.0), std::min(4.0 * quietest, 0.25 * largest));
  std::size_t first = window.size(), last = 0;
  for (std::size_t i = 0; i < window.size(); ++i) {
    if (window[i] >= threshold) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first > last) throw AnalysisFailure(kNoBurst, "no burst found");
  // The edges within the first and last windows above the threshold: where
  // the power over 0.2 µs last rises above it (start) or first falls below
  // it (end).
  constexpr std::size_t kEdge = 4;
  auto edgeMean = [&](std::size_t i) {
    double s = 0.0;
    for (std::size_t k = 0; k < kEdge; ++k) s += std::norm(x[i + k]);
    return s / kEdge;
  };
  std::size_t start = first;
  for (std::size_t i = std::min(first + kSymbolSamples - kEdge, n - kEdge); i > first; --i) {
    if (edgeMean(i - 1) < threshold) {
      start = i;
      break;
    }
  }
  std::size_t stop = last + kSymbolSamples;
  for (std::size_t i = last; i + kEdge <= n; ++i) {
    if (edgeMean(i) < threshold) {
      stop = i + kEdge / 2;
      break;
    }
    if (i + kEdge == n) stop = n;
  }
  Burst b;
  b.start = start;
  b.stop = std::min(stop, n);
  b.startsAtCapture = first == 0;
  b.endsAtCapture = last + 1 == window.size();
  return b;
}

Acquisition Acquire(std::span<const Complex> x, std::size_t from, int searchUs) {
  std::array<double, kSymbolSamples> barker{};
  for (int i = 0; i < kSymbolSamples; ++i) barker[static_cast<std::size_t>(i)] = kBarker[static_cast<std::size_t>(i * 11 / kSymbolSamples)];
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(searchUs + 1) * kSymbolSamples,
                                                  x.size() > from + kSymbolSamples ? x.size() - from - kSymbolSamples : 0);
  if (count < 4 * kSymbolSamples) throw AnalysisFailure(kNoBurst, "the burst is too short for a DSSS preamble");
  std::vector<Complex> corr(count);
  std::array<double, kSymbolSamples> folded{};
  for (std::size_t n = 0; n < count; ++n) {
    Complex c = 0.0;
    const Complex* p = x.data() + from + n;
    for (int i = 0; i < kSymbolSamples; ++i) c += p[i] * barker[static_cast<std::size_t>(i)];
    corr[n] = c;
    folded[n % kSymbolSamples] += std::norm(c);
  }
  const auto best = static_cast<std::size_t>(std::max_element(folded.begin(), folded.end()) - folded.begin());
  const double em = folded[(best + kSymbolSamples - 1) % kSymbolSamples];
  const double e0 = folded[best];
  const double ep = folded[(best + 1) % kSymbolSamples];
  const double denom = em - 2.0 * e0 + ep;
  const double delta = denom < 0.0 ? std::clamp(0.5 * (em - ep) / denom, -0.5, 0.5) : 0.0;

  Acquisition a;
  a.symbolStart = static_cast<double>(from + best) + delta;
  Complex sum = 0.0;
  double peakEnergy = 0.0, signalEnergy = 0.0;
  for (std::size_t n = best; n < count; n += kSymbolSamples) {
    peakEnergy += std::norm(corr[n]);
    for (int i = 0; i < kSymbolSamples; ++i) signalEnergy += std::norm(x[from + n + static_cast<std::size_t>(i)]);
    if (n >= best + kSymbolSamples) {
      const Complex d = corr[n] * std::conj(corr[n - kSymbolSamples]);
      sum += d * d;
    }
  }
  a.cfoHz = std::arg(sum) / 2.0 / (2.0 * std::numbers::pi * kSymbolSamples / kCoreRateHz);
  a.barkerShare = signalEnergy > 0.0 ? peakEnergy / (kSymbolSamples * signalEnergy) : 0.0;
  return a;
}

void Interpolate(std::span<const Complex> x, double t0, double step, std::size_t count, double w,
                 std::vector<Complex>& out) {
  const std::vector<double>& bank = InterpolatorBank();
  out.resize(count);
  const auto n = static_cast<long>(x.size());
  constexpr long kBefore = kInterpTaps / 2 - 1;
  // The derotation advances by a fixed turn per output; renormalised now and
  // then against rounding.
  Complex turn = std::polar(1.0, -w * t0);
  const Complex advance = std::polar(1.0, -w * step);
  for (std::size_t k = 0; k < count; ++k) {
    if ((k & 255u) == 0) turn = std::polar(1.0, -w * (t0 + step * static_cast<double>(k)));
    const double t = t0 + step * static_cast<double>(k);
    const double base = std::floor(t);
    const auto i = static_cast<long>(base);
    const auto p = static_cast<long>((t - base) * kInterpPhases + 0.5);  // 0..kInterpPhases
    const double* h = bank.data() + 2 * p * kInterpTaps;
    const long first = i - kBefore;
    double re = 0.0, im = 0.0;
    if (first >= 0 && first + kInterpTaps <= n) {
      // A sample's real and imaginary parts side by side as one two-lane
      // vector (GCC/clang vector extension; SSE2 on x86-64), two sums.
      const double* s = reinterpret_cast<const double*>(x.data() + first);
      Lanes a = {0.0, 0.0}, b = {0.0, 0.0};
      for (int j = 0; j < kInterpTaps; j += 2) {
        Lanes u, v, hu, hv;
        std::memcpy(&u, s + 2 * j, sizeof u);
        std::memcpy(&v, s + 2 * j + 2, sizeof v);
        std::memcpy(&hu, h + 2 * j, sizeof hu);
        std::memcpy(&hv, h + 2 * j + 2, sizeof hv);
        a += u * hu;
        b += v * hv;
      }
      a += b;
      re = a[0];
      im = a[1];
    } else {
      for (int j = 0; j < kInterpTaps; ++j) {
        const long idx = first + j;
        if (idx >= 0 && idx < n) {
          re += x[static_cast<std::size_t>(idx)].real() * h[2 * j];
          im += x[static_cast<std::size_t>(idx)].imag() * h[2 * j];
        }
      }
    }
    out[k] = Complex(re, im) * turn;
    turn *= advance;
  }
}

}  // namespace emu::wlan::dsss
