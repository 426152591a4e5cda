// Fixture for the virtual tester's sequence capture without the library:
// a reset tester, a handle given to ZREXT_Init, and the DUT's settings.
#ifndef ZR_TESTS_SUPPORT_SEQUENCE_FIXTURE_H
#define ZR_TESTS_SUPPORT_SEQUENCE_FIXTURE_H

#include <gtest/gtest.h>

#include "control/zremu_dut.h"
#include "zrapi.h"

class SequenceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Puts the DUT on the air with `dut` (ZREMU_DutDefaults to begin with).
  void Transmit();
  // Builds, arms and collects one step; returns the first non-zero code.
  int Capture(int lengthUs, int count, double refLevelDbm = 10.0, int mode = 3, int skip = 0,
              double triggerDb = -25.0, int freqMHz = 2412, int port = 2);
  const zrapiCapture& Record() const { return *hndl->capturedData; }
  // Power of sample n of the record, mW; mean power of a stretch, dBm.
  double Power(long long n) const;
  double MeanPowerDbm(long long from, int count) const;

  zrapiHndl* hndl = nullptr;
  ZREMU_DutTransmitter dut{};
};

#endif
