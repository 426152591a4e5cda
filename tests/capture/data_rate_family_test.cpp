// The data-rate index by signal family, at every boundary: 0..3 the four
// 802.11b rates (1, 2, 5.5, 11 Mbit/s), 4..11 the eight 802.11a/g rates (6 to
// 54 Mbit/s), 12..43 802.11n MCS 0..31, 44..46 Bluetooth basic rate and
// 47..52 the six enhanced-rate indexes; and the analyser's headroom for each.
#include <gtest/gtest.h>

#include "capture/capture_setup.h"

namespace {

using zr6050ext::RateFamily;

TEST(DataRateFamily, BoundariesAndHeadroom) {
  const struct {
    int rate;
    RateFamily family;
    double peakToAverageDb;  // only for a valid rate
  } cases[] = {
      {-1, RateFamily::kNone, 0.0},           {0, RateFamily::kDsssCck, 2.0},
      {3, RateFamily::kDsssCck, 2.0},         {4, RateFamily::kOfdm11ag, 10.0},
      {11, RateFamily::kOfdm11ag, 10.0},      {12, RateFamily::kOfdm11n, 10.0},
      {43, RateFamily::kOfdm11n, 10.0},       {44, RateFamily::kBluetoothBasic, 0.0},
      {46, RateFamily::kBluetoothBasic, 0.0}, {47, RateFamily::kBluetoothEdr, 3.0},
      {52, RateFamily::kBluetoothEdr, 3.0},   {53, RateFamily::kNone, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(zr6050ext::FamilyOfRate(c.rate), c.family);
    EXPECT_EQ(zr6050ext::IsValidDataRate(c.rate), c.family != RateFamily::kNone);
    if (c.family != RateFamily::kNone) {
      EXPECT_EQ(zr6050ext::PeakToAverageDb(c.rate), c.peakToAverageDb);
    }
  }
}

}  // namespace
