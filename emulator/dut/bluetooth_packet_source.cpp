#include "dut/bluetooth_packet_source.h"

#include <cmath>

#include "zrcommon/bounded_format.h"

namespace emu {
namespace {

constexpr const char* kTypeNames[] = {"DH1", "DH3", "DH5", "2-DH1", "2-DH3", "2-DH5",
                                      "3-DH1", "3-DH3", "3-DH5", "LE1M", "LE2M"};

bool InRange(const char* name, double value, double low, double high, std::string& error) {
  if (value >= low && value <= high) return true;
  error = zrcommon::FormatText(zrcommon::kTextLimit, "ZREMU_DutSetTransmitter: %s = %g is outside %g to %g", name,
                               value, low, high);
  return false;
}

}  // namespace

bool BluetoothSettingsOf(const ZREMU_DutTransmitter& c, BluetoothPacketSettings& s, std::string& error) {
  if (c.btPacket < ZREMU_BT_DH1 || c.btPacket > ZREMU_BT_LE2M) {
    error = zrcommon::FormatText(zrcommon::kTextLimit, "ZREMU_DutSetTransmitter: btPacket = %d is not a ZREMU_BT_ packet",
                                 c.btPacket);
    return false;
  }
  s.type = bt::FindPacketType(kTypeNames[c.btPacket]);
  const bool le = s.type->family == bt::Family::Le;
  if (c.btPayloadOctets < -1 || c.btPayloadOctets > s.type->maxPayload) {
    error = zrcommon::FormatText(zrcommon::kTextLimit,
                                 "ZREMU_DutSetTransmitter: btPayloadOctets = %d is outside -1 (largest) to %d for %s",
                                 c.btPayloadOctets, s.type->maxPayload, s.type->name);
    return false;
  }
  bt::Pattern pattern;
  switch (c.btPattern) {
    case ZREMU_BT_PRBS9: pattern = bt::Pattern::Prbs9; break;
    case ZREMU_BT_11110000: pattern = bt::Pattern::P11110000; break;
    case ZREMU_BT_10101010: pattern = bt::Pattern::P10101010; break;
    default:
      error = zrcommon::FormatText(zrcommon::kTextLimit, "ZREMU_DutSetTransmitter: btPattern = %d is not a ZREMU_BT_ pattern",
                                   c.btPattern);
      return false;
  }
  if (c.btModulationIndex != 0.0 &&
      !InRange("btModulationIndex", c.btModulationIndex, le ? 0.4 : 0.2, le ? 0.6 : 0.45, error)) {
    return false;
  }
  if (!InRange("btDriftHz", c.btDriftHz, -200e3, 200e3, error) ||
      !InRange("btDriftRateHz", c.btDriftRateHz, 0.0, 100e3, error) ||
      !InRange("btSymbolTimingPpm", c.btSymbolTimingPpm, -100.0, 100.0, error) ||
      !InRange("btEdrRelativePowerDb", c.btEdrRelativePowerDb, -10.0, 10.0, error) ||
      !InRange("btUap", c.btUap, 0, 255, error)) {
    return false;
  }
  s.whitening = c.btWhitening != 0;
  s.modulator.modulationIndex = c.btModulationIndex;
  s.modulator.driftHz = c.btDriftHz;
  s.modulator.driftRateHz = c.btDriftRateHz;
  s.modulator.symbolTimingPpm = c.btSymbolTimingPpm;
  s.modulator.edrRelativePowerDb = c.btEdrRelativePowerDb;
  if (le) {
    s.le.twoMbps = c.btPacket == ZREMU_BT_LE2M;
    s.le.pattern = pattern;
    s.le.payloadLength = c.btPayloadOctets < 0 ? 255 : c.btPayloadOctets;
    s.le.whitening = s.whitening;
    const int channel = bt::LeChannelIndex(c.carrierHz);
    s.le.channelIndex = channel >= 0 ? channel : 0;
  } else {
    s.br.type = s.type;
    s.br.pattern = pattern;
    s.br.payloadLength = c.btPayloadOctets;
    s.br.lap = c.btLap & 0xFFFFFFu;
    s.br.uap = static_cast<std::uint8_t>(c.btUap);
    s.br.whitening = s.whitening;
  }
  return true;
}

std::vector<std::complex<double>> BluetoothPacketSamples(const BluetoothPacketSettings& s, std::uint64_t packetNumber) {
  if (s.type->family == bt::Family::Le) {
    return bt::ToTesterRate(bt::ModulateLe(bt::BuildLePacket(s.le), s.le.twoMbps, s.modulator));
  }
  bt::BrPacketSettings br = s.br;
  // A link's packets start in even slots: CLK1 stays 0, the clock moves on
  // by one slot pair (CLK6..1 + 2) from packet to packet.
  br.clock6 = static_cast<unsigned>((2 * packetNumber) & 0x3Fu);
  return bt::ToTesterRate(bt::ModulateBr(bt::BuildBrPacket(br), *s.type, s.modulator));
}

}  // namespace emu
