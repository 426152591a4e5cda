// _ZR6050EXT_AnalyzePowerLts on capture objects: what it files, what it
// refuses, and a silent window read back through the retrieval exports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "spectrum/spectrum_store_fixture.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

using namespace storetest;

namespace {

using PowerLtsFiling = SpectrumStore;

TEST_F(PowerLtsFiling, FilesOneResultSetPerPacketOrRefuses) {
  const struct {
    int numSamples;
    double i;
    bool withImag;
    int code;
    const char* message;
    double dbm;
  } cases[] = {
      {1200, 0.1, true, 0, "", -20.0},
      {1520, 1.0, true, 0, "", 0.0},
      // A real-only signal: Q taken as 0.
      {1520, 0.1, false, 0, "", -20.0},
      {1199, 1.0, true, 9,
       "Error: data length is not enough for getting power on LTS (long training symbols).\n", 0},
  };
  // Expected levels are kept in call order, because the result sets under POWER_LTS_RMS_DBM are
  // compared index by index with them.
  std::vector<double> filed;
  for (const auto& c : cases) {
    zrapiCapture capture;
    const std::vector<double> re(static_cast<std::size_t>(c.numSamples), c.i);
    const std::vector<double> im(static_cast<std::size_t>(c.numSamples), 0.0);
    // Passing nullptr as the imaginary array makes the capture real-only, and its expected level
    // matches the complex case of the same I.
    capture.AssignSamples(re.data(), c.withImag ? im.data() : nullptr, c.numSamples);
    EXPECT_EQ(_ZR6050EXT_AnalyzePowerLts(&capture), c.code) << c.numSamples;
    EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
    if (c.code == 0) filed.push_back(c.dbm);
  }
  // Each successful call must have filed exactly one set holding a single value.
  const Sets sets = RealSets("POWER_LTS_RMS_DBM");
  ASSERT_EQ(sets.size(), filed.size());
  for (std::size_t n = 0; n < filed.size(); ++n) {
    ASSERT_EQ(sets[n].size(), 1u);
    EXPECT_NEAR(sets[n][0], filed[n], 1e-12) << n;
  }
}

// The two refusals return different codes: 1 for a null capture, and 9 for a capture whose count
// has no sample arrays behind it. Neither refusal files a result set.
TEST_F(PowerLtsFiling, NullCaptureIsRefused) {
  EXPECT_EQ(_ZR6050EXT_AnalyzePowerLts(nullptr), 1);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(),
               "Error: the 'data' parameter is NULL when doing power on LTS (long training "
               "symbols)\n");
  zrapiCapture noSamples;
  noSamples.numSamples = 1600;  // a count without arrays behind it
  EXPECT_EQ(_ZR6050EXT_AnalyzePowerLts(&noSamples), 9);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: data is null\n");
  noSamples.numSamples = 0;
  EXPECT_TRUE(RealSets("POWER_LTS_RMS_DBM").empty());
}

// The first capture is zero everywhere except sample 100, which lies before the window, so it
// files -inf dBm. The second adds sample 1000, inside the window, so it files 10·log10(2/512) dBm.
TEST_F(PowerLtsFiling, SilentWindowFilesMinusInfinityThatReadsBackSafely) {
  std::vector<double> samples(1520, 0.0);
  samples[100] = 1.0;  // outside the window
  zrapiCapture capture;
  capture.AssignSamples(samples.data(), samples.data(), 1520);
  ASSERT_EQ(_ZR6050EXT_AnalyzePowerLts(&capture), 0);
  samples[1000] = 1.0;  // inside: 2 mW over 512 samples
  capture.AssignSamples(samples.data(), samples.data(), 1520);
  ASSERT_EQ(_ZR6050EXT_AnalyzePowerLts(&capture), 0);

  const double minusInf = -std::numeric_limits<double>::infinity();
  double average = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  // The average is taken in mW and not in dB, which is why one -inf set gives a finite average
  // instead of -inf. The minimum keeps the -inf unchanged.
  ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements("POWER_LTS_RMS_DBM", &average, &minimum, &maximum), 0);
  // Averaged as power: (0 + 2/512) / 2 mW.
  EXPECT_NEAR(average, 10.0 * std::log10(1.0 / 512.0), 1e-9);
  EXPECT_EQ(minimum, minusInf);
  EXPECT_NEAR(maximum, 10.0 * std::log10(2.0 / 512.0), 1e-9);

  double value = 0.0;
  int size = 0;
  // Reading the first result set as a vector returns the silent capture's -inf as it was filed.
  ASSERT_EQ(ZR6050EXT_GetVectorMeasurement("POWER_LTS_RMS_DBM", &value, 1, &size, 0), 0);
  EXPECT_EQ(value, minusInf);
}

}  // namespace
