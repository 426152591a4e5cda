// Shared fixture: a virtual tester reset to its load state, a connected
// handle, and the library started on it with ZR6050EXT_Init.
#ifndef ZR_TESTS_SUPPORT_TESTER_FIXTURE_H
#define ZR_TESTS_SUPPORT_TESTER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

class TesterFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The library's last error text.
  static std::string LastErr();

  zrapiHndl* hndl = nullptr;
};

#endif
