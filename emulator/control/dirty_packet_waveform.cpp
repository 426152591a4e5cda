// The LE dirty-packet waveform: twenty LE 1M packets, each from a
// transmitter with the impairments of one of ten set-ups, laid out as the
// dirty-packet playback's marker file expects.
#include <cmath>
#include <string>
#include <vector>

#include "bluetooth/bt_modulator.h"
#include "bluetooth/bt_packet.h"
#include "control/emulator_hooks.h"
#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "instrument/generator_state.h"

namespace {

constexpr int kSegments = 20;
constexpr long long kSegmentSamples = 100000;
constexpr long long kClosingSamples = 48800;
constexpr long long kPacketOffset = 80;  // where the segment's marker starts

// Ten set-ups spanning the dirty transmitter's ranges of the LE receiver
// tests (RF-PHY.TS, receiver sensitivity with a dirty transmitter): carrier
// offset within +-150 kHz, modulation index 0.45 to 0.55, symbol timing
// within +-50 ppm, and in three of them a drift of 10 kHz over the packet.
// The values are this model's choice within those ranges.
struct Setup {
  double offsetHz, index, ppm, driftHz;
};
constexpr Setup kSetups[10] = {
    {100e3, 0.45, -50.0, 0.0}, {19e3, 0.48, -50.0, 0.0}, {-3e3, 0.46, -20.0, 0.0}, {1e3, 0.52, 20.0, 0.0},
    {100e3, 0.53, 50.0, 0.0},  {-150e3, 0.54, -50.0, 0.0}, {-90e3, 0.52, 50.0, 0.0}, {-50e3, 0.55, -20.0, 10e3},
    {90e3, 0.45, 20.0, 10e3},  {150e3, 0.50, 0.0, -10e3}};

}  // namespace

extern "C" {

int ZREMU_LeDirtySetup(int k, double* offsetHz, double* modulationIndex, double* symbolTimingPpm, double* driftHz) {
  if (k < 0 || k >= 10) return -1;
  if (offsetHz != nullptr) *offsetHz = kSetups[k].offsetHz;
  if (modulationIndex != nullptr) *modulationIndex = kSetups[k].index;
  if (symbolTimingPpm != nullptr) *symbolTimingPpm = kSetups[k].ppm;
  if (driftHz != nullptr) *driftHz = kSetups[k].driftHz;
  return 0;
}

int ZREMU_WriteLeDirtyPacketWaveform(const char* fileName) {
  return emu::GuardCall(1, [&] {
    if (fileName == nullptr) return -1;
    const long long total = kSegments * kSegmentSamples + kClosingSamples;
    std::vector<double> re(static_cast<std::size_t>(total), 0.0);
    std::vector<double> im(re.size(), 0.0);
    emu::bt::LePacketSettings packet;
    const emu::bt::LePacket bits = emu::bt::BuildLePacket(packet);
    for (int k = 0; k < kSegments; ++k) {
      const Setup& s = kSetups[k % 10];
      emu::bt::ModulatorSettings m;
      m.offsetHz = s.offsetHz;
      m.modulationIndex = s.index;
      m.symbolTimingPpm = s.ppm;
      m.driftHz = s.driftHz;
      const auto samples = emu::bt::ToTesterRate(emu::bt::ModulateLe(bits, false, m));
      const long long at = k * kSegmentSamples + kPacketOffset;
      for (std::size_t n = 0; n < samples.size() && static_cast<long long>(n) + at < (k + 1) * kSegmentSamples; ++n) {
        re[static_cast<std::size_t>(at) + n] = samples[n].real();
        im[static_cast<std::size_t>(at) + n] = samples[n].imag();
      }
    }
    zrapiCapture waveform;
    waveform.AssignSamples(re.data(), im.data(), static_cast<int>(re.size()));
    waveform.sampleRate = emu::kGeneratorSampleRate;
    std::string error;
    return emu::SaveCaptureFile(waveform, fileName, error);
  });
}

}  // extern "C"
