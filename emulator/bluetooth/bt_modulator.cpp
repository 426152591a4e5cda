// GFSK by integrating the Gaussian-filtered frequency pulse, DPSK as a sum
// of square-root raised-cosine pulses, both at 8 MS/s.
#include "bluetooth/bt_modulator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>

#include "dsp/resampler.h"

namespace emu::bt {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
constexpr int kSrrcHalfSpanSymbols = 8;
constexpr int kPulseTableSteps = 256;  // per symbol period
constexpr double kPulseHalfSpan = 2.5; // symbols: the Gaussian pulse is below 1e-7 beyond

// The frequency pulse: a rectangle of one symbol through the Gaussian
// filter of bandwidth-time product bt, as a function of t/T:
// p(u) = [erf(c (u + 1/2)) - erf(c (u - 1/2))] / 2, c = pi bt sqrt(2 / ln 2).
class FrequencyPulse {
 public:
  explicit FrequencyPulse(double bt) {
    const double c = kPi * bt * std::sqrt(2.0 / std::numbers::ln2);
    const int n = static_cast<int>(2.0 * kPulseHalfSpan * kPulseTableSteps) + 1;
    table_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      const double u = -kPulseHalfSpan + static_cast<double>(i) / kPulseTableSteps;
      table_[static_cast<std::size_t>(i)] = 0.5 * (std::erf(c * (u + 0.5)) - std::erf(c * (u - 0.5)));
    }
  }
  double operator()(double u) const {
    if (u <= -kPulseHalfSpan || u >= kPulseHalfSpan) return 0.0;
    const double x = (u + kPulseHalfSpan) * kPulseTableSteps;
    const auto i = static_cast<std::size_t>(x);
    const double frac = x - static_cast<double>(i);
    return table_[i] + frac * (table_[std::min(i + 1, table_.size() - 1)] - table_[i]);
  }

 private:
  std::vector<double> table_;
};

}  // namespace

double SrrcPulse(double u, double b) {
  if (std::fabs(u) < 1e-9) return 1.0 - b + 4.0 * b / kPi;
  if (std::fabs(std::fabs(u) - 1.0 / (4.0 * b)) < 1e-9) {
    return b / std::sqrt(2.0) * ((1.0 + 2.0 / kPi) * std::sin(kPi / (4.0 * b)) + (1.0 - 2.0 / kPi) * std::cos(kPi / (4.0 * b)));
  }
  const double num = std::sin(kPi * u * (1.0 - b)) + 4.0 * b * u * std::cos(kPi * u * (1.0 + b));
  const double den = kPi * u * (1.0 - 16.0 * b * b * u * u);
  return num / den;
}

namespace {

// Carrier frequency error at time t of a packet lasting `duration`.
double CarrierError(const ModulatorSettings& s, double t, double duration) {
  double f = s.offsetHz;
  if (s.driftRateHz > 0.0) {
    f += s.driftHz * std::sin(2.0 * kPi * s.driftRateHz * t);
  } else if (duration > 0.0) {
    f += s.driftHz * t / duration;
  }
  return f;
}

// Raised-cosine power ramp: 0 at t <= a, 1 at t >= b.
double Ramp(double t, double a, double b) {
  if (t <= a) return 0.0;
  if (t >= b) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * (t - a) / (b - a));
}

// Instantaneous frequency of the GFSK symbols of `bits` at every sample:
// deviation h / (2 T) for a one, minus that for a zero.
std::vector<double> GfskFrequency(std::span<const std::uint8_t> bits, double symbolSec, double firstSymbolSec,
                                  double index, double bt, std::size_t samples, double rateHz) {
  const FrequencyPulse pulse(bt);
  const double deviation = index / (2.0 * symbolSec);
  std::vector<double> f(samples, 0.0);
  const double lastBit = static_cast<double>(bits.size()) - 1.0;
  for (std::size_t n = 0; n < samples; ++n) {
    const double u = (static_cast<double>(n) / rateHz - firstSymbolSec) / symbolSec - 0.5;  // in symbols, centred
    double value = 0.0;
    // Before the first and after the last symbol the modulator idles on
    // the carrier (no deviation).
    const long k0 = static_cast<long>(std::floor(u - kPulseHalfSpan)) + 1;
    for (long k = std::max(0L, k0); k <= static_cast<long>(std::ceil(u + kPulseHalfSpan)) && k <= lastBit; ++k) {
      value += (bits[static_cast<std::size_t>(k)] ? 1.0 : -1.0) * pulse(u - static_cast<double>(k));
    }
    f[n] = deviation * value;
  }
  return f;
}

}  // namespace

