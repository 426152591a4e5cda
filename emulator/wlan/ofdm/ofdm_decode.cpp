#include "wlan/ofdm/ofdm_decode.h"

#include <algorithm>
#include <array>
#include <type_traits>

#include "dsp/fec/viterbi.h"
#include "wlan/ofdm/legacy_tx.h"

namespace emu::dsp::ofdm {

std::vector<std::uint8_t> DecodeCodedBits(std::span<const float> soft, const phy::RateParams& rate,
                                          int numBits, bool terminated) {
  return ViterbiDecodePunctured(soft, rate, static_cast<std::size_t>(std::max(numBits, 0)), terminated);
}

namespace {

// What re-encoding a rate needs, made once per rate: for each interleaved
// position of a symbol, which of the symbol's rate-1/2 encoder outputs
// (A0 B0 A1 B1 ..) it carries after puncturing (Figure 17-9; a symbol's
// N_DBPS bits always span whole puncturing periods) and interleaving (the
// interleaver table inverted), and the constellation point of every
// N_BPSC-bit index (b0 the most significant, as MapBits).
struct ReencodeTables {
  std::vector<int> source;
  std::array<Complex, 64> points{};
  explicit ReencodeTables(const phy::RateParams& rate) {
    const std::vector<int> table = phy::InterleaverTable(rate);
    const std::vector<bool> pattern = phy::PuncturePattern(rate.codeRateNum, rate.codeRateDen);
    std::vector<int> kept;
    for (std::size_t i = 0; kept.size() < table.size(); ++i)
      if (pattern[i % pattern.size()]) kept.push_back(static_cast<int>(i));
    source.resize(table.size());
    for (std::size_t k = 0; k < table.size(); ++k) source[static_cast<std::size_t>(table[k])] = kept[k];
    const int n = rate.bitsPerSubcarrier;
    for (unsigned index = 0; index < (1U << n); ++index) {
      std::array<std::uint8_t, 6> b{};
      for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i)] = (index >> (n - 1 - i)) & 1U;
      points[index] = phy::MapBits(std::span(b).first(static_cast<std::size_t>(n)), n);
    }
  }
};

const ReencodeTables& TablesOf(const phy::RateParams& rate) {
  static const std::array<ReencodeTables, 8> tables = [] {
    return std::array<ReencodeTables, 8>{ReencodeTables(phy::kRates[0]), ReencodeTables(phy::kRates[1]),
                                         ReencodeTables(phy::kRates[2]), ReencodeTables(phy::kRates[3]),
                                         ReencodeTables(phy::kRates[4]), ReencodeTables(phy::kRates[5]),
                                         ReencodeTables(phy::kRates[6]), ReencodeTables(phy::kRates[7])};
  }();
  std::size_t at = 0;
  while (at + 1 < phy::kRates.size() && phy::kRates[at].rateMbps != rate.rateMbps) ++at;
  return tables[at];
}

}  // namespace

