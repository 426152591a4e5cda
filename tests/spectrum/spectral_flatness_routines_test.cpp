// The exported flatness routines on channel estimates filed in the store:
// choice of result sets, the interleaved 802.11n streams, the bandwidth
// check, and the flatness text of every refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectrum/spectral_flatness.h"
#include "spectrum/spectrum_store_fixture.h"
#include "zr6050ext/zr6050ext.h"

using namespace storetest;

namespace {

// Converts a level in dB to a linear power ratio, e.g. 2.5 dB gives 10^0.25, about 1.778.
double FromDb(double db) { return std::pow(10.0, db / 10.0); }

// Bin powers (FFT order) filed as one complex result set. Odd elements sit
// on the imaginary axis, so both parts carry power and a flat estimate stays
// exactly flat.
void FileEstimate(const char* name, const std::vector<double>& binPower) {
  std::vector<double> re;
  std::vector<double> im;
  for (std::size_t k = 0; k < binPower.size(); ++k) {
    // The square root makes re² + im² equal the requested bin power whichever part carries it; the
    // minus sign on the imaginary part does not change the power.
    const double amplitude = std::sqrt(binPower[k]);
    re.push_back(k % 2 == 0 ? amplitude : 0.0);
    im.push_back(k % 2 == 0 ? 0.0 : -amplitude);
  }
  // Each call adds one more result set under the name; JudgesTheChosenResultSets files three sets
  // under "hhEst" and then picks them by index 0 to 2.
  FileComplexSet(name, re, im);
}

std::vector<double> Flat(int bins) {
  return std::vector<double>(static_cast<std::size_t>(bins), 1.0);
}

std::vector<double> WithOutlier(int bins, int subcarrier, double db) {
  std::vector<double> p = Flat(bins);
  // A negative subcarrier counts back from the end in FFT order, e.g. -27 in 64 bins lands in bin
  // 37.
  p[static_cast<std::size_t>(subcarrier >= 0 ? subcarrier : bins + subcarrier)] = FromDb(db);
  return p;
}

// Outputs preset to values no evaluation writes, so that untouched ones show.
struct Outputs {
  // Every output starts at 5, a value the routines never produce, so a field the call leaves
  // untouched still reads 5.
  int carrierNo[4] = {5, 5, 5, 5};
  double margin[4] = {5, 5, 5, 5};
  double value[4] = {5, 5, 5, 5};
  double averageCenterPower = 5.0;
  double averagePower = 5.0;
  double loLeakageDbr = 5.0;
  ZR6050EXT_FLAG pass = 5;

