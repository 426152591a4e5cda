// State of the waveform subsystem: the exported waveform list and the
// multi-segment waveform generator's waveform store. Only the waveform's own
// files include this header; the tests and benchmarks use waveform_list.h and
// waveform_generator.h.
#ifndef ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H
#define ZR6050EXT_WAVEFORM_WAVEFORM_STATE_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "waveform/waveform_generator.h"

class zrapiHndl;

namespace zr6050ext {

struct WaveformGeneratorState {
  // Keyed by the file name exactly as added (byte-wise, case-sensitive).
  std::map<std::string, WaveformRecord, std::less<>> store;
  // Working memory of the sample pass, kept between generations so that a
  // repeated generation writes into memory that is already mapped; released
  // with the store.
  std::vector<double> outputReal;
  std::vector<double> outputImag;
};

inline constexpr int kListMessageSize = 1024;
inline constexpr int kListFileNameSize = 260;
inline constexpr int kListMaxWaveforms = 32;

struct WaveformListState {
  char listMessage[kListMessageSize] = {0};
  int listErrorCode = 0;
  char waveformModFile[kListFileNameSize] = {0};
  char waveformMarkerFile[kListFileNameSize] = {0};
  // Parallel lists: entry i of each belongs to the i-th added file.
  std::vector<std::string> waveformFiles;
  std::vector<double> peakAlignments;  // dB, the power adjustment handed to the generator
  std::vector<double> peakToAverages;  // dB, of the file's first burst
};

// The process-wide state of the waveform list exports: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
WaveformListState& WaveformListContext();

// The process-wide state of the multi-segment waveform generator: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
WaveformGeneratorState& GeneratorContext();

}  // namespace zr6050ext

#endif
