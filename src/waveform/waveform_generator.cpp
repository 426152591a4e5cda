// MSWF_AddWaveform, MSWF_GenerateMultiSegmentWaveform, MSWF_ClearAll and
// MSWF_Generate.
#include "waveform/waveform_generator.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "capture/capture_setup.h"
#include "frame/generator_handle.h"
#include "frame/lifecycle.h"
#include "waveform/waveform_state.h"
#include "waveform/marker_layout.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"
#include "zrcommon/whole_file_writer.h"

namespace zr6050ext {
namespace {

WaveformGeneratorState& Generator() { return GeneratorContext(); }

// Loads a signal file into the generator handle. When that handle is the
// library's own, a load replaces the capture record of the last capture (a
// refused load leaves the record as it was).
bool LoadIntoGenerator(zrapiHndl& handle, const char* fileName) {
  if (handle.LoadSignalFile(fileName) != 0) return false;
  if (&handle == BoundHandlePointer()) NoteCaptureRecordReplaced();
  return handle.capturedData != nullptr;
}

// Puts an analysis into the handle for one Analyze of capturedData and takes
// it out again, whatever happens.
int AnalyzeWith(zrapiHndl& handle, std::unique_ptr<zrapiAnalysis> analysis) {
  struct Restore {
    zrapiHndl& h;
    ~Restore() { h.currentAnalysis = nullptr; }
  } restore{handle};
  handle.currentAnalysis = analysis.get();
  return handle.Analyze();
}

bool CarriesMoreThanOneStream(const zrapiResult* result) {
  const auto* mimo = dynamic_cast<const zrapiResultMimo*>(result);
  return mimo != nullptr && mimo->rateInfo_spatialStreams.length >= 1 &&
         mimo->rateInfo_spatialStreams.real != nullptr && mimo->rateInfo_spatialStreams.real[0] > 1.0;
}

double First(const zrapiMeasurement& m) {
  return m.length >= 1 && m.real != nullptr ? m.real[0] : 0.0;
}

// A sample position from the analysis, truncated toward zero and kept inside
// [0, sampleCount] so a stray value cannot make a gap larger than the file.
int SamplePosition(double value, int sampleCount) {
  if (!(value > 0.0)) return 0;
  if (value >= static_cast<double>(sampleCount)) return sampleCount;
  return static_cast<int>(value);
}

WaveformRecord RecordFromAnalysis(const zrapiCapture& samples, const zrapiResultPower& power) {
  WaveformRecord record;
  record.sampleCount = samples.numSamples > 0 ? samples.numSamples : 0;
  const bool burstFound = power.P_pk_each_burst_dBm.length >= 1;
  if (burstFound) {
    record.headGapSamples = SamplePosition(First(power.start_loc), record.sampleCount);
    record.tailGapSamples = record.sampleCount - SamplePosition(First(power.stop_loc), record.sampleCount);
    record.burstPeakToAverageDb = First(power.P_pk_each_burst_dBm) - First(power.P_av_each_burst_dBm);
  }
  record.averagePowerDbm = First(power.P_av_all_dBm);
  const auto count = static_cast<std::size_t>(record.sampleCount);
  if (samples.realSamples != nullptr) record.realSamples.assign(samples.realSamples, samples.realSamples + count);
  else record.realSamples.assign(count, 0.0);
  if (samples.imagSamples != nullptr) record.imagSamples.assign(samples.imagSamples, samples.imagSamples + count);
  else record.imagSamples.assign(count, 0.0);
  return record;
}

double* AllocateSamples(std::int64_t count) {
  if (count <= 0) return nullptr;
  auto* samples = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(count)));
  if (samples == nullptr) throw std::bad_alloc();
  return samples;
}

// Grows a working array to at least `count` samples; never shrinks it.
double* WorkingArray(std::vector<double>& array, std::int64_t count) {
  if (static_cast<std::int64_t>(array.size()) < count) array.resize(static_cast<std::size_t>(count));
  return array.data();
}

// The sample pass: the planned pieces back to back at 80 MS/s, in the
// generator's working memory, which the capture borrows.
void FillCapture(const GenerationPlan& plan, zrapiCapture& capture) {
  capture.sampleRate = 80e6;
  if (plan.totalSamples == 0) return;
  capture.realSamples = WorkingArray(Generator().outputReal, plan.totalSamples);
  capture.imagSamples = WorkingArray(Generator().outputImag, plan.totalSamples);
  capture.numSamples = static_cast<int>(plan.totalSamples);
  std::size_t at = 0;
  for (const SamplePiece& piece : plan.pieces) {
    const double* re = piece.record->realSamples.data();
    const double* im = piece.record->imagSamples.data();
    const auto count = static_cast<std::size_t>(piece.sampleCount);
    double* outRe = capture.realSamples + at;
    double* outIm = capture.imagSamples + at;
    if (piece.amplitude == 1.0) {
      std::memcpy(outRe, re, count * sizeof(double));
      std::memcpy(outIm, im, count * sizeof(double));
    } else {
      const double a = piece.amplitude;
      for (std::size_t k = 0; k < count; ++k) outRe[k] = re[k] * a;
      for (std::size_t k = 0; k < count; ++k) outIm[k] = im[k] * a;
    }
    at += count;
  }
}

