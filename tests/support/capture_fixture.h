// Fixture for captures on the virtual tester: the library started on a
// connected handle (TesterFixture) and the modelled DUT transmitting a tone
// burst that the analyser sees.
#ifndef ZR_TESTS_SUPPORT_CAPTURE_FIXTURE_H
#define ZR_TESTS_SUPPORT_CAPTURE_FIXTURE_H

#include "control/zremu_dut.h"
#include "support/tester_fixture.h"

class CaptureFixture : public TesterFixture {
 protected:
  void SetUp() override;

  // Puts the DUT on the air with `dut` (defaults: ZREMU_DutDefaults, a 0 dBm
  // tone burst of 100 µs every 120 µs at 2412 MHz on port 2).
  void Transmit();

  ZREMU_DutTransmitter dut{};
};

// Index of the first sample in [from, from + count) whose power reaches
// thresholdMw, or -1.
int FirstAbove(const zrapiCapture& capture, long long from, int count, double thresholdMw);

// Mean power (mW) of samples [from, from + count).
double MeanPowerMw(const zrapiCapture& capture, long long from, int count);

#endif
