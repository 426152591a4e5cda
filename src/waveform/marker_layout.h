// Layout of a multi-segment waveform in the generator's sample memory: where
// each waveform's block lies, where its markers fire, and the marker-file
// text that tells the tester's generator so.
//
// All positions are sample offsets at 80 samples per microsecond from the
// start of the generated waveform; lengths are sample counts.
#ifndef ZR6050EXT_WAVEFORM_MARKER_LAYOUT_H
#define ZR6050EXT_WAVEFORM_MARKER_LAYOUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "capture/capture_setup.h"
#include "waveform/waveform_state.h"

namespace zr6050ext {

// Register bank of a marker-file layout. Layout 0 addresses 32 segment
// registers with 16-bit start and length fields in units of 16 samples
// (2^20 samples of memory); layout 1 addresses 64 registers with 32-bit
// fields (2^25 samples); any other mode writes no register lines at all.
struct MarkerLayout {
  int mode = 1;             // 0, 1, or anything else
  int firstRegister = 0;
  int registerStep = 0;
  int lastRegister = 0;
  int capacityExponent = 0;  // generator memory: 2^E samples
};
MarkerLayout LayoutOfMode(int markerMode);

// The samples of one waveform as the power analysis saw it when it was added.
struct WaveformShape {
  int sampleCount = 0;
  int headGapSamples = 0;
  int tailGapSamples = 0;
};

// A waveform whose length is a multiple of 50000 samples is taken as one
// whole (continuous) block; any other is a burst block whose segment and I14
// marker are cut around its burst.
bool IsWholeBlock(const WaveformShape& shape);

struct BlockPositions {
  std::int32_t markerStart = 0;    // I14 marker start A
  std::int32_t markerLength = 0;   // I14 marker length L
  std::int32_t q14Position = 0;
  std::int32_t q15Position = 0;
  std::int32_t segmentStart = 0;   // S
  std::int32_t segmentLength = 0;  // M
};
BlockPositions ComputeBlockPositions(const WaveformShape& shape, std::int32_t runningOffset);

// One entry of a generation request, by position in the caller's arrays.
struct GenerationEntry {
  const char* name = nullptr;
  const WaveformRecord* record = nullptr;  // null: the store does not hold the name
  double powerAdjustDb = 0.0;
  int overlapUs = 0;
};

// What the sample pass copies for one block: the first `sampleCount`
// samples of `record`, each multiplied by `amplitude`.
struct SamplePiece {
  const WaveformRecord* record = nullptr;
  int sampleCount = 0;
  double amplitude = 1.0;
};

struct GenerationPlan {
  std::string markerText;
  std::vector<SamplePiece> pieces;
  std::vector<std::string> warnings;  // gap warnings, in the order met
  std::int64_t totalSamples = 0;       // T after the last block
  int totalLengthUs = 0;
  int remainingUs = 0;                 // capacity left; negative when exceeded
};

// Marker pass of a generation: the blocks of every entry whose record is
// known, until the layout's registers run out.
GenerationPlan PlanMultiSegmentWaveform(const std::vector<GenerationEntry>& entries, int markerMode);

// Amplitude factor of a power adjustment in dB; adjustments of at most
// 0.1 dB either way are not applied.
double AdjustmentAmplitude(double powerAdjustDb);

// The marker file beside a ".mod" file: everything from the last '.' of the
// name removed (wherever it stands) and ".txt" appended.
std::string MarkerFileNameFor(const std::string& modFileName);

}  // namespace zr6050ext

#endif
