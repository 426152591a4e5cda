// The DUT transmitter: builds the bursts it sends (tone, noise, a file, given
// samples or 802.11a/g packets) at its output level with its impairments,
// an optional spur, and the white noise it adds.
#include "dut/transmitter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>

#include "control/emulator_hooks.h"
#include "control/zremu_dut.h"
#include "dut/bluetooth_packet_source.h"
#include "dut/dsss_packet_source.h"
#include "dut/impairments.h"
#include "dut/ofdm_packet_source.h"
#include "dut/random_source.h"
#include "files/capture_file.h"
#include "wlan/ofdm/ofdm_params.h"
#include "zrcommon/bounded_format.h"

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
  va_list args;
  va_start(args, format);
  State().lastError = zrcommon::FormatTextV(zrcommon::kTextLimit, format, args);
  va_end(args);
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
  // A recording at any rate is played at the tester's 80 MS/s.
  if (LoadCaptureFile(c.burstFile, file, error, kTesterRateHz) != 0) {
    Refuse(2, "ZREMU_DutSetTransmitter: %s", error.c_str());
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

OfdmPacketSettings OfdmSettings(const ZREMU_DutTransmitter& c) {
  if (phy::ofdm::FindRate(c.ofdmRateMbps) == nullptr) {
    Refuse(1, "ZREMU_DutSetTransmitter: ofdmRateMbps = %d is not an 802.11a/g rate (6, 9, 12, 18, 24, 36, 48 or 54)",
           c.ofdmRateMbps);
  }
  // A generated payload needs room for the packet counter and the FCS.
  const int minLength = c.psdu != nullptr ? 1 : kMinGeneratedPsdu;
  if (c.psduLength < minLength || c.psduLength > 4095) {
    Refuse(1, "ZREMU_DutSetTransmitter: psduLength = %d is outside %d to 4095 octets", c.psduLength, minLength);
  }
  if (c.ofdmPayload != ZREMU_PAYLOAD_RANDOM && c.ofdmPayload != ZREMU_PAYLOAD_COUNTER) {
    Refuse(1, "ZREMU_DutSetTransmitter: ofdmPayload = %d is neither ZREMU_PAYLOAD_RANDOM nor ZREMU_PAYLOAD_COUNTER",
           c.ofdmPayload);
  }
  if (c.ofdmScramblerSeed < 0 || c.ofdmScramblerSeed > 127) {
    Refuse(1, "ZREMU_DutSetTransmitter: ofdmScramblerSeed = %d is outside 0 (per packet) to 127",
           c.ofdmScramblerSeed);
  }
  OfdmPacketSettings settings;
  settings.rateMbps = c.ofdmRateMbps;
  settings.psduLength = c.psduLength;
  if (c.psdu != nullptr) settings.givenPsdu.assign(c.psdu, c.psdu + c.psduLength);
  settings.counterPayload = c.ofdmPayload == ZREMU_PAYLOAD_COUNTER;
  settings.scramblerSeed = c.ofdmScramblerSeed;
  settings.seed = c.seed;
  return settings;
}

DsssPacketSettings DsssSettings(const ZREMU_DutTransmitter& c) {
  const auto rate = wlan::dsss::RateFromMbps(c.dsssRateMbps);
  if (!rate) {
    Refuse(1, "ZREMU_DutSetTransmitter: dsssRateMbps = %g is not an 802.11b rate (1, 2, 5.5 or 11)", c.dsssRateMbps);
  }
  if (c.dsssLongPreamble == 0 && *rate == wlan::dsss::Rate::k1Mbps) {
    Refuse(1, "ZREMU_DutSetTransmitter: 1 Mbit/s needs the long preamble (dsssLongPreamble = 1)");
  }
  RequireRange("dsssRampOnUs", c.dsssRampOnUs, 0.0, 10.0);
  RequireRange("dsssRampOffUs", c.dsssRampOffUs, 0.0, 10.0);
  if (c.dsssRampShape != 0 && c.dsssRampShape != 1) {
    Refuse(1, "ZREMU_DutSetTransmitter: dsssRampShape = %d is neither 0 (raised cosine) nor 1 (linear)", c.dsssRampShape);
  }
  DsssPacketSettings settings;
  settings.rate = *rate;
  settings.longPreamble = c.dsssLongPreamble != 0;
  const auto shape = static_cast<wlan::dsss::RampShape>(c.dsssRampShape);
  settings.rampOn = {c.dsssRampOnUs * 1e-6, shape};
  settings.rampOff = {c.dsssRampOffUs * 1e-6, shape};
  // The PSDU as an 802.11a/g DUT makes it (its rate and scrambler unused).
  ZREMU_DutTransmitter psdu = c;
  psdu.ofdmRateMbps = 54;
  psdu.ofdmScramblerSeed = 1;
  settings.psdu = OfdmSettings(psdu);
  return settings;
}

Impairments ImpairmentSettings(const ZREMU_DutTransmitter& c) {
  Impairments imp;
  imp.levelMw = std::pow(10.0, c.levelDbm / 10.0);
  RequireRange("clockPpm", c.clockPpm, -200.0, 200.0);
  imp.clockPpm = c.clockPpm;
  RequireRange("iqGainDb", c.iqGainDb, -6.0, 6.0);
  RequireRange("iqPhaseDeg", c.iqPhaseDeg, -30.0, 30.0);
  imp.iqGainDb = c.iqGainDb;
  imp.iqPhaseDeg = c.iqPhaseDeg;
  if (c.addDcOffset != 0) {
    RequireRange("dcOffsetDbc", c.dcOffsetDbc, -100.0, 0.0);
    imp.dcOffset = true;
    imp.dcOffsetDbc = c.dcOffsetDbc;
  }
  RequireRange("phaseNoiseRmsDeg", c.phaseNoiseRmsDeg, 0.0, 30.0);
  if (c.phaseNoiseRmsDeg > 0.0) {
    RequireRange("phaseNoiseCornerHz", c.phaseNoiseCornerHz, 1e3, 10e6);
    imp.phaseNoiseRmsDeg = c.phaseNoiseRmsDeg;
    imp.phaseNoiseCornerHz = c.phaseNoiseCornerHz;
  }
  if (c.multipathTaps < 0 || c.multipathTaps > ZREMU_DUT_MAX_TAPS) {
    Refuse(1, "ZREMU_DutSetTransmitter: multipathTaps = %d is outside 0 to %d", c.multipathTaps, ZREMU_DUT_MAX_TAPS);
  }
  for (int k = 0; k < c.multipathTaps; ++k) {
    RequireRange("multipathDelayNs", c.multipathDelayNs[k], 0.0, 2000.0);
    RequireRange("multipathGainDb", c.multipathGainDb[k], -60.0, 10.0);
    RequireRange("multipathPhaseDeg", c.multipathPhaseDeg[k], -360.0, 360.0);
    imp.multipath.push_back({c.multipathDelayNs[k] * 1e-9,
                             std::polar(std::pow(10.0, c.multipathGainDb[k] / 20.0),
                                        c.multipathPhaseDeg[k] * std::numbers::pi / 180.0)});
  }
  RequireRange("tiltDb", c.tiltDb, -20.0, 20.0);
  imp.tiltDb = c.tiltDb;
  if (c.addPaCompression != 0) {
    RequireRange("paBackoffDb", c.paBackoffDb, -10.0, 40.0);
    RequireRange("paSmoothness", c.paSmoothness, 0.5, 20.0);
    imp.paCompression = true;
    imp.paBackoffDb = c.paBackoffDb;
    imp.paSmoothness = c.paSmoothness;
  }
  return imp;
}

// Everything that makes burst number k: the waveform before impairments
// (one for every burst, or an 802.11a/g packet per burst), the impairments
// and the spur.
struct BurstRecipe {
  std::vector<Complex> fixed;
  std::optional<OfdmPacketSettings> ofdm;
  std::optional<BluetoothPacketSettings> bluetooth;
  std::optional<DsssPacketSettings> dsss;
  Impairments impairments;
  bool spur = false;
  double spurOffsetHz = 0.0;
  double spurAmplitude = 0.0;
  std::uint64_t seed = 0;

  bool Varies() const {
    return impairments.phaseNoiseRmsDeg > 0.0 ||
           (ofdm && (ofdm->givenPsdu.empty() || ofdm->scramblerSeed == 0)) ||
           (bluetooth && bluetooth->whitening && bluetooth->type->family == bt::Family::BrEdr) ||
           (dsss && dsss->psdu.givenPsdu.empty());
  }

  std::vector<Complex> Make(std::uint64_t index) const {
    const std::vector<Complex> raw = ofdm        ? PacketSamples(*ofdm, index)
                                     : bluetooth ? BluetoothPacketSamples(*bluetooth, index)
                                     : dsss      ? DsssPacketSamples(*dsss, index)
                                                 : fixed;
    const auto [first, last] = ActiveSpan(raw);
    RandomSource random(seed * 0xD6E8FEB86659FD93ull ^ (index + 1) * 0x9E3779B97F4A7C15ull);
    std::vector<Complex> burst = ApplyImpairments(raw, first, last, impairments, kSampleRateHz, random);
    if (spur) {
      for (std::size_t n = first; n < std::min(last, burst.size()); ++n) burst[n] += spurAmplitude * Tone(spurOffsetHz, n);
    }
    return burst;
  }
};

class RecipeBursts : public BurstSource {
 public:
  RecipeBursts(BurstRecipe recipe, std::size_t length) : recipe_(std::move(recipe)), length_(length) {}
  std::vector<Complex> Burst(std::uint64_t index) const override {
    std::vector<Complex> burst = recipe_.Make(index);
    burst.resize(length_);
    return burst;
  }

 private:
  BurstRecipe recipe_;
  std::size_t length_;
};

Emission BuildEmission(const ZREMU_DutTransmitter& c) {
  RequireRange("levelDbm", c.levelDbm, -150.0, 40.0);
  RequireRange("carrierHz", c.carrierHz, 1e6, 100e9);
  RequireRange("idleUs", c.idleUs, 0.0, 10e6);
  RequireRange("cfoHz", c.cfoHz, -1e6, 1e6);
  if (c.port != 2 && c.port != 3) Refuse(1, "ZREMU_DutSetTransmitter: port %d is not an RF port (2 or 3)", c.port);
  BurstRecipe recipe;
  recipe.seed = c.seed;
  recipe.impairments = ImpairmentSettings(c);
  RandomSource random(c.seed);
  switch (c.waveform) {
    case ZREMU_DUT_TONE_BURST:
    case ZREMU_DUT_NOISE_BURST:
      recipe.fixed = GeneratedBurst(c, random);
      break;
    case ZREMU_DUT_FILE_BURST:
    case ZREMU_DUT_SAMPLES_BURST:
      recipe.fixed = GivenBurst(c);
      break;
    case ZREMU_DUT_OFDM_BURST:
      recipe.ofdm = OfdmSettings(c);
      break;
    case ZREMU_DUT_BLUETOOTH_BURST: {
      BluetoothPacketSettings settings;
      std::string error;
      if (!BluetoothSettingsOf(c, settings, error)) Refuse(1, "%s", error.c_str());
      recipe.bluetooth = std::move(settings);
      break;
    }
    case ZREMU_DUT_DSSS_BURST:
      recipe.dsss = DsssSettings(c);
      break;
    default:
      Refuse(1, "ZREMU_DutSetTransmitter: waveform %d is not a DUT waveform", c.waveform);
  }
  const double levelMw = recipe.impairments.levelMw;
  if (c.addSpur != 0) {
    RequireRange("spurOffsetHz", c.spurOffsetHz, -kMaxOffsetHz, kMaxOffsetHz);
    RequireRange("spurDbc", c.spurDbc, -150.0, 20.0);
    recipe.spur = true;
    recipe.spurOffsetHz = c.spurOffsetHz;
    recipe.spurAmplitude = std::sqrt(levelMw * std::pow(10.0, c.spurDbc / 10.0));
  }
  Emission emission;
  if (c.addNoise != 0) {
    RequireRange("snrDb", c.snrDb, -20.0, 200.0);
    // Noise of the given power within snrBandwidthHz: its density spread
    // over the whole 80 MHz the analyser records.
    double bandShare = 1.0;
    if (c.snrBandwidthHz != 0.0) {
      RequireRange("snrBandwidthHz", c.snrBandwidthHz, 1e3, kSampleRateHz);
      bandShare = kSampleRateHz / c.snrBandwidthHz;
    }
    emission.noiseMw = levelMw * std::pow(10.0, -c.snrDb / 10.0) * bandShare;
  }
  emission.samples = recipe.Make(0);
  if (recipe.Varies()) emission.bursts = std::make_shared<RecipeBursts>(recipe, emission.samples.size());
  emission.periodSamples =
      static_cast<long long>(emission.samples.size()) + std::llround(c.idleUs * kSamplesPerUs);
  emission.carrierHz = (c.carrierHz + c.cfoHz) + c.carrierHz * c.clockPpm * 1e-6;
  emission.port = c.port;
  emission.seed = c.seed;
  return emission;
}

}  // namespace

