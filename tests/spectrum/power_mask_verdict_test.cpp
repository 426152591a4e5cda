// The mask verification exports: what they file, what they hand back, how
// they read a spectrum by name, and how they refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectrum/spectrum_store_fixture.h"
#include "zr6050ext/zr6050ext.h"

using namespace storetest;

namespace {

// -40..+40 MHz every 0.5 MHz at -100 dBm, peak 0 dBm at the carrier.
struct Spectrum {
  std::vector<double> freqHz;
  std::vector<double> powerDbm;

  // The 0.5 MHz step is exact in binary, so f lands exactly on 0.0 and gets the 0 dBm peak. The
  // 1e-9 slack keeps lastMHz itself in the axis. The default span gives 161 points.
  explicit Spectrum(double firstMHz = -40.0, double lastMHz = 40.0) {
    for (double f = firstMHz; f <= lastMHz + 1e-9; f += 0.5) {
      freqHz.push_back(f * 1e6);
      powerDbm.push_back(f == 0.0 ? 0.0 : -100.0);
    }
  }
  // Maps a frequency to its index by rounding against the first point. For example, -10 MHz on the
  // default axis gives (−10e6 + 40e6) / 0.5e6 = 60.
  void Set(double mhz, double dbm) {
    powerDbm[static_cast<std::size_t>(std::lround((mhz * 1e6 - freqHz[0]) / 0.5e6))] = dbm;
  }
  int Count() const { return static_cast<int>(freqHz.size()); }
};

// Every output starts at 7 so a test can tell which outputs a call actually wrote.
struct Outputs {
  double violationPercent = 7.0;
  double obwMHz = 7.0;
  ZR6050EXT_FLAG maskPass = 7;
  double obwStartMHz = 7.0;
  double obwStopMHz = 7.0;
};

// Wraps the by-data export with fixed values for the other arguments, and writes all five outputs
// into o.
int VerifyByData(const Spectrum& s, int maskType, Outputs& o, double obwFraction = 0.99) {
  return ZR6050EXT_VerifyPowerMaskByData(s.freqHz.data(), s.powerDbm.data(), s.Count(), maskType,
                                         2412e6, obwFraction, &o.violationPercent, &o.obwMHz,
                                         &o.maskPass, &o.obwStartMHz, &o.obwStopMHz);
}

// First value of the last result set.
double Last(const char* name) {
  // Returns NAN after recording a failure when nothing was filed under the name.
  const Sets sets = RealSets(name);
  EXPECT_FALSE(sets.empty()) << name;
  return sets.empty() ? NAN : sets.back()[0];
}

// Expects exactly one result set and returns its first value, or NAN if there is none.
double Only(const char* name) {
  const Sets sets = RealSets(name);
  EXPECT_EQ(sets.size(), 1u) << name;
  return sets.empty() || sets[0].empty() ? NAN : sets[0][0];
}

using PowerMaskVerify = SpectrumStore;

TEST_F(PowerMaskVerify, FilesEverySegmentOfBothSidesAndThePassFlag) {
  Spectrum s;
  s.Set(-10.0, -5.0);  // lower A: 5 dB above the -10 dBr slope
  s.Set(25.0, -36.5);  // upper C: 2.5 dB below the mask (-34 dBr at 25 MHz)
  Outputs o;
  ASSERT_EQ(VerifyByData(s, MASK_11AG, o), 0) << ZR6050EXT_GetLastErr();

  EXPECT_DOUBLE_EQ(Only("FREQ_MHZ_LO_A_VSA1"), -10.0);
  EXPECT_NEAR(Only("MARGIN_DB_LO_A_VSA1"), 5.0, 1e-9);
  EXPECT_NEAR(Only("MASK_MARGIN_DB_LO_A_VSA1"), -5.0, 1e-9);
  EXPECT_DOUBLE_EQ(Only("FREQ_MHZ_UP_C_VSA1"), 25.0);
  EXPECT_NEAR(Only("MARGIN_DB_UP_C_VSA1"), -2.5, 1e-9);
  EXPECT_NEAR(Only("MASK_MARGIN_DB_UP_C_VSA1"), 2.5, 1e-9);
  // The default ±40 MHz span reaches all four segments on both sides, so all 24 names must hold
  // one set each.
  for (const char* side : {"LO", "UP"}) {
    for (const char* seg : {"A", "B", "C", "D"}) {
      for (const char* kind : {"FREQ_MHZ", "MARGIN_DB", "MASK_MARGIN_DB"}) {
        const std::string name = std::string(kind) + "_" + side + "_" + seg + "_VSA1";
        EXPECT_EQ(RealSets(name.c_str()).size(), 1u) << name;
      }
    }
  }
  // The single violating point out of 161 makes MASK_PASS 0 and the violation percent 100/161.
  EXPECT_EQ(Ints("MASK_PASS"), std::vector<int>{0});
  EXPECT_DOUBLE_EQ(o.violationPercent, 100.0 / s.Count());
  EXPECT_EQ(o.maskPass, 0);

  // A second verification adds one more result set to every name.
  ASSERT_EQ(VerifyByData(Spectrum(), MASK_11AG, o), 0);
  // The clean spectrum appends a set to each name instead of replacing the first one, so MASK_PASS
  // reads {0, 1}.
  EXPECT_EQ(RealSets("FREQ_MHZ_LO_A_VSA1").size(), 2u);
  EXPECT_EQ(Ints("MASK_PASS"), (std::vector<int>{0, 1}));
  EXPECT_EQ(o.maskPass, 1);
  EXPECT_EQ(o.violationPercent, 0.0);
}

// Names are filed by position in a side's list, not by the mask segment a point falls in. A side
// that starts in segment B therefore files its first entry under A.
TEST_F(PowerMaskVerify, FilesOnlyTheSegmentsEachSideReached) {
  const struct {
    const char* name;
    Spectrum spectrum;
    int maskType;
    std::vector<std::string> filed;  // FREQ_MHZ_ names
  } cases[] = {
      {"11b: two segments per side", Spectrum(), MASK_11B, {"LO_A", "LO_B", "UP_A", "UP_B"}},
      {"only the upper side reaches D",
       Spectrum(-25.0, 35.0),
       MASK_11AG,
       {"LO_A", "LO_B", "LO_C", "UP_A", "UP_B", "UP_C", "UP_D"}},
      {"everything in the channel", Spectrum(-8.5, 8.5), MASK_11AG, {}},
      // The upper side begins past the middle point (17.5 MHz), in segment
      // B: its B, C and D take the first three names.
      {"names follow the list position",
       Spectrum(-5.0, 40.0),
       MASK_11AG,
       {"LO_A", "LO_B", "UP_A", "UP_B", "UP_C"}},
  };
  for (const auto& c : cases) {
    // Clearing the stores before each case ensures the filed names belong to that case only.
    zr6050ext::ClearMeasurementStores(0);
    Outputs o;
    ASSERT_EQ(VerifyByData(c.spectrum, c.maskType, o), 0) << c.name;
    std::vector<std::string> filed;
    // The positions are scanned in a fixed order so the collected list can be compared directly
    // with the expected one.
    for (const char* pos : {"LO_A", "LO_B", "LO_C", "LO_D", "UP_A", "UP_B", "UP_C", "UP_D"}) {
      if (!RealSets(("FREQ_MHZ_" + std::string(pos) + "_VSA1").c_str()).empty())
        filed.push_back(pos);
    }
    EXPECT_EQ(filed, c.filed) << c.name;
    // Only the carrier stands above the -100 dBm floor in these spectra, so every case passes.
    EXPECT_EQ(Ints("MASK_PASS"), std::vector<int>{1}) << c.name;
    EXPECT_EQ(o.maskPass, 1) << c.name;
  }
}

// The powers total 224 mW, and 1 % outside means 1.12 mW per side. Walking in from each end, the
// outer 1 mW stays within the share, but adding the next 1 mW gives 2 mW, which exceeds it. The
// edges are therefore indexes 1 and 6, at ±2.5 MHz, and the width is 5 MHz.
TEST_F(PowerMaskVerify, HandsBackTheOccupiedBandwidth) {
  // 1, 1, 10, 100, 100, 10, 1, 1 mW at -3.5..3.5 MHz: 99 % of the power
  // lies between -2.5 and 2.5 MHz.
  const std::vector<double> freqHz{-3.5e6, -2.5e6, -1.5e6, -0.5e6, 0.5e6, 1.5e6, 2.5e6, 3.5e6};
  const std::vector<double> powerDbm{0, 0, 10, 20, 20, 10, 0, 0};
  Outputs o;
  ASSERT_EQ(ZR6050EXT_VerifyPowerMaskByData(freqHz.data(), powerDbm.data(), 8, MASK_11N_20M, 0.0,
                                            0.99, &o.violationPercent, &o.obwMHz, &o.maskPass,
                                            &o.obwStartMHz, &o.obwStopMHz),
            0);
  EXPECT_DOUBLE_EQ(o.obwStartMHz, -2.5);
  EXPECT_DOUBLE_EQ(o.obwStopMHz, 2.5);
  EXPECT_DOUBLE_EQ(o.obwMHz, 5.0);
  EXPECT_EQ(o.maskPass, 1);
}

TEST_F(PowerMaskVerify, RefusesBadArgumentsWithoutFiling) {
  const Spectrum s;
  // Points that are not numbers: the first one is named, and numbers are
  // refused before the mask type is looked at.
  Spectrum badPower;
  // Point 3 sits at -40 + 3·0.5 = -38.5 MHz, shown as -3.85e+07 Hz. It is named as the first bad
  // point even though point 5 is also bad. The call returns 12 despite mask type 6, which shows
  // that point values are checked before the mask type.
  badPower.powerDbm[3] = HUGE_VAL;
  badPower.freqHz[5] = HUGE_VAL;
  Spectrum badFreq;
  // Only the frequency is bad here, and the message still shows the point's -100 dBm power.
  badFreq.freqHz[5] = -HUGE_VAL;
  Outputs o;
  const struct {
    const char* name;
    const double* freq;
    const double* power;
    int count;
    int maskType;
    bool nullOutput;
    int code;
    const char* message;
  } cases[] = {
      {"null freqHz", nullptr, s.powerDbm.data(), s.Count(), MASK_11AG, false, 12,
       "Error: Incorrect parameter 'freqHz'\n"},
      {"null powerDbm", s.freqHz.data(), nullptr, s.Count(), MASK_11AG, false, 12,
       "Error: Incorrect parameter 'powerDbm'\n"},
      {"null output", s.freqHz.data(), s.powerDbm.data(), s.Count(), MASK_11AG, true, 12,
       "Error: Incorrect parameter 'obwStopMHz'\n"},
      {"one point", s.freqHz.data(), s.powerDbm.data(), 1, MASK_11AG, false, 12,
       "Error: Incorrect parameter. count = 1, the mask verification needs at least 2 spectrum "
       "points\n"},
      {"mask type 6", s.freqHz.data(), s.powerDbm.data(), s.Count(), 6, false, 1,
       "Error: Invalid mask type\n"},
      {"mask type -1", s.freqHz.data(), s.powerDbm.data(), s.Count(), -1, false, 1,
       "Error: Invalid mask type\n"},
      {"power +inf, a later frequency +inf, mask type 6", badPower.freqHz.data(), badPower.powerDbm.data(),
       badPower.Count(), 6, false, 12,
       "Error: Incorrect parameter. Spectrum point 3 (-3.85e+07 Hz, inf dBm) is not a number\n"},
      {"frequency -inf", badFreq.freqHz.data(), badFreq.powerDbm.data(), badFreq.Count(), MASK_11AG, false, 12,
       "Error: Incorrect parameter. Spectrum point 5 (-inf Hz, -100 dBm) is not a number\n"},
  };
  for (const auto& c : cases) {
    // Outputs are reset to the sentinel before each case so each case's checks see only what that
    // call wrote.
    o = Outputs{};
    EXPECT_EQ(ZR6050EXT_VerifyPowerMaskByData(
                  c.freq, c.power, c.count, c.maskType, 0.0, 0.99, &o.violationPercent, &o.obwMHz,
                  &o.maskPass, &o.obwStartMHz, c.nullOutput ? nullptr : &o.obwStopMHz),
              c.code)
        << c.name;
    EXPECT_STREQ(ZR6050EXT_GetLastErr(), c.message) << c.name;
    // No refusal files a MASK_PASS set.
    EXPECT_TRUE(Ints("MASK_PASS").empty()) << c.name;
    if (c.code == 1) {
      // Zeroed before the mask is built; obwMHz is written only on success.
      EXPECT_EQ(o.violationPercent, 0.0);
      EXPECT_EQ(o.obwStartMHz, 0.0);
      EXPECT_EQ(o.obwStopMHz, 0.0);
      EXPECT_EQ(o.maskPass, 0);
      EXPECT_EQ(o.obwMHz, 7.0);
    }
  }
}

// A spectrum filed as the mask analysis files it: the axis as "x", packet
// spectra as result sets of "y".
class PowerMaskByName : public SpectrumStore {
 protected:
  // "x" holds the same axis in two sets. "y" set 0 violates at 35 MHz, where segment D allows -40
  // dBr, so -37 dBm gives +3 dB. "y" set 1 is clean.
  void SetUp() override {
    SpectrumStore::SetUp();
    FileRealSets("x", {axis.freqHz, axis.freqHz});
    Spectrum violating;
    violating.Set(35.0, -37.0);  // 3 dB above the -40 dBr of segment D
    FileRealSets("y", {violating.powerDbm, axis.powerDbm});
  }
  // Reads the spectrum by measurement names and result index; a resultIndex of -1 selects the
  // average of all sets.
  int Verify(const char* freq, const char* power, int resultIndex) {
    return ZR6050EXT_VerifyPowerMask(freq, power, MASK_11AG, 0.0, 0.99, resultIndex,
                                     &o.violationPercent, &o.obwMHz, &o.maskPass, &o.obwStartMHz,
                                     &o.obwStopMHz);
  }
  Spectrum axis;
  Outputs o;
};

// Index 1 gives -100 + 40 = -60 dB at 35 MHz. Index -1 averages both sets in mW before converting
// back to dBm, which is about 3 dB below the violating set. That average still sits below the
// mask, so the verdict passes.
TEST_F(PowerMaskByName, ChoosesOneResultSetOrTheLinearAverage) {
  // Averaged in mW: (10^-3.7 + 10^-10) / 2 at 35 MHz, the peak stays 0 dBm.
  const double averagedMargin = 10.0 * std::log10((std::pow(10.0, -3.7) + 1e-10) / 2.0) + 40.0;
  const struct {
    int resultIndex;
    int pass;
    double upperDMargin;
  } cases[] = {{0, 0, 3.0}, {1, 1, -60.0}, {-1, 1, averagedMargin}};
  for (const auto& c : cases) {
    ASSERT_EQ(Verify("x", "y", c.resultIndex), 0) << ZR6050EXT_GetLastErr();
    EXPECT_EQ(o.maskPass, c.pass) << c.resultIndex;
    EXPECT_NEAR(Last("MARGIN_DB_UP_D_VSA1"), c.upperDMargin, 1e-9) << c.resultIndex;
  }
}

// The 100 power points cover -40 to 9.5 MHz. A pass here shows that the axis points beyond them
// were not verified.
TEST_F(PowerMaskByName, UsesOnlyThePointsThePowerListHolds) {
  // 100 power points against a 161-point axis: the points beyond them would
  // read as 0 dBm if they were used.
  FileRealSets("yShort", {{axis.powerDbm.begin(), axis.powerDbm.begin() + 100}});
  ASSERT_EQ(Verify("x", "yShort", 0), 0) << ZR6050EXT_GetLastErr();
  EXPECT_EQ(o.violationPercent, 0.0);
  EXPECT_EQ(o.maskPass, 1);
}

// A missing axis name is reported with the number of analyses performed. When resultIndex is -1
// and the power name is missing, the message names the power measurement with index 0 and 0
// analyses. Null names return 12 instead of 11.
TEST_F(PowerMaskByName, ReportsMissingMeasurements) {
  const struct {
    const char* freq;
    const char* power;
    int resultIndex;
    int code;
    const char* message;
  } cases[] = {
      {"nope", "y", 0, 11,
       "Error: No element to the selected parameter 'nope' for IndexResult ( starts with 0 ) set "
       "to 0 with number of analysis performed being 0\n"},
      {"x", "nope", 0, 11, "Error: measurement name nope                : result not available\n"},
      {"x", "y", 2, 11,
       "Error: No element to the selected parameter 'x' for IndexResult ( starts with 0 ) set to "
       "2 with number of analysis performed being 2\n"},
      {"x", "nope", -1, 11,
       "Error: No element to the selected parameter 'nope' for IndexResult ( starts with 0 ) set "
       "to 0 with number of analysis performed being 0\n"},
      {nullptr, "y", 0, 12, "Error: Incorrect parameter 'freqName'\n"},
      {"x", nullptr, 0, 12, "Error: Incorrect parameter 'powerName'\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Verify(c.freq, c.power, c.resultIndex), c.code);
    EXPECT_STREQ(ZR6050EXT_GetLastErr(), c.message);
    // No refusal files a MASK_PASS set.
    EXPECT_TRUE(Ints("MASK_PASS").empty());
  }
}

}  // namespace
