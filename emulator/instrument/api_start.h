// Whether zrapiInit has started the instrument API.
#ifndef ZREMU_INSTRUMENT_API_START_H
#define ZREMU_INSTRUMENT_API_START_H

namespace emu {

bool ApiStarted();

}  // namespace emu

#endif
