// The instrument handle of the virtual tester.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "files/capture_file.h"
#include "instrument/analysis_dispatch.h"
#include "instrument/instrument_state.h"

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
  std::vsnprintf(hndl.errorText, sizeof hndl.errorText, format, args);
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

int zrapiHndl::SetTxRx() {
  if (int rc = emu::HandleEnter(*this, "SetTxRx", "")) return rc;
  emu->appliedRx = receiverSettings;
  emu->appliedTx = generatorSettings;
  emu->applied = true;
  return 0;
}

int zrapiHndl::Analyze(zrapiCapture* capture) {
  if (int rc = emu::HandleEnter(*this, "Analyze",
                                emu::JournalArgs().Add("analysis", currentAnalysis ? currentAnalysis->KindName() : "(null)"))) {
    return rc;
  }
  if (capture == nullptr) return emu::HandleFail(*this, 9, "Analyze: no capture given");
  return emu::RunAnalysis(*this, *capture);
}

int zrapiHndl::Analyze() {
  if (capturedData == nullptr) {
    emu::Journal("Analyze", "");
    return emu::HandleFail(*this, 9, "Analyze: there is no captured data");
  }
  return Analyze(capturedData);
}

int zrapiHndl::LoadSignalFile(const char* fileName) {
  if (int rc = emu::HandleEnter(*this, "LoadSignalFile", emu::JournalArgs().Add("file", fileName))) {
    return rc;
  }
  auto* loaded = new zrapiCapture();
  std::string error;
  if (int rc = emu::LoadCaptureFile(fileName, *loaded, error)) {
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
