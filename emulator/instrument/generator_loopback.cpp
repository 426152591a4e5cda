#include "instrument/generator_loopback.h"

namespace emu {

// The generator does not play yet: nothing loops back.
bool GeneratorLoopbackSignal(PortSignal&) { return false; }

}  // namespace emu
