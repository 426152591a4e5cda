// Capture objects for callers without C++ (see zremu_capture.h).
#include <algorithm>
#include <cmath>
#include <new>

#include "control/emulator_hooks.h"
#include "control/zremu_capture.h"

extern "C" {

zrapiCapture* ZREMU_CaptureCreate(void) { return new (std::nothrow) zrapiCapture(); }

void ZREMU_CaptureDestroy(zrapiCapture* capture, int borrowed) {
  if (capture == nullptr) return;
  if (borrowed != 0) {
    // Arrays that the capture record owns: the capture must not free them.
    capture->realSamples = nullptr;
    capture->imagSamples = nullptr;
    capture->numSamples = 0;
  }
  delete capture;
}

int ZREMU_CaptureAssign(zrapiCapture* capture, const double* real, const double* imag, int count,
                        double sampleRateHz, double carrierHz) {
  if (capture == nullptr || count < 0 || (real == nullptr && count > 0) || !(sampleRateHz > 0.0) ||
      !std::isfinite(sampleRateHz)) {
    return 1;
  }
  return emu::GuardCall(1, [&] {
    capture->AssignSamples(real, imag, count);
    capture->sampleRate = sampleRateHz;
    capture->freqCenterHz = carrierHz;
    return 0;
  });
}

int ZREMU_CaptureInfo(const zrapiCapture* capture, int* count, double* sampleRateHz, double* freqSide1Hz,
                      double* freqCenterHz, double* freqSide2Hz, int* captureType) {
  if (capture == nullptr) return 1;
  if (count != nullptr) *count = capture->numSamples;
  if (sampleRateHz != nullptr) *sampleRateHz = capture->sampleRate;
  if (freqSide1Hz != nullptr) *freqSide1Hz = capture->freqSide1Hz;
  if (freqCenterHz != nullptr) *freqCenterHz = capture->freqCenterHz;
  if (freqSide2Hz != nullptr) *freqSide2Hz = capture->freqSide2Hz;
  if (captureType != nullptr) *captureType = capture->GetCaptureType();
  return 0;
}

int ZREMU_CaptureCopySamples(const zrapiCapture* capture, double* real, double* imag, int capacity) {
  if (capture == nullptr || capacity < 0) return -1;
  const int n = std::min(capacity, capture->realSamples != nullptr ? capture->numSamples : 0);
  for (int i = 0; i < n; ++i) {
    if (real != nullptr) real[i] = capture->realSamples[i];
    if (imag != nullptr) imag[i] = capture->imagSamples != nullptr ? capture->imagSamples[i] : 0.0;
  }
  return n;
}

}  // extern "C"
