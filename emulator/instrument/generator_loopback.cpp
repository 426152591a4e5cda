// What the analyser sees in loopback: the segment the generator plays, at
// the applied output level, carrier and port.
#include "instrument/generator_loopback.h"

#include "instrument/extension_state.h"
#include "instrument/generator_state.h"

namespace emu {

bool GeneratorLoopbackSignal(PortSignal& signal) {
  const GeneratorState& generator = Generator();
  if (!Ext().loopback || !generator.playing) return false;
  const LoadedSegment* segment = FindSegment(generator.playingSegment);
  if (segment == nullptr) return false;
  const zrapiGeneratorSettings settings = AppliedGeneratorSettings();
  signal.samples = SegmentAtLevel(*segment, settings.vsg[0].rfGainDb);
  signal.carrierHz = settings.rfFreqHz;
  signal.port = settings.vsg[0].port;
  return true;
}

}  // namespace emu
