// What the analyser sees in loopback: the segment the generator plays, at
// the applied output level and carrier.
#include "instrument/generator_loopback.h"

#include "instrument/extension_state.h"
#include "instrument/generator_state.h"
#include "instrument/instrument_state.h"

namespace emu {

bool GeneratorLoopbackSignal(PortSignal& signal) {
  const GeneratorState& generator = Generator();
  if (!Ext().loopback || !generator.playing) return false;
  const LoadedSegment* segment = FindSegment(generator.playingSegment);
  if (segment == nullptr) return false;
  const zrapiGeneratorSettings settings = AppliedGeneratorSettings();
  signal.samples = SegmentAtLevel(*segment, settings.vsg[0].rfGainDb);
  signal.carrierHz = settings.rfFreqHz;
  // The loopback switch routes the generator's output into the analyser's
  // input inside the tester, so the signal arrives on the port the analyser
  // listens to, whichever RF port the generator drives (the two are always
  // set to opposite ports).
  const zrapiHndl* hndl = Ext().hndl;
  signal.port = hndl != nullptr && hndl->emu != nullptr && hndl->emu->applied ? hndl->emu->appliedRx.vsa[0].port
                                                                              : settings.vsg[0].port;
  return true;
}

}  // namespace emu
