// The one process-wide state of the library, made of the subsystems' own
// state structs. Constructed when the library is loaded, destroyed when it is
// unloaded, in reverse order of its members.
#ifndef ZR6050EXT_FRAME_LIBRARY_CONTEXT_H
#define ZR6050EXT_FRAME_LIBRARY_CONTEXT_H

#include "analysis/measurement_store.h"
#include "capture/capture_state.h"
#include "frame/frame_state.h"
#include "multianalysis/multi_analysis_state.h"
#include "spectrum/spectrum_state.h"
#include "waveform/waveform_state.h"

namespace zr6050ext {

struct LibraryContext {
  FrameState frame;
  CaptureState capture;
  MeasurementStore store;
  MultiAnalysisState multiAnalysis;
  SpectrumState spectrum;
  WaveformListState waveformList;
  WaveformGeneratorState generator;
};

LibraryContext& Context();

}  // namespace zr6050ext

#endif
