// The DUT transmitter: builds the burst it sends (tone, noise, a file or
// given samples) at its output level, with an optional spur, and the white
// noise it adds.
#include "dut/transmitter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

#include "control/emulator_hooks.h"
#include "control/zremu_dut.h"
#include "dut/random_source.h"
#include "files/capture_file.h"

namespace emu {
namespace {

constexpr double kSampleRateHz = 80e6;
constexpr double kSamplesPerUs = 80.0;
constexpr double kMaxOffsetHz = 40e6;
// The part of a burst that counts for its level: within 40 dB of its peak.
constexpr double kActiveFloor = 1e-4;

struct TransmitterState {
  std::optional<Emission> emission;
  std::uint64_t versions = 0;
  std::string lastError;
};

TransmitterState& State() {
  static TransmitterState state;
  return state;
}

void ResetTransmitter() {
  const std::uint64_t versions = State().versions;
  State() = TransmitterState();
  State().versions = versions;  // caches keyed by version never see an old one again
}
const bool kRegistered = RegisterReset(&ResetTransmitter);

struct Refusal {
  int code;
};

[[noreturn]] void Refuse(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Refuse(int code, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  State().lastError = buffer;
  throw Refusal{code};
}

void RequireRange(const char* name, double value, double low, double high) {
  if (!(value >= low && value <= high)) {
    Refuse(1, "ZREMU_DutSetTransmitter: %s = %g is outside %g to %g", name, value, low, high);
  }
}

std::complex<double> Tone(double frequencyHz, std::size_t n) {
  return std::polar(1.0, 2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / kSampleRateHz);
}

std::vector<std::complex<double>> GeneratedBurst(const ZREMU_DutTransmitter& c, RandomSource& random) {
  RequireRange("burstUs", c.burstUs, 1.0 / kSamplesPerUs, 100000.0);
  const auto length = static_cast<std::size_t>(std::llround(c.burstUs * kSamplesPerUs));
  std::vector<std::complex<double>> burst(length);
  if (c.waveform == ZREMU_DUT_TONE_BURST) {
    RequireRange("toneOffsetHz", c.toneOffsetHz, -kMaxOffsetHz, kMaxOffsetHz);
    for (std::size_t n = 0; n < length; ++n) burst[n] = Tone(c.toneOffsetHz, n);
  } else {
    for (auto& sample : burst) sample = random.GaussianPair();
  }
  return burst;
}

std::vector<std::complex<double>> GivenBurst(const ZREMU_DutTransmitter& c) {
  if (c.waveform == ZREMU_DUT_SAMPLES_BURST) {
    if (c.burstReal == nullptr || c.burstLength < 1) {
      Refuse(1, "ZREMU_DutSetTransmitter: a samples burst needs burstReal and burstLength >= 1");
    }
    std::vector<std::complex<double>> burst(static_cast<std::size_t>(c.burstLength));
    for (std::size_t n = 0; n < burst.size(); ++n) {
      burst[n] = {c.burstReal[n], c.burstImag != nullptr ? c.burstImag[n] : 0.0};
    }
    return burst;
  }
  zrapiCapture file;
  std::string error;
  if (LoadCaptureFile(c.burstFile, file, error) != 0) {
    Refuse(2, "ZREMU_DutSetTransmitter: %s", error.c_str());
  }
  if (std::fabs(file.sampleRate - kSampleRateHz) > 1.0) {
    Refuse(2, "ZREMU_DutSetTransmitter: the burst file '%s' is sampled at %g Hz, not 80 MS/s",
           c.burstFile, file.sampleRate);
  }
  if (file.numSamples < 1) Refuse(2, "ZREMU_DutSetTransmitter: the burst file '%s' is empty", c.burstFile);
  std::vector<std::complex<double>> burst(static_cast<std::size_t>(file.numSamples));
  for (std::size_t n = 0; n < burst.size(); ++n) {
    burst[n] = {file.realSamples[n], file.imagSamples != nullptr ? file.imagSamples[n] : 0.0};
  }
  return burst;
}

// First and one past the last sample within 40 dB of the peak.
std::pair<std::size_t, std::size_t> ActiveSpan(const std::vector<std::complex<double>>& burst) {
  double peak = 0.0;
  for (const auto& s : burst) peak = std::max(peak, std::norm(s));
  std::size_t first = burst.size();
  std::size_t last = 0;
  for (std::size_t n = 0; n < burst.size(); ++n) {
    if (std::norm(burst[n]) >= peak * kActiveFloor) {
      first = std::min(first, n);
      last = n + 1;
    }
  }
  if (peak <= 0.0) Refuse(1, "ZREMU_DutSetTransmitter: the burst holds no signal");
  return {first, last};
}

Emission BuildEmission(const ZREMU_DutTransmitter& c) {
  RequireRange("levelDbm", c.levelDbm, -150.0, 40.0);
  RequireRange("carrierHz", c.carrierHz, 1e6, 100e9);
  RequireRange("idleUs", c.idleUs, 0.0, 10e6);
  RequireRange("cfoHz", c.cfoHz, -1e6, 1e6);
  if (c.port != 2 && c.port != 3) Refuse(1, "ZREMU_DutSetTransmitter: port %d is not an RF port (2 or 3)", c.port);
  RandomSource random(c.seed);
  std::vector<std::complex<double>> burst;
  switch (c.waveform) {
    case ZREMU_DUT_TONE_BURST:
    case ZREMU_DUT_NOISE_BURST:
      burst = GeneratedBurst(c, random);
      break;
    case ZREMU_DUT_FILE_BURST:
    case ZREMU_DUT_SAMPLES_BURST:
      burst = GivenBurst(c);
      break;
    default:
      Refuse(1, "ZREMU_DutSetTransmitter: waveform %d is not a DUT waveform", c.waveform);
  }
  const auto [first, last] = ActiveSpan(burst);
  double energy = 0.0;
  for (std::size_t n = first; n < last; ++n) energy += std::norm(burst[n]);
  const double levelMw = std::pow(10.0, c.levelDbm / 10.0);
  const double scale = std::sqrt(levelMw * static_cast<double>(last - first) / energy);
  for (auto& s : burst) s *= scale;
  if (c.addSpur != 0) {
    RequireRange("spurOffsetHz", c.spurOffsetHz, -kMaxOffsetHz, kMaxOffsetHz);
    RequireRange("spurDbc", c.spurDbc, -150.0, 20.0);
    const double amplitude = std::sqrt(levelMw * std::pow(10.0, c.spurDbc / 10.0));
    for (std::size_t n = first; n < last; ++n) burst[n] += amplitude * Tone(c.spurOffsetHz, n);
  }
  Emission emission;
  if (c.addNoise != 0) {
    RequireRange("snrDb", c.snrDb, -20.0, 200.0);
    emission.noiseMw = levelMw * std::pow(10.0, -c.snrDb / 10.0);
  }
  emission.periodSamples =
      static_cast<long long>(burst.size()) + std::llround(c.idleUs * kSamplesPerUs);
  emission.samples = std::move(burst);
  emission.carrierHz = c.carrierHz + c.cfoHz;
  emission.port = c.port;
  emission.seed = c.seed;
  return emission;
}

}  // namespace

const Emission* DutEmission() {
  const auto& emission = State().emission;
  return emission ? &*emission : nullptr;
}

}  // namespace emu

extern "C" {

void ZREMU_DutDefaults(ZREMU_DutTransmitter* config) {
  if (config == nullptr) return;
  *config = ZREMU_DutTransmitter{};
  config->waveform = ZREMU_DUT_TONE_BURST;
  config->burstUs = 100.0;
  config->toneOffsetHz = 1e6;
  config->levelDbm = 0.0;
  config->carrierHz = 2412e6;
  config->port = 2;
  config->idleUs = 20.0;
  config->snrDb = 40.0;
  config->spurDbc = -30.0;
  config->seed = 1;
}

int ZREMU_DutSetTransmitter(const ZREMU_DutTransmitter* config) {
  auto& state = emu::State();
  state.lastError.clear();
  if (config == nullptr) {
    state.lastError = "ZREMU_DutSetTransmitter: config is null";
    return 1;
  }
  try {
    emu::Emission emission = emu::BuildEmission(*config);
    emission.version = ++state.versions;
    state.emission = std::move(emission);
    return 0;
  } catch (const emu::Refusal& refusal) {
    return refusal.code;
  } catch (const std::bad_alloc&) {
    state.lastError = "ZREMU_DutSetTransmitter: out of memory";
    return 1;
  }
}

void ZREMU_DutOff(void) { emu::State().emission.reset(); }

const char* ZREMU_DutLastError(void) { return emu::State().lastError.c_str(); }

}  // extern "C"
