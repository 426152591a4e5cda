// The 255-packet power and mask measurement that the benchmarks time and the
// library-share measurement profiles: a sequence capture of 200 us 802.11a/g
// packets on the virtual tester, the power analysis, the mask verification
// and the getters a test program reads them with.
#ifndef ZR_BENCH_FULL_MEASUREMENT_H
#define ZR_BENCH_FULL_MEASUREMENT_H

#include <cstdio>
#include <cstdlib>

#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "zr6050ext/zr6050ext.h"

namespace zrbench {

constexpr int kDataRate = 4;  // 802.11a/g 6 Mbit/s: the power analysis also measures the training symbols
constexpr double kFreqMHz = 2412.0;
constexpr double kLevelDbm = -10.0;
constexpr int kCaptureUs = 200;
constexpr double kTriggerDb = -25.0;

inline void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "%s failed with %d: %s\n", what, rc, ZR6050EXT_GetLastErr());
    std::abort();
  }
}

// A fresh virtual tester with the library bound to it and the modelled DUT
// sending at kLevelDbm with 45 dB SNR. The caller destroys the handle.
inline zrapiHndl* StartTester() {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  Check(ZR6050EXT_Init(hndl), "ZR6050EXT_Init");
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  dut.levelDbm = kLevelDbm;
  dut.addNoise = 1;
  dut.snrDb = 45.0;
  Check(ZREMU_DutSetTransmitter(&dut), "ZREMU_DutSetTransmitter");
  return hndl;
}

// One measurement of `packets` packets; returns a figure that depends on
// every result read, for the caller to keep from being optimised away.
inline double LibraryMeasurement(int packets) {
  Check(ZR6050EXT_InitiateMultiCapture(kDataRate, kFreqMHz, kLevelDbm, kCaptureUs, 0, packets, 2, kTriggerDb),
        "ZR6050EXT_InitiateMultiCapture");
  Check(ZR6050EXT_FinishMultiCapture(), "ZR6050EXT_FinishMultiCapture");
  Check(ZR6050EXT_AnalyzePower(), "ZR6050EXT_AnalyzePower");
  double sum = 0.0, average = 0, minimum = 0, maximum = 0;
  Check(ZR6050EXT_GetDoubleMeasurements("P_av_each_burst_dBm", &average, &minimum, &maximum), "burst power");
  sum += average;
  Check(ZR6050EXT_GetDoubleMeasurements("POWER_LTS_RMS_DBM", &average, &minimum, &maximum), "LTS power");
  sum += average;
  Check(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), "ZR6050EXT_AnalyzeMaskMeasurement");
  Check(ZR6050EXT_GetDoubleMeasurements("VIOLATION_PERCENT_VSA1", &average, &minimum, &maximum), "violation");
  sum += average;
  Check(ZR6050EXT_GetDoubleMeasurements("OBW_MHZ_VSA1", &average, &minimum, &maximum), "OBW");
  sum += average;
  int points = 0;
  Check(ZR6050EXT_GetNumberOfMeasurementElements("y", 0, &points), "spectrum size");
  static double spectrum[1 << 16];
  int size = 0;
  Check(ZR6050EXT_GetVectorMeasurement("y", spectrum, static_cast<int>(sizeof spectrum / sizeof spectrum[0]),
                                       &size, 0),
        "spectrum");
  return sum + spectrum[0];
}

}  // namespace zrbench

#endif
