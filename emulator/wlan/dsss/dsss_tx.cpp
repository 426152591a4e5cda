#include "wlan/dsss/dsss_tx.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "dsp/resampler.h"

namespace emu::wlan::dsss {
namespace {

constexpr int kShapingRate = 4;    // samples per chip before the 80 MS/s resampler
constexpr int kPulseHalfChips = 4;  // pulse span each side

double RaisedCosine(double t) {  // t in chips
  const double a = kPulseRollOff;
  const double x = std::numbers::pi * t;
  const double sinc = std::abs(t) < 1e-12 ? 1.0 : std::sin(x) / x;
  const double d = 1.0 - (2.0 * a * t) * (2.0 * a * t);
  if (std::abs(d) < 1e-9) return std::numbers::pi / 4.0 * sinc;
  return sinc * std::cos(a * x) / d;
}

std::vector<double> PulseTaps() {
  const int half = kPulseHalfChips * kShapingRate;
  std::vector<double> taps(static_cast<std::size_t>(2 * half + 1));
  for (int n = -half; n <= half; ++n) {
    const double t = static_cast<double>(n) / kShapingRate;
    const double window = 0.5 + 0.5 * std::cos(std::numbers::pi * n / (half + 1));
    taps[static_cast<std::size_t>(n + half)] = RaisedCosine(t) * window;
  }
  return taps;
}

// The two ramp shapes' 10 %-90 % time as a share of their full length.
double RiseShare(RampShape shape) {
  if (shape == RampShape::kLinear) return std::sqrt(0.9) - std::sqrt(0.1);
  return (std::acos(-0.8) - std::acos(0.8)) / std::numbers::pi;
}

}  // namespace

double RampFullLength(const Ramp& ramp) { return ramp.riseSec / RiseShare(ramp.shape); }

double RampPower(const Ramp& ramp, double t) {
  const double full = RampFullLength(ramp);
  if (full <= 0.0 || t >= full) return 1.0;
  if (t <= 0.0) return 0.0;
  const double u = t / full;
  if (ramp.shape == RampShape::kLinear) return u * u;
  return 0.5 - 0.5 * std::cos(std::numbers::pi * u);
}

Bits PsduBits(const std::vector<std::uint8_t>& psdu) {
  Bits bits;
  bits.reserve(psdu.size() * 8);
  for (std::uint8_t octet : psdu) AppendLsbFirst(bits, octet, 8);
  return bits;
}

TxPacket Transmit(const TxConfig& config) {
  if (config.psdu.empty() || config.psdu.size() > 4095) {
    throw std::invalid_argument("an 802.11b PSDU holds 1 to 4095 octets");
  }
  if (config.scramblerSeed < -1 || config.scramblerSeed > 127) {
    throw std::invalid_argument("the scrambler seed is 0 to 127");
  }
  if (!config.longPreamble && config.rate == Rate::k1Mbps) {
    throw std::invalid_argument("1 Mbit/s needs the long preamble");
  }
  TxPacket packet;
  packet.header = MakeHeader(config.rate, static_cast<int>(config.psdu.size()), config.lockedClocks);
  packet.bits = PreambleAndHeaderBits(config.longPreamble, packet.header);
  const std::size_t plcpBits = packet.bits.size();
  const Bits psduBits = PsduBits(config.psdu);
  packet.bits.insert(packet.bits.end(), psduBits.begin(), psduBits.end());
  const int seed = config.scramblerSeed >= 0 ? config.scramblerSeed
                                             : (config.longPreamble ? kLongScramblerSeed : kShortScramblerSeed);
  const Bits scrambled = Scramble(packet.bits, seed);

  // Preamble at 1 Mbit/s; the header at 1 (long) or 2 (short) Mbit/s; the
  // PSDU at its rate. The differential phase runs on across all three, from
  // a reference phase of 0 before the first symbol.
  const std::span<const std::uint8_t> all(scrambled);
  const int syncSfd = (config.longPreamble ? kLongSyncBits : kShortSyncBits) + kSfdBits;
  int phase = 0;
  int cckIndex = 0;
  AppendChips(all.first(static_cast<std::size_t>(syncSfd)), Rate::k1Mbps, phase, cckIndex, packet.chips);
  packet.preambleChips = static_cast<int>(packet.chips.size());
  AppendChips(all.subspan(static_cast<std::size_t>(syncSfd), kHeaderBits),
              config.longPreamble ? Rate::k1Mbps : Rate::k2Mbps, phase, cckIndex, packet.chips);
  packet.plcpChips = static_cast<int>(packet.chips.size());
  AppendChips(all.subspan(plcpBits), config.rate, phase, cckIndex, packet.chips);

  // Pulse shaping at 44 MS/s, chip k centred at sample 4 (k + 4).
  static const std::vector<double> taps = PulseTaps();
  const std::size_t shapedLength = (packet.chips.size() + 2 * kPulseHalfChips) * kShapingRate + 1;
  std::vector<std::complex<double>> shaped(shapedLength);
  for (std::size_t k = 0; k < packet.chips.size(); ++k) {
    // The pulse's first tap lands 4 chips before chip k's centre.
    std::complex<double>* out = shaped.data() + k * kShapingRate;
    for (std::size_t j = 0; j < taps.size(); ++j) out[j] += packet.chips[k] * taps[j];
  }
  const double shapingRate = kChipRateHz * kShapingRate;
  packet.samples = dsp::Resample(shaped, shapingRate, kTxSampleRateHz);
  packet.firstChipSample = kPulseHalfChips * kShapingRate * kTxSampleRateHz / shapingRate;

  // Ramps: the power rises from the first chip's leading edge and falls to
  // the last chip's trailing edge; outside them the transmitter is off.
  const double chipSamples = kTxSampleRateHz / kChipRateHz;
  const double onStart = packet.firstChipSample - 0.5 * chipSamples;
  const double offEnd = packet.firstChipSample + (static_cast<double>(packet.chips.size()) - 0.5) * chipSamples;
  if (config.rampOn.riseSec > 0.0 || config.rampOff.riseSec > 0.0) {
    for (std::size_t n = 0; n < packet.samples.size(); ++n) {
      const double t = static_cast<double>(n);
      double power = 1.0;
      if (config.rampOn.riseSec > 0.0) power *= RampPower(config.rampOn, (t - onStart) / kTxSampleRateHz);
      if (config.rampOff.riseSec > 0.0) power *= RampPower(config.rampOff, (offEnd - t) / kTxSampleRateHz);
      packet.samples[n] *= std::sqrt(power);
    }
  }
  return packet;
}

}  // namespace emu::wlan::dsss