// A capture that borrows the generator's working memory and hands it back
// (pointers cleared) before it is destroyed.
struct BorrowedCapture {
  zrapiCapture capture;
  BorrowedCapture() = default;
  BorrowedCapture(const BorrowedCapture&) = delete;
  BorrowedCapture& operator=(const BorrowedCapture&) = delete;
  ~BorrowedCapture() {
    capture.realSamples = nullptr;
    capture.imagSamples = nullptr;
    capture.numSamples = 0;
  }
};

// Runs a generator body; no exception leaves the generator.
template <class Body>
int Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return kMswfNoMemory;
  } catch (...) {
    return kMswfInvalidArgument;
  }
}

}  // namespace

int AddGeneratorWaveform(const char* modFileName, AddedWaveform& measured) {
  zrapiHndl* handle = GeneratorHandle();
  if (handle == nullptr || modFileName == nullptr) return kMswfLoadFailed;
  if (!LoadIntoGenerator(*handle, modFileName)) return kMswfLoadFailed;

  const bool analysed = AnalyzeWith(*handle, std::make_unique<zrapiAnalysisMimo>()) == 0;
  if (analysed && CarriesMoreThanOneStream(handle->currentResult)) return kMswfMoreThanOneStream;

  if (AnalyzeWith(*handle, std::make_unique<zrapiAnalysisPower>()) != 0) return kMswfPowerAnalysisFailed;
  const auto* power = dynamic_cast<const zrapiResultPower*>(handle->currentResult);
  if (power == nullptr) return kMswfPowerAnalysisFailed;

  WaveformRecord record = RecordFromAnalysis(*handle->capturedData, *power);
  measured.lengthUs = record.sampleCount / kSamplesPerUs;
  measured.headGapUs = record.headGapSamples / kSamplesPerUs;
  measured.tailGapUs = record.tailGapSamples / kSamplesPerUs;
  measured.burstPeakToAverageDb = record.burstPeakToAverageDb;
  measured.averagePowerDbm = record.averagePowerDbm;
  StoreGeneratorWaveform(modFileName, std::move(record));
  return kMswfSuccess;
}

bool StoreGeneratorWaveform(std::string_view name, WaveformRecord record) {
  return Generator().store.try_emplace(std::string(name), std::move(record)).second;
}

int GenerateMultiSegmentWaveform(const char* modFileName, int waveformCount,
                                 const char* const* waveformFileNames, const double* powerAdjustDb,
                                 const int* overlapUs, int* totalLengthUs, int* remainingUs,
                                 int markerMode, bool* markerWritten) {
  if (markerWritten != nullptr) *markerWritten = false;
  if (waveformCount < 0 || totalLengthUs == nullptr || remainingUs == nullptr) return kMswfInvalidArgument;
  if (waveformCount > 0 && (waveformFileNames == nullptr || powerAdjustDb == nullptr || overlapUs == nullptr)) {
    return kMswfInvalidArgument;
  }
  // An adjustment whose amplitude is not a finite number would write
  // samples that are not numbers.
  for (int i = 0; i < waveformCount; ++i) {
    if (!std::isfinite(powerAdjustDb[i]) || !std::isfinite(std::pow(10.0, powerAdjustDb[i] / 20.0))) {
      return kMswfInvalidArgument;
    }
  }
  *totalLengthUs = 0;
  *remainingUs = 0;
  const auto& store = Generator().store;
  if (store.empty()) return kMswfSuccess;

  std::vector<GenerationEntry> entries(static_cast<std::size_t>(waveformCount));
  for (int i = 0; i < waveformCount; ++i) {
    GenerationEntry& entry = entries[static_cast<std::size_t>(i)];
    entry.name = waveformFileNames[i];
    if (entry.name != nullptr) {
      auto it = store.find(std::string_view(entry.name));
      if (it != store.end()) entry.record = &it->second;
    }
    entry.powerAdjustDb = powerAdjustDb[i];
    entry.overlapUs = overlapUs[i];
  }
  const GenerationPlan plan = PlanMultiSegmentWaveform(entries, markerMode);
  for (const std::string& warning : plan.warnings) std::fputs(warning.c_str(), stdout);
  std::fflush(stdout);
  if (plan.totalSamples > INT_MAX) return kMswfNoMemory;

  BorrowedCapture output;
  FillCapture(plan, output.capture);
  *totalLengthUs = plan.totalLengthUs;
  *remainingUs = plan.remainingUs;
  if (modFileName == nullptr) return kMswfSuccess;

  // The marker text goes to a temporary file first and takes the marker
  // file's name only once the ".mod" file is saved, so a failed save, a
  // full disk or a process killed on the way leaves the previous pair of
  // files as it was. A marker file that cannot be written is not an error
  // of the generator: the ".mod" file is still saved and its result
  // returned, and `markerWritten` tells the caller.
  zrcommon::WholeFileWriter marker;
  std::string reason;
  bool markerReady = marker.Open(MarkerFileNameFor(modFileName), reason, zrcommon::WholeFileWriter::Mode::kText);
  if (markerReady) {
    markerReady = std::fwrite(plan.markerText.data(), 1, plan.markerText.size(), marker.File()) ==
                  plan.markerText.size();
  }
  const int saved = output.capture.Save(modFileName);
  if (saved != 0) return saved;
  if (markerReady && marker.Commit(reason) && markerWritten != nullptr) *markerWritten = true;
  return saved;
}

