// Runs the analysis in hndl.currentAnalysis on a capture and puts a new
// result object in hndl.currentResult (the previous one is deleted).
#ifndef ZREMU_INSTRUMENT_ANALYSIS_DISPATCH_H
#define ZREMU_INSTRUMENT_ANALYSIS_DISPATCH_H

#include "control/journal_format.h"
#include "zrapi.h"

namespace emu {

// Adds the settings of the analysis to a journal entry, one pair per member
// (nothing for a null analysis), so that tests can see what was asked for.
void AddAnalysisSettings(JournalArgs& args, const zrapiAnalysis* analysis);

// Returns 0, or a non-zero code with hndl.errorText written.
int RunAnalysis(zrapiHndl& hndl, const zrapiCapture& capture);

}  // namespace emu

#endif
