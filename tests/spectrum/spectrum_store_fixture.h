// Fixture for the spectrum exports that read or fill the measurement store:
// an empty store, undefined user masks and the averaging kinds that
// ZR6050EXT_Init registers.
#ifndef ZR_TESTS_SPECTRUM_SPECTRUM_STORE_FIXTURE_H
#define ZR_TESTS_SPECTRUM_SPECTRUM_STORE_FIXTURE_H

#include <gtest/gtest.h>

#include "store/measurement_store.h"
#include "analysis/store_contents.h"
#include "frame/averaging_kinds.h"

class SpectrumStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test runs in a process of its own, where the user masks start
    // undefined and no flatness text is written yet.
    zr6050ext::ClearMeasurementStores(0);
    zr6050ext::EnterAveragingKinds();
  }
};

#endif
