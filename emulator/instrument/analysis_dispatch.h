// Runs the analysis in hndl.currentAnalysis on a capture and puts a new
// result object in hndl.currentResult (the previous one is deleted).
#ifndef ZREMU_INSTRUMENT_ANALYSIS_DISPATCH_H
#define ZREMU_INSTRUMENT_ANALYSIS_DISPATCH_H

#include "zrapi.h"

namespace emu {

// Returns 0, or a non-zero code with hndl.errorText written.
int RunAnalysis(zrapiHndl& hndl, const zrapiCapture& capture);

}  // namespace emu

#endif
