// The instrument handle of the virtual tester.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "files/capture_file.h"
#include "instrument/analysis_dispatch.h"
#include "instrument/instrument_state.h"
#include "zrcommon/bounded_format.h"

namespace emu {

int HandleEnter(zrapiHndl& hndl, const char* operation, const std::string& arguments) {
  hndl.errorText[0] = '\0';
  Journal(operation, arguments);
  int code = 0;
  std::string text;
  if (TakeFault(operation, &code, &text)) {
    std::snprintf(hndl.errorText, sizeof hndl.errorText, "%s", text.c_str());
    return code;
  }
  return 0;
}

int HandleFail(zrapiHndl& hndl, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zrcommon::FormatIntoV(hndl.errorText, sizeof hndl.errorText, format, args);
  va_end(args);
  return code;
}

}  // namespace emu

zrapiHndl::zrapiHndl() : emu(new zrEmuInstrument()) {}

zrapiHndl::~zrapiHndl() {
  delete capturedData;
  delete currentResult;
  delete emu;
}

int zrapiHndl::ConInit(const char* address) {
  if (int rc = emu::HandleEnter(*this, "ConInit", emu::JournalArgs().Add("address", address))) {
    return rc;
  }
  if (address != nullptr && address[0] != '\0' && std::strcmp(address, "virtual") != 0) {
    return emu::HandleFail(*this, 1, "ConInit: no tester at '%s' (the virtual tester answers to \"virtual\")",
                           address);
  }
  emu->connected = true;
  return 0;
}

int zrapiHndl::ConClose() {
  if (int rc = emu::HandleEnter(*this, "ConClose", "")) return rc;
  emu->connected = false;
  return 0;
}

bool zrapiHndl::IsConnected() const { return emu->connected; }

int zrapiHndl::SetApiMode(const char* accessString) {
  if (int rc = emu::HandleEnter(*this, "SetApiMode", emu::JournalArgs().Add("access", accessString))) {
    return rc;
  }
  emu->apiMode = accessString != nullptr ? accessString : "";
  return 0;
}

namespace emu {
namespace {

// Codes of SetTxRx.
constexpr int kSetTxRxNotConnected = 1;
constexpr int kSetTxRxRefused = 3;

// Carrier frequencies the tester tunes to, Hz: the 2.4 GHz ISM band and the
// 5 GHz band from the 4.9 GHz public-safety channels to the top of UNII-3 and
// the 5.9 GHz ITS channels.
struct FrequencyBand {
  double lowHz;
  double highHz;
};
constexpr FrequencyBand kBands[] = {{2400e6, 2500e6}, {4900e6, 5950e6}};

// Analyser reference level (the rms level that reaches full scale) and
// generator output level, dBm.
constexpr double kMinReferenceLevelDbm = -40.0;
constexpr double kMaxReferenceLevelDbm = 30.0;
constexpr double kMinOutputLevelDbm = -110.0;
constexpr double kMaxOutputLevelDbm = 10.0;

// The two RF ports of the tester (2 left, 3 right).
bool IsRfPort(int port) { return port == 2 || port == 3; }

// Free run, external and signal-level (IF) trigger.
bool IsTriggerType(int type) { return type == 1 || type == 2 || type == 6; }

bool InBand(double frequencyHz) {
  for (const FrequencyBand& band : kBands) {
    if (frequencyHz >= band.lowHz && frequencyHz <= band.highHz) return true;
  }
  return false;
}

bool InRange(double value, double low, double high) { return value >= low && value <= high; }

// Returns 0 when every setting is one the tester can apply, else the code
// with errorText naming the first refused setting and the allowed values.
int CheckSettings(zrapiHndl& hndl) {
  const zrapiReceiverSettings& rx = hndl.receiverSettings;
  const zrapiGeneratorSettings& tx = hndl.generatorSettings;
  if (!IsRfPort(rx.vsa[0].port)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: analyser port %d refused; the RF ports are 2 and 3", rx.vsa[0].port);
  }
  if (!IsRfPort(tx.vsg[0].port)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: generator port %d refused; the RF ports are 2 and 3", tx.vsg[0].port);
  }
  if (!InBand(rx.rfFreqHz)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: analyser frequency %.6f MHz refused; the tester tunes 2400-2500 MHz "
                      "and 4900-5950 MHz",
                      rx.rfFreqHz / 1e6);
  }
  if (!InBand(tx.rfFreqHz)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: generator frequency %.6f MHz refused; the tester tunes 2400-2500 MHz "
                      "and 4900-5950 MHz",
                      tx.rfFreqHz / 1e6);
  }
  if (!InRange(rx.vsa[0].rfAmplDb, kMinReferenceLevelDbm, kMaxReferenceLevelDbm)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: analyser reference level %.2f dBm refused; it must be within %.0f to "
                      "%+.0f dBm",
                      rx.vsa[0].rfAmplDb, kMinReferenceLevelDbm, kMaxReferenceLevelDbm);
  }
  if (!InRange(tx.vsg[0].rfGainDb, kMinOutputLevelDbm, kMaxOutputLevelDbm)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: generator output level %.2f dBm refused; it must be within %.0f to "
                      "%+.0f dBm",
                      tx.vsg[0].rfGainDb, kMinOutputLevelDbm, kMaxOutputLevelDbm);
  }
  if (!IsTriggerType(rx.triggerType)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: trigger type %d refused; it must be 1 (free run), 2 (external) or 6 "
                      "(signal level)",
                      rx.triggerType);
  }
  if (!(rx.triggerTimeOut > 0.0) || !std::isfinite(rx.triggerTimeOut)) {
    return HandleFail(hndl, kSetTxRxRefused,
                      "SetTxRx: trigger time-out %g s refused; it must be more than 0 s",
                      rx.triggerTimeOut);
  }
  return 0;
}

}  // namespace
}  // namespace emu

