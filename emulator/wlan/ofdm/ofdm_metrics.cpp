#include "wlan/ofdm/ofdm_metrics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "wlan/ofdm/ofdm_detect.h"

namespace emu::dsp::ofdm {
namespace {

constexpr std::size_t kBins = phy::kFftSize;
std::size_t Bin(int k) { return static_cast<std::size_t>(phy::FftBin(k)); }

}  // namespace

ErrorVectors MeasureErrorVectors(std::span<const Complex> rows, std::span<const Complex> decided,
                                 int numSymbols) {
  ErrorVectors ev;
  ev.perSymbol.resize(static_cast<std::size_t>(numSymbols));
  double data = 0.0, pilot = 0.0;
  for (int n = 0; n < numSymbols; ++n) {
    const std::size_t base = static_cast<std::size_t>(n) * kBins;
    double symbolData = 0.0, symbolPilot = 0.0;
    for (int k : phy::kDataSubcarriers) symbolData += std::norm(rows[base + Bin(k)] - decided[base + Bin(k)]);
    for (int k : phy::kPilotSubcarriers) symbolPilot += std::norm(rows[base + Bin(k)] - decided[base + Bin(k)]);
    ev.perSymbol[static_cast<std::size_t>(n)] = (symbolData + symbolPilot) / kNumOccupied;
    data += symbolData;
    pilot += symbolPilot;
  }
  const double symbols = numSymbols;
  ev.data = data / (symbols * phy::kNumDataSubcarriers);
  ev.pilot = pilot / (symbols * phy::kNumPilots);
  ev.all = (data + pilot) / (symbols * kNumOccupied);
  return ev;
}

IqImbalance EstimateIqImbalance(std::span<const Complex> rows, std::span<const Complex> decided,
                                const ChannelEstimate& channel, int numSymbols) {
  // Per data subcarrier k: the least-squares fit of Y = a u + b v with
  // u = X_k, v = conj(X_-k) over the symbols, from the 2x2 normal equations.
  std::array<Complex, kBins> a{}, b{};
  std::array<bool, kBins> fitted{};
  for (int k : phy::kDataSubcarriers) {
    double uu = 0.0, vv = 0.0;
    Complex uv = 0.0, uy = 0.0, vy = 0.0;
    for (int n = 0; n < numSymbols; ++n) {
      const std::size_t base = static_cast<std::size_t>(n) * kBins;
      const Complex u = decided[base + Bin(k)];
      const Complex v = std::conj(decided[base + Bin(-k)]);
      const Complex y = Multiply(rows[base + Bin(k)], channel.h[Bin(k)]);
      uu += std::norm(u);
      vv += std::norm(v);
      uv += Multiply(std::conj(u), v);
      uy += Multiply(std::conj(u), y);
      vy += Multiply(std::conj(v), y);
    }
    const double det = uu * vv - std::norm(uv);
    if (!(det > 1e-9 * uu * vv)) continue;  // too few symbols to tell X_k from X*_-k
    a[Bin(k)] = (vv * uy - uv * vy) / det;
    b[Bin(k)] = (uu * vy - std::conj(uv) * uy) / det;
    fitted[Bin(k)] = true;
  }
  Complex ratio = 0.0;
  double weights = 0.0;
  for (int k : phy::kDataSubcarriers) {
    if (!fitted[Bin(k)]) continue;
    const double w = std::norm(a[Bin(k)]);
    if (!(w > 0.0)) continue;
    ratio += w * b[Bin(k)] / a[Bin(k)];
    weights += w;
  }
  IqImbalance iq;
  if (!(weights > 0.0)) return iq;
  const Complex r = ratio / weights;  // nu / mu = (1 - w) / (1 + w)
  const Complex w = (1.0 - r) / (1.0 + r);
  iq.gain = std::abs(w);
  iq.phaseRad = -std::arg(w);
  return iq;
}

}  // namespace emu::dsp::ofdm
