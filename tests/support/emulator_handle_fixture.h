// Shared fixture for tests of the virtual tester itself: the tester reset to
// its load state and one connected handle, without the extension library.
#ifndef ZR_TESTS_SUPPORT_EMULATOR_HANDLE_FIXTURE_H
#define ZR_TESTS_SUPPORT_EMULATOR_HANDLE_FIXTURE_H

#include <gtest/gtest.h>

#include "control/zremu_control.h"
#include "zrapi.h"

class EmulatorHandleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ZREMU_Reset();
    hndl = ZREMU_CreateHandle();
    ASSERT_NE(hndl, nullptr);
  }
  void TearDown() override {
    ZREMU_DestroyHandle(hndl);
    hndl = nullptr;
  }

  zrapiHndl* hndl = nullptr;
};

#endif
