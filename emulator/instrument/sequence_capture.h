// The sequence capture of the virtual tester's extension API, as the other
// instrument modules see it.
#ifndef ZREMU_INSTRUMENT_SEQUENCE_CAPTURE_H
#define ZREMU_INSTRUMENT_SEQUENCE_CAPTURE_H

namespace emu {

// Reference level (dBm) of the first step of the last collected sequence
// capture; 0 before any.
double LastSequenceRefLevelDbm();

}  // namespace emu

#endif
