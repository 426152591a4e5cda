#include "wlan/ofdm/legacy_tx.h"

#include <stdexcept>
#include <string>

namespace emu::phy::ofdm {
namespace {

constexpr int kMaxPsduOctets = 4095;  // the 12-bit LENGTH field

void Validate(const TxConfig& config) {
  if (FindRate(config.rateMbps) == nullptr)
    throw std::invalid_argument("OFDM transmitter: unknown rate " + std::to_string(config.rateMbps) +
                                " Mbit/s (6, 9, 12, 18, 24, 36, 48 or 54)");
  if (config.psdu.empty() || config.psdu.size() > kMaxPsduOctets)
    throw std::invalid_argument("OFDM transmitter: PSDU of " + std::to_string(config.psdu.size()) +
                                " octets; the LENGTH field carries 1 to 4095");
  if (config.scramblerSeed == 0 || config.scramblerSeed > 0x7F)
    throw std::invalid_argument("OFDM transmitter: scrambler seed " + std::to_string(config.scramblerSeed) +
                                " is not a non-zero 7-bit state (1 to 127)");
}

}  // namespace

// Interleaves one symbol's coded bits and maps them onto its 48 data
// subcarriers (17.3.5.7, 17.3.5.8).
FrequencySymbol ModulateSymbol(std::span<const std::uint8_t> coded, const RateParams& rate,
                               const std::vector<int>& interleaver, int pilotPolarity,
                               std::uint8_t* interleavedOut) {
  for (std::size_t k = 0; k < coded.size(); ++k)
    interleavedOut[static_cast<std::size_t>(interleaver[k])] = coded[k];
  std::array<std::complex<double>, kNumDataSubcarriers> points;
  const auto nbpsc = static_cast<std::size_t>(rate.bitsPerSubcarrier);
  for (std::size_t i = 0; i < points.size(); ++i)
    points[i] = MapBits({interleavedOut + i * nbpsc, nbpsc}, rate.bitsPerSubcarrier);
  return AssembleSymbol(points, pilotPolarity);
}

std::vector<std::uint8_t> SignalBits(const RateParams& rate, int lengthOctets) {
  std::vector<std::uint8_t> bits(24, 0);
  for (int i = 0; i < 4; ++i) bits[static_cast<std::size_t>(i)] = (rate.signalRate >> i) & 1;
  for (int i = 0; i < 12; ++i) bits[static_cast<std::size_t>(5 + i)] = (lengthOctets >> i) & 1;
  std::uint8_t parity = 0;
  for (int i = 0; i < 17; ++i) parity ^= bits[static_cast<std::size_t>(i)];
  bits[17] = parity;
  return bits;
}

int DataSymbolCount(const RateParams& rate, int lengthOctets) {
  const int bits = kServiceBits + 8 * lengthOctets + kTailBits;
  return (bits + rate.dataBitsPerSymbol - 1) / rate.dataBitsPerSymbol;
}

TxPacket Transmit(const TxConfig& config) {
  Validate(config);
  TxPacket p;
  const RateParams& rate = *FindRate(config.rateMbps);
  const int length = static_cast<int>(config.psdu.size());
  p.rate = &rate;
  p.numDataSymbols = DataSymbolCount(rate, length);

  // SIGNAL: BPSK, rate 1/2, not scrambled, pilot polarity p_0 (17.3.4).
  const RateParams& signalRate = *FindRate(6);
  p.signalBits = SignalBits(rate, length);
  const std::vector<std::uint8_t> signalCoded = ConvolutionalEncode(p.signalBits);
  std::vector<std::uint8_t> signalInterleaved(signalCoded.size());
  p.symbols.push_back(ModulateSymbol(signalCoded, signalRate, InterleaverTable(signalRate), PilotPolarity(0),
                                     signalInterleaved.data()));

  // DATA: 16 zero SERVICE bits, the PSDU least significant bit of each
  // octet first, 6 tail and the pad bits, all zero before scrambling
  // (17.3.5.3, 17.3.5.4).
  const auto ndbps = static_cast<std::size_t>(rate.dataBitsPerSymbol);
  p.dataBits.assign(static_cast<std::size_t>(p.numDataSymbols) * ndbps, 0);
  for (std::size_t i = 0; i < config.psdu.size(); ++i)
    for (std::size_t b = 0; b < 8; ++b) p.dataBits[kServiceBits + 8 * i + b] = (config.psdu[i] >> b) & 1;
  p.scrambledBits = p.dataBits;
  Scrambler(config.scramblerSeed).Apply(p.scrambledBits);
  // The six tail bits are zeroed after scrambling so the encoder returns to
  // the all-zero state (17.3.5.3).
  const std::size_t tail = kServiceBits + 8 * config.psdu.size();
  for (std::size_t b = 0; b < kTailBits; ++b) p.scrambledBits[tail + b] = 0;

  p.codedBits = Puncture(ConvolutionalEncode(p.scrambledBits), rate);
  p.interleavedBits.resize(p.codedBits.size());
  const std::vector<int> interleaver = InterleaverTable(rate);
  const auto ncbps = static_cast<std::size_t>(rate.codedBitsPerSymbol);
  for (int n = 0; n < p.numDataSymbols; ++n) {
    const std::size_t first = static_cast<std::size_t>(n) * ncbps;
    p.symbols.push_back(ModulateSymbol(std::span(p.codedBits).subspan(first, ncbps), rate, interleaver,
                                       PilotPolarity(n + 1), p.interleavedBits.data() + first));
  }

  // Ten 16-sample short periods, the long training's 32-sample guard and
  // two periods, then each symbol with its 16-sample guard (17.3.3, 17.3.2.4).
  const std::size_t total = kPreambleLength + kSymbolLength * p.symbols.size() + (config.windowing ? 1 : 0);
  p.samples.reserve(total);
  AppendField(p.samples, ShortTrainingSymbol(), 0, kShortTrainingLength, config.windowing);
  AppendField(p.samples, LongTrainingSymbol(), 2 * kGuardLength, kLongTrainingLength, config.windowing);
  for (const FrequencySymbol& symbol : p.symbols)
    AppendField(p.samples, symbol, kGuardLength, kSymbolLength, config.windowing);
  return p;
}

}  // namespace emu::phy::ofdm