double DpskPhaseStep(Modulation modulation, const std::uint8_t* b) {
  if (modulation == Modulation::Dqpsk) {
    // 00 pi/4, 01 3pi/4, 11 -3pi/4, 10 -pi/4.
    static constexpr double kSteps[4] = {kPi / 4, 3 * kPi / 4, -kPi / 4, -3 * kPi / 4};
    return kSteps[(b[0] << 1) | b[1]];
  }
  // 000 0, 001 pi/4, 011 pi/2, 010 3pi/4, 110 pi, 111 -3pi/4, 101 -pi/2, 100 -pi/4.
  static constexpr double kSteps[8] = {0.0, kPi / 4, 3 * kPi / 4, kPi / 2, -kPi / 4, -kPi / 2, kPi, -3 * kPi / 4};
  return kSteps[(b[0] << 2) | (b[1] << 1) | b[2]];
}

const double* EdrSyncSteps(Modulation) {
  static constexpr double kSync[10] = {3 * kPi / 4, -3 * kPi / 4, 3 * kPi / 4, -3 * kPi / 4, 3 * kPi / 4,
                                       -3 * kPi / 4, -kPi / 4,    3 * kPi / 4,  3 * kPi / 4, -3 * kPi / 4};
  return kSync;
}

Waveform ModulateBr(const BrPacket& packet, const PacketType& type, const ModulatorSettings& s) {
  const double index = s.modulationIndex > 0.0 ? s.modulationIndex : kBrDefaultIndex;
  const double symbolSec = (1.0 / type.symbolRateHz) * (1.0 + s.symbolTimingPpm * 1e-6);
  const double ramp = kRampUs * 1e-6;
  Waveform w;
  w.firstSymbolSec = ramp;
  const double gfskEnd = ramp + static_cast<double>(packet.gfskBits.size()) * symbolSec;
  const bool edr = type.payloadModulation != Modulation::Gfsk;
  // EDR: reference symbol, 10 sync symbols, the payload, 2 trailer symbols.
  const int bitsPerSymbol = type.bitsPerSymbol;
  const std::size_t payloadSymbols = edr ? (packet.dpskBits.size() + static_cast<std::size_t>(bitsPerSymbol) - 1) /
                                               static_cast<std::size_t>(bitsPerSymbol)
                                         : 0;
  const std::size_t dpskSymbols = edr ? 1 + 10 + payloadSymbols + 2 : 0;
  w.dpskStartSec = gfskEnd + s.guardUs * 1e-6;
  const double lastSymbolEnd = edr ? w.dpskStartSec + static_cast<double>(dpskSymbols) * symbolSec : gfskEnd;
  const double duration = lastSymbolEnd + ramp;
  const auto samples = static_cast<std::size_t>(std::ceil(duration * w.rateHz));
  const double fs = w.rateHz;

  std::vector<double> f = GfskFrequency(packet.gfskBits, symbolSec, w.firstSymbolSec, index, s.bt, samples, fs);
  // Phase of the GFSK part with the carrier error; amplitude with the ramps.
  std::vector<double> phase(samples);
  std::vector<double> errorPhase(samples);  // the carrier error's share of it
  double acc = 0.0;
  double err = 0.0;
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / fs;
    phase[n] = acc;
    errorPhase[n] = err;
    const double e = 2.0 * kPi * CarrierError(s, t, duration) / fs;
    acc += 2.0 * kPi * f[n] / fs + e;
    err += e;
  }
  w.samples.resize(samples);
  if (!edr) {
    for (std::size_t n = 0; n < samples; ++n) {
      const double t = static_cast<double>(n) / fs;
      const double a = Ramp(t, 0.0, ramp) * (1.0 - Ramp(t, lastSymbolEnd, duration));
      w.samples[n] = std::polar(a, phase[n]);
    }
    return w;
  }

  // EDR. The DPSK symbols, the reference symbol in phase with the GFSK
  // carrier at its instant; through the guard the transmitter holds the
  // carrier at the reference phase (symbols equal to the reference), so
  // that the power does not dip between the two modulations.
  const std::size_t guardSymbols = static_cast<std::size_t>(std::floor(s.guardUs));
  std::vector<Complex> symbols(guardSymbols + dpskSymbols);
  const std::size_t refSample = static_cast<std::size_t>(std::lround((w.dpskStartSec + 0.5 * symbolSec) * fs));
  double theta = phase[std::min(refSample, samples - 1)];
  for (std::size_t k = 0; k <= guardSymbols; ++k) symbols[k] = std::polar(1.0, theta);
  const double* sync = EdrSyncSteps(type.payloadModulation);
  for (int k = 0; k < 10; ++k) symbols[guardSymbols + 1 + static_cast<std::size_t>(k)] = std::polar(1.0, theta += sync[k]);
  std::vector<std::uint8_t> bits(packet.dpskBits);
  bits.resize(payloadSymbols * static_cast<std::size_t>(bitsPerSymbol), 0);
  for (std::size_t k = 0; k < payloadSymbols; ++k) {
    theta += DpskPhaseStep(type.payloadModulation, &bits[k * static_cast<std::size_t>(bitsPerSymbol)]);
    symbols[guardSymbols + 11 + k] = std::polar(1.0, theta);
  }
  const std::uint8_t zeros[3] = {0, 0, 0};
  for (std::size_t k = 0; k < 2; ++k) {
    theta += DpskPhaseStep(type.payloadModulation, zeros);
    symbols[guardSymbols + 11 + payloadSymbols + k] = std::polar(1.0, theta);
  }
  // The carrier error is the same oscillator's through the DPSK part: the
  // symbols carry the phase at the reference instant, the error's phase
  // runs on from there.
  const double amplitude = std::pow(10.0, s.edrRelativePowerDb / 20.0);
  // The GFSK deviation has settled 1 µs after the header; the modulator
  // hands over to the held carrier within the next 2 µs.
  const double crossStart = gfskEnd + 1e-6;
  const double crossEnd = gfskEnd + 3e-6;
  const double symbolsStart = w.dpskStartSec - static_cast<double>(guardSymbols) * symbolSec;
  const double refError = errorPhase[std::min(refSample, samples - 1)];
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / fs;
    const double u = (t - symbolsStart) / symbolSec - 0.5;
    Complex dpsk = 0.0;
    if (u > -kSrrcHalfSpanSymbols) {
      const long k0 = std::max(0L, static_cast<long>(std::ceil(u - kSrrcHalfSpanSymbols)));
      const long k1 = std::min(static_cast<long>(symbols.size()) - 1, static_cast<long>(std::floor(u + kSrrcHalfSpanSymbols)));
      for (long k = k0; k <= k1; ++k) dpsk += symbols[static_cast<std::size_t>(k)] * SrrcPulse(u - static_cast<double>(k), kSrrcRollOff);
    }
    dpsk *= amplitude;
    const double gfskWeight = 1.0 - Ramp(t, crossStart, crossEnd);
    const double rampIn = Ramp(t, 0.0, ramp);
    const double rampOut = 1.0 - Ramp(t, lastSymbolEnd, duration);
    const double dpskWeight = Ramp(t, crossStart, crossEnd) * rampOut;
    w.samples[n] = gfskWeight * rampIn * std::polar(1.0, phase[n]) +
                   dpskWeight * dpsk * std::polar(1.0, errorPhase[n] - refError);
  }
  return w;
}

