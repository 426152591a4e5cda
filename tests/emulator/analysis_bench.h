// Signals and a handle for tests of the virtual tester's analyses: complex
// baseband at 80 MS/s with |s|^2 in mW, built from tones, noise and silence.
#ifndef ZR_TESTS_EMULATOR_ANALYSIS_BENCH_H
#define ZR_TESTS_EMULATOR_ANALYSIS_BENCH_H

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "control/zremu_control.h"
#include "support/emulator_handle_fixture.h"
#include "zrapi.h"

namespace analysis_bench {

inline constexpr double kSampleRate = 80e6;
using Samples = std::vector<std::complex<double>>;

inline double DbmToMw(double dbm) { return std::pow(10.0, dbm / 10.0); }

// Adds a tone of the given power at freqHz (relative to the carrier) to
// samples [start, stop).
inline void AddTone(Samples& s, double freqHz, double dbm, int start = 0, int stop = -1,
                    double phase = 0.3) {
  if (stop < 0) stop = static_cast<int>(s.size());
  const double amplitude = std::sqrt(DbmToMw(dbm));
  for (int n = start; n < stop; ++n) {
    const double angle = 2.0 * std::numbers::pi * freqHz * n / kSampleRate + phase;
    s[static_cast<std::size_t>(n)] += std::polar(amplitude, angle);
  }
}

// Adds complex white Gaussian noise of the given total power.
inline void AddNoise(Samples& s, double dbm, unsigned seed, int start = 0, int stop = -1) {
  if (stop < 0) stop = static_cast<int>(s.size());
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, std::sqrt(DbmToMw(dbm) / 2.0));
  for (int n = start; n < stop; ++n) {
    const double re = gauss(rng);
    const double im = gauss(rng);
    s[static_cast<std::size_t>(n)] += std::complex<double>(re, im);
  }
}

inline void Fill(zrapiCapture& capture, const Samples& s, int captureType = 0) {
  std::vector<double> re(s.size()), im(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    re[i] = s[i].real();
    im[i] = s[i].imag();
  }
  capture.AssignSamples(re.data(), im.data(), static_cast<int>(s.size()));
  capture.sampleRate = kSampleRate;
  capture.SetCaptureType(captureType);
}

// A plain capture of count samples holding one tone.
inline void FillTone(zrapiCapture& capture, int count, double freqHz, double dbm) {
  Samples s(static_cast<std::size_t>(count));
  AddTone(s, freqHz, dbm);
  Fill(capture, s);
}

}  // namespace analysis_bench

// A connected handle of a freshly reset virtual tester; Run selects the
// analysis, analyses the capture and returns the result as class R (null and
// a test failure when Analyze fails or the result is of another class).
class AnalysisBench : public EmulatorHandleFixture {
 protected:
  void TearDown() override {
    // The analysis belongs to the test case, not to the handle.
    hndl->currentAnalysis = nullptr;
    EmulatorHandleFixture::TearDown();
  }

  template <class R>
  R* Run(zrapiAnalysis& analysis, zrapiCapture& capture) {
    hndl->currentAnalysis = &analysis;
    const int rc = hndl->Analyze(&capture);
    EXPECT_EQ(rc, 0) << hndl->errorText;
    auto* result = dynamic_cast<R*>(hndl->currentResult);
    EXPECT_NE(result, nullptr) << "result of another class";
    return result;
  }
};

#endif
