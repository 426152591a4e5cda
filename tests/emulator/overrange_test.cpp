// The analyser's overload indicator: a DUT driven above the reference level
// clips, and every analysis of the clipped samples says so.
#include <gtest/gtest.h>

#include <string>

#include "support/sequence_fixture.h"
#include "zrapi.h"

namespace {

class Overrange : public SequenceFixture {
 protected:
  // A -10 dBm tone burst of 100 us (8000 samples from sample 80 of a
  // triggered window), captured in two 203 us windows.
  void CaptureAt(double refLevelDbm) {
    dut.levelDbm = -10.0;
    Transmit();
    ASSERT_EQ(Capture(203, 2, refLevelDbm, 3, 0, -25.0), 0);
  }
  std::string PowerMessage(zrapiCapture* capture) {
    zrapiAnalysisPower analysis;
    hndl->currentAnalysis = &analysis;
    EXPECT_EQ(hndl->Analyze(capture), 0) << hndl->errorText;
    const auto* result = dynamic_cast<const zrapiResultPower*>(hndl->currentResult);
    return result != nullptr && result->msg != nullptr ? result->msg : "";
  }
  std::pair<int, std::string> FftWarning(zrapiCapture* capture) {
    zrapiAnalysisFFT analysis;
    hndl->currentAnalysis = &analysis;
    EXPECT_EQ(hndl->Analyze(capture), 0) << hndl->errorText;
    const auto* result = dynamic_cast<const zrapiResultFFT*>(hndl->currentResult);
    if (result == nullptr) return {-1, ""};
    return {result->warning, result->error != nullptr ? result->error : ""};
  }
  static bool SaysOverrange(const std::string& text) { return text.find("Overrange") != std::string::npos; }
};

TEST_F(Overrange, ClippedRecordAndPacketsCutFromItAreFlagged) {
  CaptureAt(-30.0);
  EXPECT_TRUE(SaysOverrange(PowerMessage(hndl->capturedData)));
  const auto [warning, error] = FftWarning(hndl->capturedData);
  EXPECT_EQ(warning, 1);
  EXPECT_TRUE(SaysOverrange(error)) << error;

  // The second packet, pointed at in place as the extension library cuts
  // packets out of the record.
  zrapiCapture packet;
  packet.realSamples = hndl->capturedData->realSamples + 203 * 80 - 2;
  packet.imagSamples = hndl->capturedData->imagSamples + 203 * 80 - 2;
  packet.numSamples = 203 * 80 - 2;
  EXPECT_TRUE(SaysOverrange(PowerMessage(&packet)));
  packet.realSamples = nullptr;
  packet.imagSamples = nullptr;
}

TEST_F(Overrange, CaptureWithinTheReferenceLevelIsNotFlagged) {
  CaptureAt(-30.0);
  // The same DUT with headroom: the new record replaces the clipped one.
  ASSERT_EQ(Capture(203, 2, 0.0, 3, 0, -25.0), 0);
  EXPECT_EQ(PowerMessage(hndl->capturedData), "");
  const auto [warning, error] = FftWarning(hndl->capturedData);
  EXPECT_EQ(warning, 0);
  EXPECT_FALSE(SaysOverrange(error));
  // A copy (not the record's samples) of a clean capture neither.
  zrapiCapture copy = *hndl->capturedData;
  EXPECT_EQ(PowerMessage(&copy), "");
}

}  // namespace
