/*
 * Turns soft coded bits back into data and rebuilds reference symbols. It Viterbi-decodes the
 * punctured code, re-encodes the decoded bits into frequency-domain symbols through the phy
 * transmitter routines, and descrambles the decoded DATA field into service bits, PSDU bits,
 * octets and an FCS check. DecodeCodedBits and ReencodeData take the same RateParams, so the
 * rebuilt symbols match the decoded bits.
 */
#include "dsp/ofdm_decode.h"

#include <algorithm>

#include "dsp/viterbi.h"
#include "phy/ofdm_tx.h"

namespace emu::dsp::ofdm {

std::vector<std::uint8_t> DecodeCodedBits(std::span<const float> soft, const phy::RateParams& rate,
                                          int numBits, bool terminated) {
  // A negative bit count is treated as zero.
  return ViterbiDecodePunctured(soft, rate, static_cast<std::size_t>(std::max(numBits, 0)), terminated);
}

std::vector<Complex> ReencodeData(std::span<const std::uint8_t> decodedBits, const phy::RateParams& rate,
                                  int numSymbols) {
  const std::vector<std::uint8_t> coded = phy::Puncture(phy::ConvolutionalEncode(decodedBits), rate);
  const std::vector<int> table = phy::InterleaverTable(rate);
  const auto perSymbol = static_cast<std::size_t>(rate.codedBitsPerSymbol);
  // Each symbol gets one row of kFftSize subcarriers. The subspans below need coded to hold at
  // least numSymbols * codedBitsPerSymbol bits.
  std::vector<Complex> rows(static_cast<std::size_t>(numSymbols) * phy::kFftSize);
  std::vector<std::uint8_t> interleaved(perSymbol);
  for (int n = 0; n < numSymbols; ++n) {
    const auto symbolBits = std::span(coded).subspan(static_cast<std::size_t>(n) * perSymbol, perSymbol);
    const phy::FrequencySymbol symbol =
        phy::ModulateSymbol(symbolBits, rate, table, phy::PilotPolarity(n + 1), interleaved.data());
    std::copy(symbol.begin(), symbol.end(), rows.begin() + static_cast<std::ptrdiff_t>(n) * phy::kFftSize);
  }
  return rows;
}

DataField DescrambleData(std::span<const std::uint8_t> bits, int lengthOctets) {
  DataField field;
  // The scrambler seed comes from the first seven bits. Running a scrambler started from that seed
  // over the whole field descrambles it.
  field.scramblerState = phy::RecoverScramblerState(bits.first(7));
  std::vector<std::uint8_t> plain(bits.begin(), bits.end());
  phy::Scrambler scrambler(field.scramblerState);
  scrambler.Apply(plain);
  field.service.assign(plain.begin(), plain.begin() + phy::kServiceBits);
  const auto psduBegin = plain.begin() + phy::kServiceBits;
  field.psduBits.assign(psduBegin, psduBegin + 8 * lengthOctets);
  field.octets.assign(static_cast<std::size_t>(lengthOctets), 0);
  for (std::size_t i = 0; i < field.psduBits.size(); ++i) {
    // Bits are packed least significant first: psduBits[i] becomes bit i % 8 of octet i / 8, so
    // bit 10 is bit 2 of octet 1.
    field.octets[i / 8] |= static_cast<std::uint8_t>(field.psduBits[i] << (i % 8));
  }
  // The last four octets are read as a little-endian CRC-32 over the octets before them. With four
  // or fewer octets, fcsOk is not set here.
  if (lengthOctets > 4) {
    const std::size_t n = field.octets.size() - 4;
    std::uint32_t fcs = 0;
    for (std::size_t i = 0; i < 4; ++i) fcs |= std::uint32_t{field.octets[n + i]} << (8 * i);
    field.fcsOk = phy::Crc32(std::span(field.octets).first(n)) == fcs;
  }
  return field;
}

}  // namespace emu::dsp::ofdm
