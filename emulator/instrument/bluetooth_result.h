// The Bluetooth analysis of one capture as the instrument API's result
// object (zrapiResultBluetooth; every member's meaning is documented in
// link/zrapi.h).
#ifndef ZREMU_INSTRUMENT_BLUETOOTH_RESULT_H
#define ZREMU_INSTRUMENT_BLUETOOTH_RESULT_H

#include <memory>

#include "zrapi.h"

namespace emu {

// Throws dsp::AnalysisFailure (see bluetooth/bt_analysis.h for the codes).
std::unique_ptr<zrapiResultBluetooth> AnalyzeBluetoothCapture(const zrapiCapture& capture,
                                                              const zrapiAnalysisBluetooth& analysis);

}  // namespace emu

#endif
