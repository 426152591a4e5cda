// Dispatch of the handle's Analyze on the kind of analysis object.
#include "instrument/analysis_dispatch.h"

#include "instrument/instrument_state.h"

namespace emu {

int RunAnalysis(zrapiHndl& hndl, const zrapiCapture&) {
  if (hndl.currentAnalysis == nullptr) return HandleFail(hndl, 2, "Analyze: no analysis selected");
  return HandleFail(hndl, 9, "Analyze: %s analysis is not available on the virtual tester",
                    hndl.currentAnalysis->KindName());
}

}  // namespace emu
