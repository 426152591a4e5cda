// State of the waveform subsystem: the exported waveform list and the
// multi-segment waveform generator's own handle and waveform store.
#ifndef ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H
#define ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H

#include <memory>
#include <vector>

class zrapiHndl;

namespace zr6050ext {

struct WaveformGeneratorState {
  zrapiHndl* handle = nullptr;  // the generator handle (MSWF_Init), not owned
  // Handles MSWF_Init created itself (null handle given); kept until unload.
  std::vector<std::shared_ptr<zrapiHndl>> createdHandles;
};

struct WaveformListState {};

}  // namespace zr6050ext

#endif