// The transmitter's chain (ConvolutionalEncode, Puncture, ModulateSymbol)
// symbol by symbol: the encoder's outputs of the symbol's N_DBPS bits, then
// each subcarrier's point looked up by the index its punctured and
// interleaved bits form.
std::vector<Complex> ReencodeData(std::span<const std::uint8_t> decodedBits, const phy::RateParams& rate,
                                  int numSymbols) {
  const ReencodeTables& tables = TablesOf(rate);
  const auto perSymbol = static_cast<std::size_t>(rate.dataBitsPerSymbol);
  const auto nbpsc = static_cast<std::size_t>(rate.bitsPerSubcarrier);
  const std::array<std::uint8_t, 128>& outputs = phy::EncoderOutputs();
  std::vector<Complex> rows(static_cast<std::size_t>(numSymbols) * phy::kFftSize);
  std::vector<std::uint8_t> coded(2 * perSymbol);
  // FFT bin of each data subcarrier, in data subcarrier order.
  static const std::array<std::size_t, phy::kNumDataSubcarriers> kDataBins = [] {
    std::array<std::size_t, phy::kNumDataSubcarriers> bins{};
    for (std::size_t d = 0; d < bins.size(); ++d)
      bins[d] = static_cast<std::size_t>(phy::FftBin(phy::kDataSubcarriers[d]));
    return bins;
  }();
  // Each subcarrier's point from its N_BPSC bits (the count a constant of
  // each instance, so the reads unroll).
  const auto map = [&](auto bitsPerSubcarrier, Complex* row) {
    constexpr std::size_t kBits = decltype(bitsPerSubcarrier)::value;
    const int* source = tables.source.data();
    for (std::size_t d = 0; d < phy::kNumDataSubcarriers; ++d, source += kBits) {
      unsigned index = 0;
      for (std::size_t i = 0; i < kBits; ++i) index = (index << 1) | coded[static_cast<std::size_t>(source[i])];
      row[kDataBins[d]] = tables.points[index];
    }
  };
  unsigned reg = 0;
  const auto encode = [&](std::size_t i, unsigned bit) {
    reg = ((reg << 1) | bit) & 0x7FU;
    coded[2 * i] = outputs[reg] & 1U;
    coded[2 * i + 1] = static_cast<std::uint8_t>(outputs[reg] >> 1);
  };
  std::size_t next = 0;
  for (int n = 0; n < numSymbols; ++n) {
    // Bits beyond the decoded ones (a last symbol cut short) are zero.
    if (next + perSymbol <= decodedBits.size()) {
      for (std::size_t i = 0; i < perSymbol; ++i) encode(i, decodedBits[next + i] & 1U);
    } else {
      for (std::size_t i = 0; i < perSymbol; ++i) {
        encode(i, next + i < decodedBits.size() ? decodedBits[next + i] & 1U : 0U);
      }
    }
    next += perSymbol;
    Complex* row = rows.data() + static_cast<std::size_t>(n) * phy::kFftSize;
    switch (nbpsc) {
      case 1: map(std::integral_constant<std::size_t, 1>(), row); break;
      case 2: map(std::integral_constant<std::size_t, 2>(), row); break;
      case 4: map(std::integral_constant<std::size_t, 4>(), row); break;
      default: map(std::integral_constant<std::size_t, 6>(), row); break;
    }
    const int polarity = phy::PilotPolarity(n + 1);
    for (std::size_t p = 0; p < phy::kNumPilots; ++p) {
      row[static_cast<std::size_t>(phy::FftBin(phy::kPilotSubcarriers[p]))] =
          static_cast<double>(phy::kPilotValues[p] * polarity);
    }
  }
  return rows;
}

DataField DescrambleData(std::span<const std::uint8_t> bits, int lengthOctets) {
  DataField field;
  field.scramblerState = phy::RecoverScramblerState(bits.first(7));
  // SERVICE and the PSDU; the tail and pad bits that follow are not needed.
  const std::size_t used = std::min(bits.size(), phy::kServiceBits + 8 * static_cast<std::size_t>(lengthOctets));
  std::vector<std::uint8_t> plain(bits.begin(), bits.begin() + static_cast<std::ptrdiff_t>(used));
  phy::Scrambler scrambler(field.scramblerState);
  scrambler.Apply(plain);
  field.service.assign(plain.begin(), plain.begin() + phy::kServiceBits);
  const auto psduBegin = plain.begin() + phy::kServiceBits;
  field.psduBits.assign(psduBegin, psduBegin + 8 * lengthOctets);
  field.octets.assign(static_cast<std::size_t>(lengthOctets), 0);
  const std::uint8_t* psdu = field.psduBits.data();
  for (std::size_t i = 0; i < field.octets.size(); ++i, psdu += 8) {
    unsigned octet = 0;
    for (unsigned b = 0; b < 8; ++b) octet |= static_cast<unsigned>(psdu[b]) << b;
    field.octets[i] = static_cast<std::uint8_t>(octet);
  }
  if (lengthOctets > 4) {
    const std::size_t n = field.octets.size() - 4;
    std::uint32_t fcs = 0;
    for (std::size_t i = 0; i < 4; ++i) fcs |= std::uint32_t{field.octets[n + i]} << (8 * i);
    field.fcsOk = phy::Crc32(std::span(field.octets).first(n)) == fcs;
  }
  return field;
}

}  // namespace emu::dsp::ofdm
