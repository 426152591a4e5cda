#include "wlan/ofdm/ofdm_format.h"

#include <complex>

#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {
namespace {

constexpr double kAxisRatio = 2.0;

enum class Axis { kInPhase, kQuadrature, kNeither };

// The axis the data subcarriers of DATA-numbered symbol n lie on.
Axis DataAxis(std::span<const Complex, phy::kFftSize> bins, const ChannelEstimate& channel, int n) {
  const Complex turn = std::polar(1.0, -PilotPhase(bins, channel, n));
  double inPhase = 0.0, quadrature = 0.0;
  for (int k : phy::kDataSubcarriers) {
    const Complex z = bins[static_cast<std::size_t>(phy::FftBin(k))] * turn;
    inPhase += z.real() * z.real();
    quadrature += z.imag() * z.imag();
  }
  if (quadrature > kAxisRatio * inPhase) return Axis::kQuadrature;
  if (inPhase > kAxisRatio * quadrature) return Axis::kInPhase;
  return Axis::kNeither;
}

}  // namespace

PacketFormat DetectFormat(std::span<const Complex, phy::kFftSize> first,
                          std::span<const Complex, phy::kFftSize> second, const ChannelEstimate& channel) {
  // The symbols after SIGNAL take pilot polarities p_1 and p_2 (17.3.5.10),
  // DATA symbols 0 and 1 in the tracking's numbering.
  const Axis a = DataAxis(first, channel, 0);
  const Axis b = DataAxis(second, channel, 1);
  if (a == Axis::kQuadrature && b == Axis::kQuadrature) return PacketFormat::kHtMixed;
  if (a == Axis::kInPhase && b == Axis::kQuadrature) return PacketFormat::kVht;
  return PacketFormat::kLegacy;
}

}  // namespace emu::dsp::ofdm
