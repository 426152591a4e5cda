// The packets a Bluetooth DUT sends: one BR, EDR or LE packet per burst,
// synthesised at 8 MS/s and brought to the tester's 80 MS/s.
#ifndef ZREMU_DUT_BLUETOOTH_PACKET_SOURCE_H
#define ZREMU_DUT_BLUETOOTH_PACKET_SOURCE_H

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "bluetooth/bt_modulator.h"
#include "bluetooth/bt_packet.h"
#include "control/zremu_dut.h"

namespace emu {

struct BluetoothPacketSettings {
  const bt::PacketType* type = nullptr;
  bt::BrPacketSettings br;
  bt::LePacketSettings le;
  bt::ModulatorSettings modulator;
  bool whitening = false;
};

// The settings of config's Bluetooth burst, or an empty result and the
// reason in `error`.
bool BluetoothSettingsOf(const ZREMU_DutTransmitter& config, BluetoothPacketSettings& settings, std::string& error);

// Packet `packetNumber` at 80 MS/s, unit power while the carrier is on.
std::vector<std::complex<double>> BluetoothPacketSamples(const BluetoothPacketSettings& settings,
                                                         std::uint64_t packetNumber);

}  // namespace emu

#endif
