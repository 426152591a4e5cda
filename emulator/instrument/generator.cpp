// The generator of the virtual tester: ZREXT_LoadMultiSegmentWaveFile,
// ZREXT_VsgSingleSegmentPlay and ZREXT_VsgSingleSegmentStop.
//
// A load reads the ".mod" waveform (a capture file at 80 MS/s) into sample
// memory and the marker file's segments beside it; a play sends one segment
// over and over at the frequency, level and port SetTxRx applied, until a
// stop or the next generator operation (load or PER sweep).
#include <algorithm>
#include <cmath>
#include <string>

#include "ZRapiExt.h"
#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "files/capture_file.h"
#include "instrument/extension_state.h"
#include "instrument/generator_state.h"
#include "instrument/instrument_state.h"

namespace emu {
namespace {

// Window of the power average that finds a segment's active span, and how
// far below the peak the span ends.
constexpr int kActiveWindowSamples = 16;  // 0.2 µs
constexpr double kActiveThreshold = 0.01;  // -20 dB

void ResetGenerator() { Generator() = GeneratorState(); }
const bool kRegistered = RegisterReset(&ResetGenerator);

// Visits the power of every sample averaged over a window centred on it
// (shortened at the ends), with a running sum.
template <class Visit>
void ForEachAveragedPower(const std::complex<double>* s, std::int64_t count, Visit&& visit) {
  constexpr std::int64_t half = kActiveWindowSamples / 2;
  double sum = 0.0;
  for (std::int64_t j = 0; j < std::min(count, half); ++j) sum += std::norm(s[j]);
  for (std::int64_t k = 0; k < count; ++k) {
    const std::int64_t lo = std::max<std::int64_t>(0, k - half);
    const std::int64_t hi = std::min(count, k + half);
    visit(k, std::max(sum, 0.0) / static_cast<double>(hi - lo));
    if (k + half < count) sum += std::norm(s[k + half]);
    if (k - half >= 0) sum -= std::norm(s[k - half]);
  }
}

double ActivePowerMw(const std::complex<double>* s, std::int64_t count) {
  double peak = 0.0;
  ForEachAveragedPower(s, count, [&](std::int64_t, double p) { peak = std::max(peak, p); });
  if (peak <= 0.0) return 0.0;
  std::int64_t first = -1;
  std::int64_t last = -1;
  ForEachAveragedPower(s, count, [&](std::int64_t k, double p) {
    if (p < peak * kActiveThreshold) return;
    if (first < 0) first = k;
    last = k;
  });
  double energy = 0.0;
  for (std::int64_t k = first; k <= last; ++k) energy += std::norm(s[k]);
  return energy / static_cast<double>(last - first + 1);
}

int LoadWaveform(const char* modFileName, const char* markerFileName) {
  if (modFileName == nullptr || markerFileName == nullptr) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_LoadMultiSegmentWaveFile: a file name is null");
  }
  zrapiCapture waveform;
  std::string error;
  if (LoadCaptureFile(modFileName, waveform, error) != 0) {
    return ExtFail(ZREXT_ERR_FILE, "ZREXT_LoadMultiSegmentWaveFile: %s", error.c_str());
  }
  if (waveform.sampleRate != kGeneratorSampleRate) {
    return ExtFail(ZREXT_ERR_FILE, "ZREXT_LoadMultiSegmentWaveFile: %s: sample rate %g Hz, the generator plays 80 MS/s",
                   modFileName, waveform.sampleRate);
  }
  if (waveform.numSamples > kGeneratorMemorySamples) {
    return ExtFail(ZREXT_ERR_FILE, "ZREXT_LoadMultiSegmentWaveFile: %s: %d samples exceed the generator memory of %lld",
                   modFileName, waveform.numSamples, static_cast<long long>(kGeneratorMemorySamples));
  }
  MarkerFileContents contents;
  if (LoadMarkerFile(markerFileName, waveform.numSamples, contents, error) != 0) {
    return ExtFail(ZREXT_ERR_FILE, "ZREXT_LoadMultiSegmentWaveFile: %s", error.c_str());
  }