Waveform ModulateLe(const LePacket& packet, bool twoMbps, const ModulatorSettings& s) {
  const double index = s.modulationIndex > 0.0 ? s.modulationIndex : kLeDefaultIndex;
  const double symbolSec = (twoMbps ? 0.5e-6 : 1e-6) * (1.0 + s.symbolTimingPpm * 1e-6);
  const double ramp = kRampUs * 1e-6;
  Waveform w;
  w.firstSymbolSec = ramp;
  const double lastSymbolEnd = ramp + static_cast<double>(packet.bits.size()) * symbolSec;
  const double duration = lastSymbolEnd + ramp;
  const auto samples = static_cast<std::size_t>(std::ceil(duration * w.rateHz));
  const std::vector<double> f =
      GfskFrequency(packet.bits, symbolSec, w.firstSymbolSec, index, s.bt, samples, w.rateHz);
  w.samples.resize(samples);
  double acc = 0.0;
  for (std::size_t n = 0; n < samples; ++n) {
    const double t = static_cast<double>(n) / w.rateHz;
    const double a = Ramp(t, 0.0, ramp) * (1.0 - Ramp(t, lastSymbolEnd, duration));
    w.samples[n] = std::polar(a, acc);
    acc += 2.0 * kPi * (f[n] + CarrierError(s, t, duration)) / w.rateHz;
  }
  return w;
}

std::vector<std::complex<double>> ToTesterRate(const Waveform& waveform) {
  return dsp::Resample(waveform.samples, waveform.rateHz, 80e6);
}

}  // namespace emu::bt
