// Echoes inside the guard interval: the guard (0.8 us, 17.3.2.4) exists to
// absorb them, so with the FFT windows placed from the channel impulse
// response a packet through a two-path channel measures as cleanly as a
// packet through none.
#include <gtest/gtest.h>

#include <cstdio>

#include "ofdm/ofdm_test_signals.h"

namespace {

namespace rx = emu::dsp::ofdm;
using namespace ofdm_test;

// The packet plus an echo `delay` samples (20 MS/s) later with gain `echo`.
Samples WithEcho(const Samples& packet, std::size_t delay, Complex echo) {
  Samples s(packet.size() + delay);
  for (std::size_t n = 0; n < packet.size(); ++n) {
    s[n] += packet[n];
    s[n + delay] += echo * packet[n];
  }
  return s;
}

// A -10 dB echo from 300 to 700 ns, no noise, at 54 and 6 Mbit/s through the
// tester's 80 MS/s: EVM better than -35 dB and the PSDU decoded.
TEST(EchoInsideGuard, EvmAsWithoutTheEcho) {
  const Complex echo = std::polar(std::pow(10.0, -10.0 / 20.0), 0.7);
  for (int rate : {54, 6}) {
    const phy::TxPacket packet = MakePacket(rate, 300, 21);
    for (std::size_t delayNs : {300, 400, 500, 600, 700}) {
      const std::size_t delay = delayNs / 50;
      const Samples capture = Impair(WithEcho(packet.samples, delay, echo), {}, 0, kTesterRate);
      const rx::PacketAnalysis r = rx::AnalyzePacket(capture, kTesterRate, {});
      std::printf("%d Mbit/s, -10 dB echo at %zu ns: EVM %.1f dB, FCS %s\n", rate, delayNs, Db(r.evmAll),
                  r.fcsOk ? "ok" : "failed");
      EXPECT_LT(Db(r.evmAll), -35.0) << rate << " Mbit/s, echo at " << delayNs << " ns";
      EXPECT_TRUE(r.fcsOk) << rate << " Mbit/s, echo at " << delayNs << " ns";
    }
  }
}

}  // namespace
