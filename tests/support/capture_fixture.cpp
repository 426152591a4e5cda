/*
 * Sets up the capture fixture on top of TesterFixture and adds two helpers that read a capture as
 * power. Each sample's real and imaginary parts are squared and summed, and a missing imaginary
 * array is read as zero.
 */
#include "support/capture_fixture.h"

void CaptureFixture::SetUp() {
  TesterFixture::SetUp();
  ZREMU_DutDefaults(&dut);
}

void CaptureFixture::Transmit() { ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError(); }

int FirstAbove(const zrapiCapture& capture, long long from, int count, double thresholdMw) {
  for (int n = 0; n < count; ++n) {
    const double re = capture.realSamples[from + n];
    const double im = capture.imagSamples != nullptr ? capture.imagSamples[from + n] : 0.0;
    if (re * re + im * im >= thresholdMw) return n;
  }
  return -1;
}

double MeanPowerMw(const zrapiCapture& capture, long long from, int count) {
  double sum = 0.0;
  for (int n = 0; n < count; ++n) {
    const double re = capture.realSamples[from + n];
    const double im = capture.imagSamples != nullptr ? capture.imagSamples[from + n] : 0.0;
    sum += re * re + im * im;
  }
  // A count of zero gives 0 instead of dividing by zero.
  return count > 0 ? sum / count : 0.0;
}
