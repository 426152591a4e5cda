#include "wlan/mpdu_builder.h"

#include <random>
#include <stdexcept>
#include <string>

#include "wlan/ofdm/ofdm_params.h"

namespace emu::phy {
namespace {

constexpr std::size_t kMaxPsduOctets = 4095;

void PutLe16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

}  // namespace

std::vector<std::uint8_t> BuildDataMpdu(const MpduConfig& config) {
  if (config.psduOctets < kMacHeaderOctets + kFcsOctets || config.psduOctets > kMaxPsduOctets)
    throw std::invalid_argument("data MPDU of " + std::to_string(config.psduOctets) +
                                " octets: a 24-octet header and the FCS need 28 to 4095");
  std::vector<std::uint8_t> out;
  out.reserve(config.psduOctets);
  // Frame Control: protocol version 0, type 2 (Data) in bits 2-3, subtype 0;
  // flags clear. Duration 0. Sequence Control: fragment 0 in bits 0-3, the
  // sequence number in bits 4-15 (9.2.4).
  PutLe16(out, 0x0008);
  PutLe16(out, 0);
  out.insert(out.end(), config.receiver.begin(), config.receiver.end());
  out.insert(out.end(), config.transmitter.begin(), config.transmitter.end());
  out.insert(out.end(), config.bssid.begin(), config.bssid.end());
  PutLe16(out, (config.sequenceNumber & 0x0FFFU) << 4);

  const std::size_t bodyOctets = config.psduOctets - kMacHeaderOctets - kFcsOctets;
  std::mt19937 rng(config.payloadSeed);
  for (std::size_t i = 0; i < bodyOctets; ++i)
    out.push_back(config.body == MpduBody::Random ? static_cast<std::uint8_t>(rng() & 0xFF)
                                                  : static_cast<std::uint8_t>((config.payloadSeed + i) & 0xFF));

  const std::uint32_t fcs = ofdm::Crc32(out);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(fcs >> (8 * i)));
  return out;
}

bool FcsValid(std::span<const std::uint8_t> psdu) {
  if (psdu.size() < kFcsOctets) return false;
  const std::size_t n = psdu.size() - kFcsOctets;
  std::uint32_t sent = 0;
  for (std::size_t i = 0; i < kFcsOctets; ++i) sent |= static_cast<std::uint32_t>(psdu[n + i]) << (8 * i);
  return ofdm::Crc32(psdu.first(n)) == sent;
}

}  // namespace emu::phy
