#include "dut/ofdm_packet_source.h"

#include "dsp/resampler.h"
#include "dut/random_source.h"
#include "wlan/mpdu_builder.h"
#include "wlan/ofdm/legacy_tx.h"

namespace emu {
namespace {

constexpr double kTesterRateHz = 80e6;

// Independent streams per packet and purpose from one seed.
RandomSource PacketRandom(const OfdmPacketSettings& settings, std::uint64_t packetNumber, std::uint64_t purpose) {
  return RandomSource(settings.seed * 0x9E3779B97F4A7C15ull ^ (packetNumber + 1) * 0xD1B54A32D192ED03ull ^ purpose);
}

}  // namespace

std::vector<std::uint8_t> PacketPsdu(const OfdmPacketSettings& settings, std::uint64_t packetNumber) {
  if (!settings.givenPsdu.empty()) return settings.givenPsdu;
  // A Data frame per packet, numbered as the device's MAC numbers them.
  phy::MpduConfig mpdu;
  mpdu.psduOctets = static_cast<std::size_t>(settings.psduLength);
  mpdu.sequenceNumber = static_cast<std::uint16_t>(packetNumber & 0xFFF);
  if (settings.counterPayload) {
    mpdu.body = phy::MpduBody::Counter;
    mpdu.payloadSeed = static_cast<std::uint32_t>(packetNumber);
  } else {
    mpdu.body = phy::MpduBody::Random;
    mpdu.payloadSeed = static_cast<std::uint32_t>(PacketRandom(settings, packetNumber, 1).Next() >> 32);
  }
  return phy::BuildDataMpdu(mpdu);
}

int PacketScramblerSeed(const OfdmPacketSettings& settings, std::uint64_t packetNumber) {
  if (settings.scramblerSeed != 0) return settings.scramblerSeed;
  RandomSource random = PacketRandom(settings, packetNumber, 2);
  return 1 + static_cast<int>(random.Next() % 127);
}

std::vector<std::complex<double>> PacketSamples(const OfdmPacketSettings& settings, std::uint64_t packetNumber) {
  phy::ofdm::TxConfig config;
  config.rateMbps = settings.rateMbps;
  config.psdu = PacketPsdu(settings, packetNumber);
  config.scramblerSeed = static_cast<std::uint8_t>(PacketScramblerSeed(settings, packetNumber));
  const phy::ofdm::TxPacket packet = phy::ofdm::Transmit(config);
  return dsp::Resample(packet.samples, phy::ofdm::kSampleRateHz, kTesterRateHz);
}

}  // namespace emu
