// State of the waveform subsystem: the exported waveform list and the
// multi-segment waveform generator's own handle and waveform store.
#ifndef ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H
#define ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H

class zrapiHndl;

namespace zr6050ext {

struct WaveformGeneratorState {
  zrapiHndl* handle = nullptr;  // the generator handle (MSWF_Init), not owned
};

struct WaveformListState {};

}  // namespace zr6050ext

#endif
