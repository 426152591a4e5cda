// The program that scripts/library_share.py runs under callgrind to measure
// the extension library's share of a full measurement. It links the two
// shared libraries as a user's test program does, so that callgrind tells
// the instructions of libzr6050ext from those of the virtual tester, FFTW
// and the C and C++ runtimes by the object they execute in.
//
//   library_share [measurements [packets]]   (defaults 3 and 255)
//
// One measurement first warms up what a repeated measurement keeps (the
// capture record's storage, the FFT plans, the spectrum's tables, the
// measurement store); the profile then covers MeasureRepeatedly alone
// (callgrind --toggle-collect), so start-up and that first measurement stay
// out of the figure.
#include <cstdio>
#include <cstdlib>

#include "support/full_measurement.h"

// Not inlined, and with a plain name, so that callgrind can switch its
// collection on for exactly this call.
extern "C" __attribute__((noinline, visibility("default"))) double zr_share_MeasureRepeatedly(int measurements,
                                                                                             int packets) {
  double sum = 0.0;
  for (int i = 0; i < measurements; ++i) sum += zrbench::LibraryMeasurement(packets);
  return sum;
}

int main(int argc, char** argv) {
  const int measurements = argc > 1 ? std::atoi(argv[1]) : 3;
  const int packets = argc > 2 ? std::atoi(argv[2]) : 255;
  if (measurements < 1 || packets < 1 || packets > 255) {
    std::fprintf(stderr, "usage: library_share [measurements >= 1 [packets 1..255]]\n");
    return 2;
  }
  zrapiHndl* hndl = zrbench::StartTester();
  zrbench::LibraryMeasurement(packets);
  const double sum = zr_share_MeasureRepeatedly(measurements, packets);
  std::printf("%d measurements of %d packets done (checksum %.6g)\n", measurements, packets, sum);
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  return 0;
}