  // Checks the values a refusal writes: -99999 carrier numbers, -99999.99 margins, values and
  // leakage, and a pass flag of 0. The two average powers are not part of this check; tests
  // compare them against 5 separately.
  bool HoldDefaults() const {
    for (int i = 0; i < 4; ++i) {
      if (carrierNo[i] != -99999 || margin[i] != -99999.99 || value[i] != -99999.99) return false;
    }
    return loLeakageDbr == -99999.99 && pass == 0;
  }
};

// Only the carrierNo size can be varied; margin and value are always passed as 4, so a short array
// is simulated through carrierNo alone.
int Run11ag(Outputs& o, int indexResult, int arraySize = 4) {
  return LoResultSpectralFlatness11AG(o.carrierNo, arraySize, o.margin, 4, o.value, 4,
                                      &o.averageCenterPower, &o.averagePower, &o.loLeakageDbr,
                                      &o.pass, indexResult);
}

// indexResult defaults to -1; in the 11ag test, -1 and -5 give the same result, the average over
// all filed sets.
int Run11n(Outputs& o, int wifiMode, int streamIndex, int indexResult = -1) {
  return LoResultSpectralFlatness11N(wifiMode, o.carrierNo, 4, o.margin, 4, o.value, 4,
                                     &o.averageCenterPower, &o.averagePower, &o.loLeakageDbr,
                                     &o.pass, streamIndex, indexResult);
}

std::string FlatnessText() { return zr6050ext::FlatnessText(); }

using Flatness11ag = SpectrumStore;

TEST_F(Flatness11ag, JudgesTheChosenResultSets) {
  FileEstimate("hhEst", Flat(64));
  FileEstimate("hhEst", Flat(64));
  FileEstimate("hhEst", WithOutlier(64, 20, 2.5));
  // All three sets: subcarrier +20 averages to (1 + 1 + 10^0.25) / 3.
  const double averaged = 10.0 * std::log10((2.0 + FromDb(2.5)) / 3.0);
  const struct {
    int indexResult;
    int pass;
    int worstUpperOuter;
    double valueUpperOuter;
  } cases[] = {{0, 1, 17, 0.0}, {2, 0, 20, 2.5}, {-1, 1, 20, averaged}, {-5, 1, 20, averaged}};
  for (const auto& c : cases) {
    Outputs o;
    ASSERT_EQ(Run11ag(o, c.indexResult), 0) << ZR6050EXT_GetLastErr();
    EXPECT_EQ(o.pass, c.pass) << c.indexResult;
    EXPECT_EQ(o.carrierNo[3], c.worstUpperOuter) << c.indexResult;
    EXPECT_NEAR(o.value[3], c.valueUpperOuter, 1e-9) << c.indexResult;
    EXPECT_NEAR(o.averageCenterPower, 0.0, 1e-12) << c.indexResult;
    // The DC bin holds power 1, i.e. 1/52 of the judged power, and the leakage is referred to the
    // average power, so the expected value moves with averagePower in each case.
    EXPECT_NEAR(o.loLeakageDbr, -10.0 * std::log10(52.0) - o.averagePower, 1e-9) << c.indexResult;
  }
}

// An estimate filed with no imaginary part is real: every bin's power is its
// real part squared, DC included. A flat estimate puts the DC bin at
// 1/52 of the judged power: -10 log10(52) = -17.2 dB.
TEST_F(Flatness11ag, RealEstimateHasZeroImaginaryParts) {
  FileRealSets("hhEst", {Flat(64)});
  Outputs o;
  ASSERT_EQ(Run11ag(o, 0), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(o.pass, 1);
  EXPECT_NEAR(o.averagePower, 0.0, 1e-12);
  EXPECT_NEAR(o.loLeakageDbr, -10.0 * std::log10(52.0), 1e-9);
}

TEST_F(Flatness11ag, RefusalsWriteTheFlatnessTextAndKeepTheDefaults) {
  const struct {
    const char* name;
    void (*store)();
    int indexResult;
    int code;
    const char* text;
  } cases[] = {
      {"no estimate", [] {}, -1, 11,
       "Error: There is no result for the selected parameter 'hhEst'\n"},
      {"index beyond the sets", [] { FileEstimate("hhEst", Flat(64)); }, 1, 12,
       "Error: The request index to the result (1) is greater than the number of result set (1) "
       "for 'hhEst'\n"},
      {"estimate of 52 bins", [] { FileEstimate("hhEst", Flat(52)); }, -1, 99,
       "Error: The size of the result is 52 for 'hhEst' that is not equal to 64\n"},
      // The real part is what the flatness is judged on; an imaginary part
      // alone is no estimate.
      {"an imaginary part without its real part",
       [] {
         // Only the imaginary part is filed under "hhEst", which makes the lookup fail with code
         // 11 just as if there were no estimate.
         zrapiMeasurement m;
         m.Assign(Flat(64), Flat(64));
         zr6050ext::FileImagVector("hhEst", m);
       },
       -1, 11,
       "Error: There is no result for the selected parameter 'hhEst'\n"},
  };
  for (const auto& c : cases) {
    // Empties the store before each case so that sets filed by an earlier case cannot satisfy the
    // next one.
    zr6050ext::ClearMeasurementStores(0);
    c.store();
    Outputs o;
    EXPECT_EQ(Run11ag(o, c.indexResult), c.code) << c.name;
    EXPECT_EQ(FlatnessText(), c.text) << c.name;
    EXPECT_STREQ(ZR6050EXT_GetLastErr(), c.text) << c.name;
    EXPECT_TRUE(o.HoldDefaults()) << c.name;
    EXPECT_EQ(o.averagePower, 5.0) << c.name;
  }
}

TEST_F(Flatness11ag, ShortOutputArraysWriteOnlyThePassFlag) {
  FileEstimate("hhEst", Flat(64));
  Outputs o;
  // With carrierNo sized 3 the call returns 99, writes pass = 0 and leaves every other output at
  // its preset 5.
  EXPECT_EQ(Run11ag(o, -1, 3), 99);
  EXPECT_EQ(FlatnessText(),
            "Error: The size for 'carrierNo', 'margin' and 'value' should equal to the number of "
            "spectral region that should be 4 \n");
  EXPECT_EQ(o.pass, 0);
  EXPECT_EQ(o.carrierNo[0], 5);
  EXPECT_EQ(o.loLeakageDbr, 5.0);
  // A later success leaves the last failure's text in place.
  const std::string failure = FlatnessText();
  ASSERT_EQ(Run11ag(o, -1), 0);
  EXPECT_EQ(FlatnessText(), failure);
}

TEST_F(Flatness11ag, NullOutputIsRefused) {
  FileEstimate("hhEst", Flat(64));
  Outputs o;
  // A null averageCenterPower is refused with code 12, which names that parameter.
  EXPECT_EQ(LoResultSpectralFlatness11AG(o.carrierNo, 4, o.margin, 4, o.value, 4, nullptr,
                                         &o.averagePower, &o.loLeakageDbr, &o.pass, -1),
            12);
  EXPECT_EQ(FlatnessText(), "Error: Incorrect parameter 'averageCenterPower'\n");
  // The verdict flag may be left out.
  EXPECT_EQ(
      LoResultSpectralFlatness11AG(o.carrierNo, 4, o.margin, 4, o.value, 4, &o.averageCenterPower,
                                   &o.averagePower, &o.loLeakageDbr, nullptr, -1),
      0);
  // In a flat estimate the upper inner section reports its first scanned subcarrier, 1.
  EXPECT_EQ(o.carrierNo[2], 1);
}

// An 802.11n result set: streams interleaved element by element.
void File11nSet(int bandwidthMhz, const std::vector<std::vector<double>>& streams) {
  // Bandwidth and stream count are filed as one-element real sets next to the estimate, as the 11n
  // routine reads them from the store.
  FileRealSets("rateInfo_bandwidthMhz", {{static_cast<double>(bandwidthMhz)}});
  // The added 0.7 means the stored count is a non-integer. With 2 streams filed as 2.7, stream
  // index 2 still yields no result, so the count must be taken as 2, not rounded up to 3.
  FileRealSets("rateInfo_spatialStreams", {{static_cast<double>(streams.size()) + 0.7}});
  std::vector<double> interleaved;
  // Element k of stream s lands at k·streams + s; every stream must be as long as the first.
  for (std::size_t k = 0; k < streams[0].size(); ++k) {
    for (const auto& s : streams) interleaved.push_back(s[k]);
  }
  FileEstimate("channelEst", interleaved);
}

using Flatness11n = SpectrumStore;

TEST_F(Flatness11n, JudgesTheRequestedStreamOfTheInterleavedEstimate) {
  File11nSet(20, {Flat(64), WithOutlier(64, -27, -3.5), WithOutlier(64, 20, 2.5)});
  const struct {
    int streamIndex;
    int pass;
    int section;
    int carrier;
    double value;
  } cases[] = {{0, 1, 3, 17, 0.0}, {1, 1, 0, -27, -3.5}, {2, 0, 3, 20, 2.5}};
  for (const auto& c : cases) {
    Outputs o;
    ASSERT_EQ(Run11n(o, 1, c.streamIndex), 0) << ZR6050EXT_GetLastErr();
    EXPECT_EQ(o.pass, c.pass) << c.streamIndex;
    EXPECT_EQ(o.carrierNo[c.section], c.carrier) << c.streamIndex;
    EXPECT_NEAR(o.value[c.section], c.value, 1e-9) << c.streamIndex;
    // The 20 MHz 802.11n layout judges 56 subcarriers, hence the 56 in the leakage reference.
    EXPECT_NEAR(o.loLeakageDbr, -10.0 * std::log10(56.0) - o.averagePower, 1e-9) << c.streamIndex;
  }
}

TEST_F(Flatness11n, AStreamThePacketsDoNotHaveLeavesTheDefaults) {
  File11nSet(20, {Flat(64), Flat(64)});
  Outputs o;
  // Stream index 2 is beyond the two filed streams. The call still returns 0 but writes no output
  // at all.
  EXPECT_EQ(Run11n(o, 0, 2), 0);
  EXPECT_TRUE(o.HoldDefaults());
  EXPECT_EQ(o.averageCenterPower, 5.0);
  EXPECT_EQ(o.averagePower, 5.0);
}

TEST_F(Flatness11n, FortyMegahertzUsesThe128BinLayout) {
  File11nSet(40, {WithOutlier(128, -50, -3.0)});
  // Modes 0 and 2 are both accepted on a 40 MHz packet; the -3 dB dip at -50 stays within the
  // outer limit. The inner sections start at ±2, the upper outer at 43, and the leakage reference
  // is 116 subcarriers.
  for (int wifiMode : {0, 2}) {
    Outputs o;
    ASSERT_EQ(Run11n(o, wifiMode, 0), 0) << ZR6050EXT_GetLastErr();
    EXPECT_EQ(o.pass, 1);
    EXPECT_EQ(o.carrierNo[0], -50);
    EXPECT_EQ(o.carrierNo[1], -2);
    EXPECT_EQ(o.carrierNo[2], 2);
    EXPECT_EQ(o.carrierNo[3], 43);
    EXPECT_NEAR(o.loLeakageDbr, -10.0 * std::log10(116.0) - o.averagePower, 1e-9);
  }
}

TEST_F(Flatness11n, Refusals) {
  File11nSet(20, {Flat(64)});
  const struct {
    int wifiMode;
    int streamIndex;
    int indexResult;
    int code;
    const char* text;
  } cases[] = {
      {2, 0, -1, 99, "Error: Wifi mode selected is not matched with the result bandwidth (20)\n"},
      {0, 0, 4, 12,
       "Error: The request index to the result (4) is greater than the number of result set (1) "
       "for 'channelEst'\n"},
      {3, 0, -1, 12, "Error: Incorrect parameter 'wifiMode'\n"},
      {0, -1, -1, 12, "Error: Incorrect parameter 'streamIndex'\n"},
  };
  for (const auto& c : cases) {
    Outputs o;
    EXPECT_EQ(Run11n(o, c.wifiMode, c.streamIndex, c.indexResult), c.code) << c.text;
    EXPECT_EQ(FlatnessText(), c.text);
    EXPECT_TRUE(o.HoldDefaults()) << c.text;
  }
  // A 40 MHz request on a 20 MHz packet names the packet's bandwidth.
  zr6050ext::ClearMeasurementStores(0);
  File11nSet(40, {Flat(128)});
  Outputs o;
  // Mode 1 on a 40 MHz packet is refused with 99, and the message names the packet's bandwidth.
  EXPECT_EQ(Run11n(o, 1, 0), 99);
  EXPECT_EQ(FlatnessText(),
            "Error: Wifi mode selected is not matched with the result bandwidth (40)\n");
}

TEST_F(Flatness11n, MissingRateInformationIsTheQueryFailure) {
  FileEstimate("channelEst", Flat(64));
  Outputs o;
  // The estimate alone is not enough: without the rate information the call fails with 11 and
  // names the spatial-stream entry.
  EXPECT_EQ(Run11n(o, 0, 0), 11);
  EXPECT_EQ(FlatnessText(),
            "Error: No result for the selected parameter 'rateInfo_spatialStreams'\n");
  EXPECT_TRUE(o.HoldDefaults());
}

}  // namespace
