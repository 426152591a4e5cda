// The packets an 802.11b DUT sends: a PSDU per packet number (as the
// 802.11a/g source makes them), synthesised at 11 Mchip/s with the DUT's
// preamble and ramps and brought to the tester's 80 MS/s.
#ifndef ZREMU_DUT_DSSS_PACKET_SOURCE_H
#define ZREMU_DUT_DSSS_PACKET_SOURCE_H

#include <complex>
#include <cstdint>
#include <vector>

#include "dut/ofdm_packet_source.h"
#include "wlan/dsss/dsss_tx.h"

namespace emu {

struct DsssPacketSettings {
  wlan::dsss::Rate rate = wlan::dsss::Rate::k11Mbps;
  bool longPreamble = true;
  wlan::dsss::Ramp rampOn, rampOff;
  // Length, given PSDU, payload and seed; its rate and scrambler are unused.
  OfdmPacketSettings psdu;
};

// The packet at 80 MS/s, unscaled.
std::vector<std::complex<double>> DsssPacketSamples(const DsssPacketSettings& settings, std::uint64_t packetNumber);

}  // namespace emu

#endif