// Applies both settings or neither: a refused setting leaves the analyser and
// the generator doing what they did.
int zrapiHndl::SetTxRx() {
  const zrapiReceiverSettings& rx = receiverSettings;
  const zrapiGeneratorSettings& tx = generatorSettings;
  if (int rc = emu::HandleEnter(*this, "SetTxRx",
                                emu::JournalArgs()
                                    .Add("rxFreqHz", rx.rfFreqHz)
                                    .Add("vsaPort", rx.vsa[0].port)
                                    .Add("rfAmplDb", rx.vsa[0].rfAmplDb)
                                    .Add("triggerType", rx.triggerType)
                                    .Add("triggerTimeOut", rx.triggerTimeOut)
                                    .Add("txFreqHz", tx.rfFreqHz)
                                    .Add("vsgPort", tx.vsg[0].port)
                                    .Add("rfGainDb", tx.vsg[0].rfGainDb))) {
    return rc;
  }
  if (!emu->connected) {
    return emu::HandleFail(*this, emu::kSetTxRxNotConnected,
                           "SetTxRx: the handle is not connected to a tester");
  }
  if (int rc = emu::CheckSettings(*this)) return rc;
  emu->appliedRx = receiverSettings;
  emu->appliedTx = generatorSettings;
  emu->applied = true;
  return 0;
}

int zrapiHndl::Analyze(zrapiCapture* capture) {
  // Every call replaces the result, a refused one by none: the result of an
  // earlier packet must never pass for this one's.
  delete currentResult;
  currentResult = nullptr;
  emu::JournalArgs args;
  args.Add("analysis", currentAnalysis ? currentAnalysis->KindName() : "(null)");
  emu::AddAnalysisSettings(args, currentAnalysis);
  if (int rc = emu::HandleEnter(*this, "Analyze", args)) return rc;
  if (capture == nullptr) return emu::HandleFail(*this, 9, "Analyze: no capture given");
  return emu::RunAnalysis(*this, *capture);
}

int zrapiHndl::Analyze() {
  if (capturedData != nullptr) return Analyze(capturedData);
  delete currentResult;
  currentResult = nullptr;
  // Still a call of Analyze: journalled, and an armed fault answers it.
  if (int rc = emu::HandleEnter(*this, "Analyze", "")) return rc;
  return emu::HandleFail(*this, 9, "Analyze: there is no captured data");
}

int zrapiHndl::LoadSignalFile(const char* fileName) {
  if (int rc = emu::HandleEnter(*this, "LoadSignalFile", emu::JournalArgs().Add("file", fileName))) {
    return rc;
  }
  auto* loaded = new zrapiCapture();
  std::string error;
  // A recording from another instrument is taken to the analyser's rate.
  if (int rc = emu::LoadCaptureFile(fileName, *loaded, error, emu::kTesterRateHz)) {
    delete loaded;
    return emu::HandleFail(*this, rc, "%s", error.c_str());
  }
  delete capturedData;
  capturedData = loaded;
  return 0;
}

int zrapiCapture::Save(const char* fileName) {
  emu::Journal("Save", emu::JournalArgs().Add("file", fileName));
  int code = 0;
  std::string text;
  if (emu::TakeFault("Save", &code, &text)) return code;
  std::string error;
  return emu::SaveCaptureFile(*this, fileName, error);
}
