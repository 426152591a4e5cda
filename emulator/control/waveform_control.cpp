// Test burst files and the generator queries of the control interface.
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "instrument/generator_state.h"

namespace emu {
namespace {

double Uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

// Complex Gaussian samples by Box-Muller on a platform-independent uniform.
std::vector<std::complex<double>> NoiseBurst(int count, unsigned int seed) {
  std::mt19937_64 random(seed);
  std::vector<std::complex<double>> burst(static_cast<std::size_t>(count));
  const double twoPi = 6.283185307179586;
  for (auto& s : burst) {
    const double u1 = 1.0 - Uniform(random);  // (0, 1]
    const double u2 = Uniform(random);
    const double r = std::sqrt(-2.0 * std::log(u1));
    s = std::polar(r, twoPi * u2);
  }
  return burst;
}

std::vector<std::complex<double>> ToneBurst(int count, double offsetHz) {
  std::vector<std::complex<double>> burst(static_cast<std::size_t>(count));
  const double step = 6.283185307179586 * offsetHz / kGeneratorSampleRate;
  for (int k = 0; k < count; ++k) burst[static_cast<std::size_t>(k)] = std::polar(1.0, step * k);
  return burst;
}

bool Valid(const ZREMU_BurstShape& b) {
  return (b.kind == ZREMU_BURST_TONE || b.kind == ZREMU_BURST_NOISE) && std::isfinite(b.levelDbm) &&
         std::isfinite(b.toneOffsetHz) && b.headGapSamples >= 0 && b.burstSamples > 0 && b.tailGapSamples >= 0 &&
         static_cast<long long>(b.headGapSamples) + b.burstSamples + b.tailGapSamples <= kGeneratorMemorySamples;
}

}  // namespace
}  // namespace emu

extern "C" {

int ZREMU_WriteBurstFile(const char* fileName, const ZREMU_BurstShape* shape) {
  if (fileName == nullptr || shape == nullptr || !emu::Valid(*shape)) return -1;
  std::vector<std::complex<double>> burst = shape->kind == ZREMU_BURST_TONE
                                                ? emu::ToneBurst(shape->burstSamples, shape->toneOffsetHz)
                                                : emu::NoiseBurst(shape->burstSamples, shape->seed);
  double power = 0.0;
  for (const auto& s : burst) power += std::norm(s);
  power /= static_cast<double>(burst.size());
  const double gain = std::sqrt(std::pow(10.0, shape->levelDbm / 10.0) / power);
  const int total = shape->headGapSamples + shape->burstSamples + shape->tailGapSamples;
  std::vector<double> re(static_cast<std::size_t>(total), 0.0);
  std::vector<double> im(static_cast<std::size_t>(total), 0.0);
  for (std::size_t k = 0; k < burst.size(); ++k) {
    re[static_cast<std::size_t>(shape->headGapSamples) + k] = burst[k].real() * gain;
    im[static_cast<std::size_t>(shape->headGapSamples) + k] = burst[k].imag() * gain;
  }
  zrapiCapture capture;
  capture.AssignSamples(re.data(), im.data(), total);
  capture.sampleRate = emu::kGeneratorSampleRate;
  std::string error;
  return emu::SaveCaptureFile(capture, fileName, error);
}

int ZREMU_GeneratorSegmentCount(void) { return static_cast<int>(emu::Generator().segments.size()); }

int ZREMU_GeneratorSegment(int position, int* segmentIndex, long long* start, long long* length) {
  const auto& segments = emu::Generator().segments;
  if (position < 0 || position >= static_cast<int>(segments.size())) return -1;
  const emu::GeneratorSegment& where = segments[static_cast<std::size_t>(position)].where;
  if (segmentIndex != nullptr) *segmentIndex = where.index;
  if (start != nullptr) *start = where.start;
  if (length != nullptr) *length = where.length;
  return 0;
}

int ZREMU_GeneratorPlayingSegment(void) {
  const emu::GeneratorState& generator = emu::Generator();
  return generator.playing ? generator.playingSegment : -1;
}

}  // extern "C"
