// Answers of the handle's Analyze: scripted results in queue order, and the
// analyses that the virtual tester does not offer yet.
#include <memory>
#include <string>

#include "analysis_bench.h"
#include "control/zremu_script.h"

namespace {

using namespace analysis_bench;

class ScriptedAnalyze : public AnalysisBench {
 protected:
  void SetUp() override {
    AnalysisBench::SetUp();
    FillTone(capture, 4000, 2e6, -3.0);
    hndl->currentAnalysis = &power;
  }
  zrapiCapture capture;
  zrapiAnalysisPower power;
};

// Each entry answers one call, whatever analysis is selected; after the
// queue runs dry the samples are analysed again.
TEST_F(ScriptedAnalyze, EntriesAnswerCallsInOrder) {
  auto* fft = new zrapiResultFFT();
  fft->warning = 7;
  auto* ofdm = new zrapiResultOFDM();
  ZREMU_ScriptResult(fft);
  ZREMU_ScriptResult(nullptr);
  ZREMU_ScriptFailure(23, "scripted failure of packet 3");
  ZREMU_ScriptResult(ofdm);
  EXPECT_EQ(ZREMU_ScriptPending(), 4);

  ASSERT_EQ(hndl->Analyze(&capture), 0);
  EXPECT_EQ(hndl->currentResult, fft);

  ASSERT_EQ(hndl->Analyze(&capture), 0);
  EXPECT_EQ(hndl->currentResult, nullptr);

  EXPECT_EQ(hndl->Analyze(&capture), 23);
  EXPECT_STREQ(hndl->errorText, "scripted failure of packet 3");
  EXPECT_EQ(hndl->currentResult, nullptr);

  ASSERT_EQ(hndl->Analyze(), 9) << "no captured data yet: the script waits";
  EXPECT_EQ(ZREMU_ScriptPending(), 1);
  ASSERT_EQ(hndl->Analyze(&capture), 0);
  EXPECT_EQ(hndl->currentResult, ofdm);
  EXPECT_EQ(hndl->errorText[0], '\0');
  EXPECT_EQ(ZREMU_ScriptPending(), 0);

  ASSERT_EQ(hndl->Analyze(&capture), 0);
  auto* measured = dynamic_cast<zrapiResultPower*>(hndl->currentResult);
  ASSERT_NE(measured, nullptr);
  EXPECT_NEAR(measured->P_av_all_dBm.real[0], -3.0, 0.1);
}

TEST_F(ScriptedAnalyze, ResetAndClearDropPendingEntries) {
  ZREMU_ScriptResult(new zrapiResultFFT());
  ZREMU_ScriptFailure(5, "x");
  ZREMU_Reset();
  EXPECT_EQ(ZREMU_ScriptPending(), 0);
  ZREMU_ScriptResult(new zrapiResultBluetooth());
  ZREMU_ClearScript();
  EXPECT_EQ(ZREMU_ScriptPending(), 0);
  ASSERT_EQ(hndl->Analyze(&capture), 0);
  EXPECT_NE(dynamic_cast<zrapiResultPower*>(hndl->currentResult), nullptr);
}

// An injected fault is the instrument refusing the call before it analyses:
// the script entry stays for the next call, and the result of the call
// before is gone, as after any failed analysis.
TEST_F(ScriptedAnalyze, InjectedFaultComesBeforeScript) {
  ASSERT_EQ(hndl->Analyze(&capture), 0);
  ASSERT_NE(hndl->currentResult, nullptr);
  auto* fft = new zrapiResultFFT();
  ZREMU_ScriptResult(fft);
  ZREMU_InjectFault("Analyze", 4, "injected", 0);
  EXPECT_EQ(hndl->Analyze(&capture), 4);
  EXPECT_EQ(hndl->currentResult, nullptr);
  EXPECT_EQ(ZREMU_ScriptPending(), 1);
  ASSERT_EQ(hndl->Analyze(&capture), 0);
  EXPECT_EQ(hndl->currentResult, fft);
  EXPECT_EQ(hndl->Analyze(), 9) << "no captured data";
  EXPECT_EQ(hndl->currentResult, nullptr);
}

// The demodulating analyses come later; until then they refuse clearly.
TEST_F(AnalysisBench, DemodulatingAnalysesAreNotAvailableYet) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 4000, 2e6, -3.0);
  zrapiAnalysisMimo mimo;
  zrapiAnalysis* analyses[] = {&mimo};
  for (zrapiAnalysis* analysis : analyses) {
    hndl->currentAnalysis = analysis;
    EXPECT_EQ(hndl->Analyze(&capture), 30) << analysis->KindName();
    const std::string text = hndl->errorText;
    EXPECT_NE(text.find(analysis->KindName()), std::string::npos) << text;
    EXPECT_NE(text.find("not available on the virtual tester"), std::string::npos) << text;
    EXPECT_EQ(hndl->currentResult, nullptr);
  }
  hndl->currentAnalysis = nullptr;
  EXPECT_EQ(hndl->Analyze(&capture), 2);
  EXPECT_STREQ(hndl->errorText, "Analyze: no analysis selected");
}

}  // namespace
