// Fixture for the spectrum exports that read or fill the measurement store:
// an empty store, undefined user masks and the averaging kinds that
// ZR6050EXT_Init registers.
#ifndef ZR_TESTS_SPECTRUM_SPECTRUM_STORE_FIXTURE_H
#define ZR_TESTS_SPECTRUM_SPECTRUM_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include "store/measurement_store.h"
#include "analysis/store_contents.h"
#include "frame/averaging_kinds.h"
#include "spectrum/spectrum_state.h"

class SpectrumStore : public ::testing::Test {
 protected:
  void SetUp() override {
    zr6050ext::ClearMeasurementStores(0);
    zr6050ext::SpectrumState& s = zr6050ext::SpectrumContext();
    for (zr6050ext::SegmentMask* m :
         {&s.userUpper20, &s.userUpper40, &s.userLower20, &s.userLower40}) {
      m->clear();
    }
    s.flatnessText[0] = '\0';
    zr6050ext::EnterAveragingKinds();
  }
};

#endif
