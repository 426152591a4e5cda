// The analyser's overload indicator. A signal above the reference level
// clips at the digitiser's full scale; the packet windows of the last
// sequence capture where that happened are kept here, so that an analysis
// of the record, or of a packet cut out of it in place, can say that its
// samples are clipped, as a real analyser's overload indicator does.
#ifndef ZREMU_INSTRUMENT_OVERRANGE_H
#define ZREMU_INSTRUMENT_OVERRANGE_H

#include <utility>
#include <vector>

#include "zrapi.h"

namespace emu {

// The text every analysis result of clipped samples carries.
inline constexpr const char* kOverrangeText =
    "Overrange: the signal exceeded the reference level and the capture clipped; raise the reference level";

// Replaces the clipped windows (first sample, count) of the record just captured.
void NoteClipping(const zrapiCapture& record, std::vector<std::pair<int, int>> clippedWindows);

// True when any sample of `capture` lies in a clipped window of the last
// record, found by address: the record itself or samples pointing into it.
bool CaptureClipped(const zrapiCapture& capture);

}  // namespace emu

#endif
