/*
 * Tests the measurement store that analysis results are filed into. Each File call appends one
 * result set under a name in one of four maps: real, imaginary, integer or string. The storetest
 * helpers read those sets back. Measurements without usable data file nothing, and names are
 * case-sensitive. RemoveMeasurement empties one name in one map, while ClearMeasurementStores
 * empties either the spectrum names or all four maps, depending on the analysis type.
 * ClearStoresTest files a fixed mix of spectrum and other names before each check, so the clear
 * tests can see which names survive.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/measurement_store.h"
#include "analysis/store_contents.h"
#include "zr6050ext/zr6050ext.h"

using namespace storetest;
using zr6050ext::StoreMap;

TEST(MeasurementStore, FilingAppendsOneResultSetPerCall) {
  // A scalar, a two-element set and a vector each append their own set under one name. The vector
  // is filed with true, so only its first real element, 3.0, is kept.
  zr6050ext::FileScalar("rmsPower", -10.5);
  FileRealSets("rmsPower", {{-12.0, -13.0}});
  zrapiMeasurement bursts;
  bursts.Assign({3.0, 4.0, 5.0}, {-3.0, -4.0, -5.0});
  zr6050ext::FileRealVector("rmsPower", bursts, true);
  // Only the imaginary parts are filed, and they go to the imaginary map, so no real set named
  // hhEst appears.
  zr6050ext::FileImagVector("hhEst", bursts);
  zr6050ext::FileImagVector("hhEst", bursts);
  zr6050ext::FileInt("valid", 1);
  zr6050ext::FileInt("valid", 0);
  zr6050ext::FileString("title", "Spectrum");
  // An empty string still files a set of its own, unlike the null string in the next test.
  zr6050ext::FileString("title", "");

  EXPECT_EQ(RealSets("rmsPower"), (Sets{{-10.5}, {-12.0, -13.0}, {3.0}}));
  EXPECT_EQ(ImagSets("hhEst"), (Sets{{-3.0, -4.0, -5.0}, {-3.0, -4.0, -5.0}}));
  EXPECT_TRUE(RealSets("hhEst").empty());
  EXPECT_EQ(Ints("valid"), (std::vector<int>{1, 0}));
  EXPECT_EQ(Texts("title"), (std::vector<std::string>{"Spectrum", ""}));
}

TEST(MeasurementStore, MeasurementWithoutElementsFilesNothing) {
  double values[] = {1.0, 2.0};
  struct Case {
    const char* what;
    zrapiMeasurement measurement;
  };
  // None of these three measurements has usable data: one has zero length, one has negative length
  // and one has null arrays.
  Case cases[] = {
      {"no elements", zrapiMeasurement(values, values, 0)},
      {"negative length", zrapiMeasurement(values, values, -2)},
      {"null arrays", zrapiMeasurement(nullptr, nullptr, 2)},
  };
  for (const Case& c : cases) {
    // Neither the full vector, its first element nor its imaginary part is filed for any of them.
    zr6050ext::FileRealVector("psdu", c.measurement, false);
    zr6050ext::FileRealVector("psdu", c.measurement, true);
    zr6050ext::FileImagVector("psdu", c.measurement);
    EXPECT_TRUE(RealSets("psdu").empty()) << c.what;
    EXPECT_TRUE(ImagSets("psdu").empty()) << c.what;
  }
  // A measurement with real values but no imaginary array files no imaginary set.
  zrapiMeasurement realOnly(values, nullptr, 2);
  zr6050ext::FileImagVector("psdu", realOnly);
  // A null string files nothing, while an empty string files a set.
  zr6050ext::FileString("msg", nullptr);
  EXPECT_TRUE(ImagSets("psdu").empty());
  EXPECT_TRUE(Texts("msg").empty());
}

TEST(MeasurementStore, NamesAreCaseSensitive) {
  zr6050ext::FileScalar("evmAll", -30.0);
  zr6050ext::FileScalar("EvmAll", -20.0);
  EXPECT_EQ(RealSets("evmAll"), (Sets{{-30.0}}));
  EXPECT_EQ(RealSets("EvmAll"), (Sets{{-20.0}}));
  EXPECT_TRUE(RealSets("evmall").empty());
}

TEST(MeasurementStore, RemoveMeasurementEmptiesOneNameInOneMap) {
  zr6050ext::FileInt("valid", 1);
  zr6050ext::FileScalar("valid", 1.0);
  zr6050ext::FileScalar("evmAll", -30.0);
  // Removal touches only the integer map, so the real set filed under the same name stays.
  zr6050ext::RemoveMeasurement(StoreMap::Int, "valid");
  // Removing a name that was never filed leaves every other name as it was.
  zr6050ext::RemoveMeasurement(StoreMap::String, "never filed");
  EXPECT_TRUE(Ints("valid").empty());
  EXPECT_EQ(RealSets("valid"), (Sets{{1.0}}));
  EXPECT_EQ(RealSets("evmAll"), (Sets{{-30.0}}));

  // Filing again starts a fresh list.
  zr6050ext::FileInt("valid", 7);
  EXPECT_EQ(Ints("valid"), (std::vector<int>{7}));
}

// Files spectrum names together with others (errTxt, dataRate, evmAll, VIOLATION_PERCENT_VSA1,
// hhEst), so a spectrum clear can be seen to keep the others.
class ClearStoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"x_string", "y_string", "title", "error", "errTxt"}) {
      zr6050ext::FileString(name, "text");
    }
    for (const char* name : {"valid", "warning", "dataRate"}) zr6050ext::FileInt(name, 1);
    for (const char* name : {"x", "y", "length", "res_bw", "noise_bw", "video_bw", "Freq_start",
                             "Freq_stop", "Delta_freq", "evmAll", "VIOLATION_PERCENT_VSA1"}) {
      zr6050ext::FileScalar(name, 1.0);
    }
    FileComplexSet("hhEst", {1.0}, {2.0});
  }
};

TEST_F(ClearStoresTest, SpectrumClearRemovesOnlyTheSpectrumNames) {
  zr6050ext::ClearMeasurementStores(ANALYSIS_FFT);

  for (const char* name : {"x_string", "y_string", "title", "error"}) {
    EXPECT_TRUE(Texts(name).empty()) << name;
  }
  for (const char* name : {"valid", "warning"}) EXPECT_TRUE(Ints(name).empty()) << name;
  for (const char* name :
       {"x", "y", "length", "res_bw", "noise_bw", "video_bw", "Freq_start", "Freq_stop", "Delta_freq"}) {
    EXPECT_TRUE(RealSets(name).empty()) << name;
  }
  // Names outside the spectrum list survive in every map, including the imaginary set of hhEst.
  EXPECT_EQ(Texts("errTxt").size(), 1u);
  EXPECT_EQ(Ints("dataRate").size(), 1u);
  EXPECT_EQ(RealSets("evmAll").size(), 1u);
  EXPECT_EQ(RealSets("VIOLATION_PERCENT_VSA1").size(), 1u);
  EXPECT_EQ(ImagSets("hhEst").size(), 1u);
}

TEST_F(ClearStoresTest, AnyOtherTypeEmptiesAllFourMaps) {
  // Covers two analysis types, 0 and an out-of-range 99. SetUp is called again because the fixture
  // runs it only once per test and each clear empties the store.
  for (int type : {int{ANALYSIS_11AG}, int{ANALYSIS_MASK}, 0, 99}) {
    SetUp();
    zr6050ext::ClearMeasurementStores(type);
    using zr6050ext::FiledNameCount;
    using zr6050ext::StoreMap;
    EXPECT_EQ(FiledNameCount(StoreMap::Real), 0u) << type;
    EXPECT_EQ(FiledNameCount(StoreMap::Imag), 0u) << type;
    EXPECT_EQ(FiledNameCount(StoreMap::Int), 0u) << type;
    EXPECT_EQ(FiledNameCount(StoreMap::String), 0u) << type;
  }
}
