/*
 * Resets the emulator, opens a handle and starts the library on it; teardown terminates the
 * library before destroying the handle.
 */
#include "support/tester_fixture.h"

#include "control/zremu_control.h"

void TesterFixture::SetUp() {
  ZREMU_Reset();
  hndl = ZREMU_CreateHandle();
  ASSERT_NE(hndl, nullptr);
  ASSERT_EQ(ZR6050EXT_Init(hndl), 0) << ZR6050EXT_GetLastErr();
}

void TesterFixture::TearDown() {
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  hndl = nullptr;
}

std::string TesterFixture::LastErr() { return ZR6050EXT_GetLastErr(); }
