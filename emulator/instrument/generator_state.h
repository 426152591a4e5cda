// The virtual tester's signal generator (VSG): the multi-segment waveform in
// its sample memory, the segments of its marker file, and what it plays.
#ifndef ZREMU_INSTRUMENT_GENERATOR_STATE_H
#define ZREMU_INSTRUMENT_GENERATOR_STATE_H

#include <complex>
#include <string>
#include <vector>

#include "files/marker_file.h"
#include "memory/sample_memory.h"
#include "zrapi.h"

namespace emu {

// Sample memory of the generator, samples at 80 MS/s.
inline constexpr std::int64_t kGeneratorMemorySamples = std::int64_t{1} << 25;
inline constexpr double kGeneratorSampleRate = 80e6;

struct LoadedSegment {
  GeneratorSegment where;
  // Mean power (|s|^2, mW as stored in the file) over the segment's active
  // span: from the first to the last sample whose power, averaged over
  // 0.2 µs, is within 20 dB of the segment's peak. 0 for a silent segment.
  double activePowerMw = 0.0;
};

struct GeneratorState {
  bool loaded = false;
  std::string modFile;
  std::string markerFile;
  SampleVector<std::complex<double>> samples;  // the whole loaded file, 80 MS/s
  std::vector<LoadedSegment> segments;  // in marker-file order
  std::vector<MarkerPulse> markers;
  bool playing = false;     // a single segment is being played
  int playingSegment = -1;
  int repeatCount = 0;      // 0 or less: until stopped
};

GeneratorState& Generator();

// The loaded segment with this number, or null.
const LoadedSegment* FindSegment(long long segmentIndex);

// The segment's samples as they leave the generator port when its output
// level is levelDbm: scaled so that the mean power over the active span is
// levelDbm. A silent segment stays silent.
std::vector<std::complex<double>> SegmentAtLevel(const LoadedSegment& segment, double levelDbm);

// The generator settings in force: those SetTxRx last applied on the handle
// given to ZREXT_Init (the instrument's defaults before any SetTxRx).
zrapiGeneratorSettings AppliedGeneratorSettings();

}  // namespace emu

#endif
