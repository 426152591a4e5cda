// The public header used from C: it compiles, links and reports as from C++.
#include <gtest/gtest.h>

#include <string>

#include "c_api_calls.h"
#include "control/zremu_control.h"

namespace {

class CApiTest : public ::testing::Test {
 protected:
  void SetUp() override { ZREMU_Reset(); }
};

TEST_F(CApiTest, StartsReadsVersionAndStops) {
  char version[128] = {0};
  int terminateCode = -1;
  ASSERT_EQ(CApiStartReadVersionStop(version, sizeof version, &terminateCode), 0);
  EXPECT_EQ(terminateCode, 0);
  EXPECT_EQ(std::string(version).rfind("ZR6050Ext: 1.9.0.35 (2012-3-12)\nZRapiExt", 0), 0u)
      << version;
}

TEST_F(CApiTest, CProgramPutsADutOnTheAir) {
  const char* lastError = nullptr;
  EXPECT_EQ(CApiDutOfdm(24, &lastError), 0) << lastError;
  EXPECT_EQ(CApiDutOfdm(25, &lastError), 1);
  EXPECT_NE(std::string(lastError).find("ofdmRateMbps = 25"), std::string::npos) << lastError;
}

TEST_F(CApiTest, FailureTextReachesTheCaller) {
  const char* lastErr = nullptr;
  EXPECT_EQ(CApiInitWithoutHandle(&lastErr), 1);
  ASSERT_NE(lastErr, nullptr);
  EXPECT_STREQ(lastErr, "Error: hndl is null pointer\n");
}

TEST_F(CApiTest, TypesAndConstantsMatchTheInterface) {
  EXPECT_EQ(CApiCaptureCount(), 0);
  EXPECT_EQ(CApiFlagSize(), 1);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(CApiAnalysisType(i), i + 1) << "analysis index " << i;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(CApiMultiAnalysisType(i), i) << "multi-analysis index " << i;
}

}  // namespace