  GeneratorState loaded;
  loaded.loaded = true;
  loaded.modFile = modFileName;
  loaded.markerFile = markerFileName;
  loaded.samples.resize(static_cast<std::size_t>(std::max(waveform.numSamples, 0)));
  for (std::size_t k = 0; k < loaded.samples.size(); ++k) {
    const double i = waveform.realSamples != nullptr ? waveform.realSamples[k] : 0.0;
    const double q = waveform.imagSamples != nullptr ? waveform.imagSamples[k] : 0.0;
    loaded.samples[k] = {i, q};
  }
  for (const GeneratorSegment& segment : contents.segments) {
    loaded.segments.push_back({segment, ActivePowerMw(loaded.samples.data() + segment.start, segment.length)});
  }
  loaded.markers = std::move(contents.markers);
  Generator() = std::move(loaded);
  return 0;
}

}  // namespace

GeneratorState& Generator() {
  static GeneratorState state;
  return state;
}

const LoadedSegment* FindSegment(long long segmentIndex) {
  for (const LoadedSegment& segment : Generator().segments) {
    if (segment.where.index == segmentIndex) return &segment;
  }
  return nullptr;
}

std::vector<std::complex<double>> SegmentAtLevel(const LoadedSegment& segment, double levelDbm) {
  const auto& samples = Generator().samples;
  const auto begin = samples.begin() + segment.where.start;
  std::vector<std::complex<double>> out(begin, begin + segment.where.length);
  if (segment.activePowerMw > 0.0) {
    const double gain = std::sqrt(std::pow(10.0, levelDbm / 10.0) / segment.activePowerMw);
    for (auto& s : out) s *= gain;
  }
  return out;
}

zrapiGeneratorSettings AppliedGeneratorSettings() {
  const zrapiHndl* hndl = Ext().hndl;
  if (hndl == nullptr || hndl->emu == nullptr) return zrapiGeneratorSettings();
  return hndl->emu->appliedTx;
}

}  // namespace emu

extern "C" {

int ZREXT_LoadMultiSegmentWaveFile(const char* modFileName, const char* markerFileName) {
  return emu::ExtGuard("ZREXT_LoadMultiSegmentWaveFile", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_LoadMultiSegmentWaveFile",
                               emu::JournalArgs().Add("modFile", modFileName).Add("markerFile", markerFileName))) {
      return rc;
    }
    return emu::LoadWaveform(modFileName, markerFileName);
  });
}

int ZREXT_VsgSingleSegmentPlay(unsigned int segmentIndex, int repeatCount) {
  return emu::ExtGuard("ZREXT_VsgSingleSegmentPlay", [&]() -> int {
    const std::string segment = std::to_string(segmentIndex);
    if (int rc = emu::ExtEnter("ZREXT_VsgSingleSegmentPlay",
                               emu::JournalArgs().Add("segment", segment.c_str()).Add("repeatCount", repeatCount))) {
      return rc;
    }
    emu::GeneratorState& generator = emu::Generator();
    if (!generator.loaded) {
      return emu::ExtFail(ZREXT_ERR_GENERATOR, "ZREXT_VsgSingleSegmentPlay: no multi-segment waveform is loaded");
    }
    if (emu::FindSegment(segmentIndex) == nullptr) {
      return emu::ExtFail(ZREXT_ERR_GENERATOR, "ZREXT_VsgSingleSegmentPlay: segment %u is not defined in %s",
                          segmentIndex, generator.markerFile.c_str());
    }
    generator.playing = true;
    generator.playingSegment = static_cast<int>(segmentIndex);
    generator.repeatCount = repeatCount;
    return 0;
  });
}

int ZREXT_VsgSingleSegmentStop(void) {
  return emu::ExtGuard("ZREXT_VsgSingleSegmentStop", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_VsgSingleSegmentStop", "")) return rc;
    emu::GeneratorState& generator = emu::Generator();
    generator.playing = false;
    generator.playingSegment = -1;
    generator.repeatCount = 0;
    return 0;
  });
}

}  // extern "C"