const Emission* DutEmission() {
  const auto& emission = State().emission;
  return emission ? &*emission : nullptr;
}

int MakeEmission(const ZREMU_DutTransmitter& config, Emission& emission, std::string& error) {
  try {
    emission = BuildEmission(config);
    return 0;
  } catch (const Refusal& refusal) {
    error = State().lastError;
    return refusal.code;
  } catch (const std::bad_alloc&) {
    error = "ZREMU_DutSetTransmitter: out of memory";
    return 1;
  } catch (const std::exception& e) {
    error = std::string("ZREMU_DutSetTransmitter: ") + e.what();
    return 1;
  }
}

void SetDutLastError(std::string text) { State().lastError = std::move(text); }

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
  config->ofdmRateMbps = 54;
  config->psduLength = 100;
  config->ofdmPayload = ZREMU_PAYLOAD_RANDOM;
  config->ofdmScramblerSeed = 0x5D;
  config->dcOffsetDbc = -30.0;
  config->phaseNoiseCornerHz = 100e3;
  config->paBackoffDb = 10.0;
  config->paSmoothness = 2.0;
  config->btPacket = ZREMU_BT_DH1;
  config->btPayloadOctets = -1;
  config->btPattern = ZREMU_BT_PRBS9;
  config->btLap = 0x9E8B33;
  config->btUap = 0x47;
  config->dsssRateMbps = 11.0;
  config->dsssLongPreamble = 1;
}

int ZREMU_DutSetTransmitter(const ZREMU_DutTransmitter* config) {
  auto& state = emu::State();
  state.lastError.clear();
  if (config == nullptr) {
    state.lastError = "ZREMU_DutSetTransmitter: config is null";
    return 1;
  }
  emu::Emission emission;
  if (const int code = emu::MakeEmission(*config, emission, state.lastError)) return code;
  emission.version = ++state.versions;
  state.emission = std::move(emission);
  return 0;
}

void ZREMU_DutOff(void) { emu::State().emission.reset(); }

const char* ZREMU_DutLastError(void) { return emu::State().lastError.c_str(); }

}  // extern "C"
