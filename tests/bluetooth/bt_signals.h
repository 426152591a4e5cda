// Bluetooth test signals at the tester's 80 MS/s: a packet from the
// virtual tester's synthesiser with idle carrier-off time around it,
// optionally with white noise, as a capture would hold it.
#ifndef ZR_TESTS_BLUETOOTH_BT_SIGNALS_H
#define ZR_TESTS_BLUETOOTH_BT_SIGNALS_H

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "bluetooth/bt_analysis.h"
#include "bluetooth/bt_modulator.h"
#include "bluetooth/bt_packet.h"
#include "dut/random_source.h"

struct TestCapture {
  std::vector<double> real;
  std::vector<double> imag;
};

// `leadUs` of silence, the packet at unit power, `tailUs` of silence;
// noise of power 10^(-snrDb/10) within noiseBandHz (0: none), seeded.
inline TestCapture MakeCapture(const emu::bt::Waveform& w, double leadUs = 20.0, double tailUs = 20.0,
                               double snrDb = 0.0, double noiseBandHz = 1e6, std::uint64_t seed = 1) {
  const std::vector<std::complex<double>> s = emu::bt::ToTesterRate(w);
  const auto lead = static_cast<std::size_t>(leadUs * 80);
  const std::size_t total = lead + s.size() + static_cast<std::size_t>(tailUs * 80);
  TestCapture c;
  c.real.assign(total, 0.0);
  c.imag.assign(total, 0.0);
  for (std::size_t n = 0; n < s.size(); ++n) {
    c.real[lead + n] = s[n].real();
    c.imag[lead + n] = s[n].imag();
  }
  // A floor 70 dB down keeps the quiet parts from being exactly zero.
  const double floorSigma = std::sqrt(1e-7 / 2.0);
  const double sigma = snrDb != 0.0 ? std::sqrt(std::pow(10.0, -snrDb / 10.0) * 80e6 / noiseBandHz / 2.0) : 0.0;
  emu::RandomSource random(seed);
  for (std::size_t n = 0; n < total; ++n) {
    const std::complex<double> g = random.GaussianPair();
    c.real[n] += (sigma + floorSigma) * g.real();
    c.imag[n] += (sigma + floorSigma) * g.imag();
  }
  return c;
}

inline emu::bt::BluetoothAnalysis Analyse(const TestCapture& c, double dataRate = 0.0, int acpRange = 0) {
  return emu::bt::AnalyseBluetooth(c.real.data(), c.imag.data(), c.real.size(), 80e6, dataRate, acpRange);
}

inline emu::bt::Waveform BrWaveform(const char* type, emu::bt::Pattern pattern, int length,
                                    const emu::bt::ModulatorSettings& m = {}, bool whitening = false) {
  emu::bt::BrPacketSettings s;
  s.type = emu::bt::FindPacketType(type);
  s.pattern = pattern;
  s.payloadLength = length;
  s.whitening = whitening;
  s.clock6 = 23;
  return emu::bt::ModulateBr(emu::bt::BuildBrPacket(s), *s.type, m);
}

inline emu::bt::Waveform LeWaveform(emu::bt::Pattern pattern, int length, const emu::bt::ModulatorSettings& m = {},
                                    bool twoMbps = false) {
  emu::bt::LePacketSettings s;
  s.pattern = pattern;
  s.payloadLength = length;
  s.twoMbps = twoMbps;
  return emu::bt::ModulateLe(emu::bt::BuildLePacket(s), twoMbps, m);
}

#endif
