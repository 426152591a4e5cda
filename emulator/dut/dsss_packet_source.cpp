#include "dut/dsss_packet_source.h"

namespace emu {

std::vector<std::complex<double>> DsssPacketSamples(const DsssPacketSettings& settings, std::uint64_t packetNumber) {
  wlan::dsss::TxConfig config;
  config.rate = settings.rate;
  config.longPreamble = settings.longPreamble;
  config.psdu = PacketPsdu(settings.psdu, packetNumber);
  config.rampOn = settings.rampOn;
  config.rampOff = settings.rampOff;
  return wlan::dsss::Transmit(config).samples;
}

}  // namespace emu
