// The multi-segment waveform generator: analysed single-packet waveforms in
// a store, concatenated on request into one ".mod" file with its marker file.
// Its operations return the generator's own codes and never touch the
// library's error state.
#ifndef ZR6050EXT_WAVEFORM_WAVEFORM_GENERATOR_H
#define ZR6050EXT_WAVEFORM_WAVEFORM_GENERATOR_H

#include <string>
#include <string_view>
#include <vector>

namespace zr6050ext {

// One analysed single-packet waveform. Gaps and lengths count samples at
// 80 samples per microsecond, whatever rate the file was recorded at.
struct WaveformRecord {
  int sampleCount = 0;
  int headGapSamples = 0;           // before the first burst
  int tailGapSamples = 0;           // after the first burst
  double averagePowerDbm = 0.0;     // over the whole file
  double burstPeakToAverageDb = 0.0;  // of the first burst
  // The record's own copy of the samples, never scaled after the add: a
  // generation scales what it copies out of the record.
  std::vector<double> realSamples;  // I
  std::vector<double> imagSamples;  // Q
};

// Generator result codes.
inline constexpr int kMswfSuccess = 0;
inline constexpr int kMswfPowerAnalysisFailed = 2;
inline constexpr int kMswfLoadFailed = 3;
inline constexpr int kMswfMoreThanOneStream = 4;
// Codes of this implementation (MSWF_GetErrorString: "Unknown error code").
inline constexpr int kMswfInvalidArgument = -1;
inline constexpr int kMswfNoMemory = -2;

// What an add measured, in microseconds (80 samples each, truncated) and dB.
struct AddedWaveform {
  double lengthUs = 0.0;
  double headGapUs = 0.0;
  double tailGapUs = 0.0;
  double burstPeakToAverageDb = 0.0;
  double averagePowerDbm = 0.0;
};

// Loads, checks and analyses one ".mod" file through the generator handle
// and stores it under its name (a name already held keeps its first record).
int AddGeneratorWaveform(const char* modFileName, AddedWaveform& measured);

// Stores an analysed waveform under `name` as an add does once its file is
// analysed; false (and the store unchanged) when the name is already held.
// Also for callers whose waveforms are made rather than loaded.
bool StoreGeneratorWaveform(std::string_view name, WaveformRecord record);

// Builds the multi-segment waveform of the named entries (see
// MSWF_GenerateMultiSegmentWaveform for the arguments). Both files appear
// under their names only when whole. `markerWritten` (may be null) receives
// whether the marker file now holds this waveform's markers: false when it
// could not be written (the previous marker file, or none, is left as it
// was) or when nothing was written at all.
int GenerateMultiSegmentWaveform(const char* modFileName, int waveformCount,
                                 const char* const* waveformFileNames, const double* powerAdjustDb,
                                 const int* overlapUs, int* totalLengthUs, int* remainingUs,
                                 int markerMode, bool* markerWritten = nullptr);

// Empties the waveform store.
void ClearGeneratorStore();
// The stored waveform added under that name (exactly as added), or null;
// valid until the store changes. How many waveforms the store holds.
const WaveformRecord* StoredWaveform(std::string_view name);
int StoredWaveformCount();

// Where MSWF_Generate reads its input and writes its output: the platform's
// temporary folder.
std::string SelfTestInputFile();
std::string SelfTestOutputFile();
// MSWF_Generate: the input file followed by itself at twice the amplitude
// (6 dB up), saved to the output file.
int RunGeneratorSelfTest();

}  // namespace zr6050ext

#endif