const WaveformRecord* StoredWaveform(std::string_view name) {
  const auto& store = Generator().store;
  const auto it = store.find(name);
  return it == store.end() ? nullptr : &it->second;
}

int StoredWaveformCount() { return static_cast<int>(Generator().store.size()); }

void ClearGeneratorStore() {
  WaveformGeneratorState& generator = Generator();
  generator.store.clear();
  std::vector<double>().swap(generator.outputReal);
  std::vector<double>().swap(generator.outputImag);
}

std::string SelfTestInputFile() {
  return (std::filesystem::temp_directory_path() / "Waveforms_ZR6050Ext" / "wave1.mod").string();
}

std::string SelfTestOutputFile() {
  return (std::filesystem::temp_directory_path() / "mswf_generated.mod").string();
}

int RunGeneratorSelfTest() {
  zrapiHndl* handle = GeneratorHandle();
  if (handle == nullptr) return kMswfLoadFailed;
  std::string input;
  std::string output;
  try {
    input = SelfTestInputFile();
    output = SelfTestOutputFile();
  } catch (const std::filesystem::filesystem_error&) {
    return kMswfLoadFailed;  // the platform has no temporary folder to read from
  }
  if (!LoadIntoGenerator(*handle, input.c_str())) return kMswfLoadFailed;

  const zrapiCapture working(*handle->capturedData);
  const std::int64_t n = working.numSamples;
  if (2 * n > INT_MAX) return kMswfNoMemory;
  zrapiCapture doubled;
  doubled.realSamples = AllocateSamples(2 * n);
  doubled.imagSamples = AllocateSamples(2 * n);
  doubled.numSamples = static_cast<int>(2 * n);
  for (std::int64_t k = 0; k < n; ++k) {
    const double re = working.realSamples[k];
    const double im = working.imagSamples != nullptr ? working.imagSamples[k] : 0.0;
    doubled.realSamples[k] = re;
    doubled.imagSamples[k] = im;
    doubled.realSamples[n + k] = 2.0 * re;
    doubled.imagSamples[n + k] = 2.0 * im;
  }
  return doubled.Save(output.c_str());
}

}  // namespace zr6050ext

using zr6050ext::Guarded;

extern "C" ZR6050EXT_API int MSWF_AddWaveform(const char* modFileName, double* lengthUs, double* headGapUs,
                                              double* tailGapUs, double* burstPeakToAverageDb,
                                              double* averagePowerDbm) {
  return Guarded([&] {
    if (lengthUs == nullptr || headGapUs == nullptr || tailGapUs == nullptr || burstPeakToAverageDb == nullptr) {
      return zr6050ext::kMswfInvalidArgument;
    }
    zr6050ext::AddedWaveform measured;
    const int rc = zr6050ext::AddGeneratorWaveform(modFileName, measured);
    if (rc != 0) return rc;
    *lengthUs = measured.lengthUs;
    *headGapUs = measured.headGapUs;
    *tailGapUs = measured.tailGapUs;
    *burstPeakToAverageDb = measured.burstPeakToAverageDb;
    if (averagePowerDbm != nullptr) *averagePowerDbm = measured.averagePowerDbm;
    return 0;
  });
}

extern "C" ZR6050EXT_API int MSWF_GenerateMultiSegmentWaveform(const char* modFileName, int waveformCount,
                                                               const char* const* waveformFileNames,
                                                               const double* powerAdjustDb,
                                                               const int* overlapUs, int* totalLengthUs,
                                                               int* remainingUs, int markerMode) {
  return Guarded([&] {
    return zr6050ext::GenerateMultiSegmentWaveform(modFileName, waveformCount, waveformFileNames, powerAdjustDb,
                                                   overlapUs, totalLengthUs, remainingUs, markerMode);
  });
}

extern "C" ZR6050EXT_API int MSWF_ClearAll(void) {
  zr6050ext::ClearGeneratorStore();
  return 0;
}

extern "C" ZR6050EXT_API int MSWF_Generate(void) { return Guarded([] { return zr6050ext::RunGeneratorSelfTest(); }); }
