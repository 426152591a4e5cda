/*
 * Resets the virtual tester, starts ZREXT on a new handle and loads the DUT defaults, and tears
 * down in the reverse order. Capture runs the build, initiate and finish calls of one step in that
 * order and returns the first non-zero code. The power helpers read the handle's captured record.
 */
#include "support/sequence_fixture.h"

#include <cmath>

#include "ZRapiExt.h"
#include "control/zremu_control.h"

void SequenceFixture::SetUp() {
  ZREMU_Reset();
  hndl = ZREMU_CreateHandle();
  ASSERT_EQ(ZREXT_Init(hndl), 0);
  ZREMU_DutDefaults(&dut);
}

void SequenceFixture::TearDown() {
  ZREXT_Terminate();
  ZREMU_DestroyHandle(hndl);
}

void SequenceFixture::Transmit() { ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError(); }

int SequenceFixture::Capture(int lengthUs, int count, double refLevelDbm, int mode, int skip,
                             double triggerDb, int freqMHz, int port) {
  if (int rc = ZREXT_MpsTxSequenceBuild(&refLevelDbm, &lengthUs, &mode, &skip, &count, 1, port,
                                        triggerDb, freqMHz)) {
    return rc;
  }
  if (int rc = ZREXT_MpsInitiateCapture()) return rc;
  return ZREXT_MpsFinishCapture();
}

double SequenceFixture::Power(long long n) const {
  const double re = Record().realSamples[n];
  const double im = Record().imagSamples != nullptr ? Record().imagSamples[n] : 0.0;
  return re * re + im * im;
}

double SequenceFixture::MeanPowerDbm(long long from, int count) const {
  double sum = 0.0;
  for (int n = 0; n < count; ++n) sum += Power(from + n);
  // count must be positive: with zero the mean is 0/0 and the result is NaN.
  return 10.0 * std::log10(sum / count);
}
