#include "wlan/ofdm/legacy_signal_field.h"

#include <algorithm>
#include <string>
#include <vector>

#include "wlan/ofdm/ofdm_decode.h"
#include "wlan/ofdm/ofdm_demap.h"

namespace emu::dsp::ofdm {

SignalField DecodeSignalField(std::span<const float, phy::kNumDataSubcarriers> soft) {
  // SIGNAL is sent at the 6 Mbit/s parameters: BPSK, R = 1/2, N_CBPS = 48.
  static const phy::RateParams& sixMbps = *phy::FindRate(6);
  static const std::vector<int> table = phy::InterleaverTable(sixMbps);
  std::array<float, phy::kNumDataSubcarriers> deinterleaved{};
  Deinterleave(soft, table, deinterleaved);
  const std::vector<std::uint8_t> bits = DecodeCodedBits(deinterleaved, sixMbps, kSignalBits, true);

  SignalField field;
  std::copy(bits.begin(), bits.end(), field.bits.begin());
  int parity = 0;
  for (int i = 0; i <= 17; ++i) parity ^= bits[static_cast<std::size_t>(i)];
  if (parity != 0) throw AnalysisFailure(kBadSignalField, "SIGNAL field parity error");
  for (int i = 18; i < kSignalBits; ++i) {
    if (bits[static_cast<std::size_t>(i)] != 0) {
      throw AnalysisFailure(kBadSignalField, "SIGNAL field tail bits are not zero");
    }
  }
  // Bit 4 is reserved and sent as 0 (17.3.4.3): a 1 there is no SIGNAL this
  // analyser may trust, such as a data symbol taken for SIGNAL.
  if (bits[4] != 0) throw AnalysisFailure(kBadSignalField, "SIGNAL field reserved bit is set");
  int rateField = 0;
  for (int i = 0; i < 4; ++i) rateField |= bits[static_cast<std::size_t>(i)] << i;
  field.rate = phy::FindRateBySignalField(rateField);
  if (field.rate == nullptr) {
    throw AnalysisFailure(kBadSignalField,
                          "SIGNAL field RATE " + std::to_string(rateField) + " names no 802.11a/g rate");
  }
  for (int i = 0; i < 12; ++i) field.lengthOctets |= bits[static_cast<std::size_t>(5 + i)] << i;
  if (field.lengthOctets == 0) throw AnalysisFailure(kBadSignalField, "SIGNAL field LENGTH is 0");
  const int payloadBits = phy::kServiceBits + 8 * field.lengthOctets + phy::kTailBits;
  field.numDataSymbols = (payloadBits + field.rate->dataBitsPerSymbol - 1) / field.rate->dataBitsPerSymbol;
  return field;
}

}  // namespace emu::dsp::ofdm
