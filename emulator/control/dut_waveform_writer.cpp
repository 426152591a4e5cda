// Generator waveform files of what the modelled DUT sends: a synthesised
// packet with its impairments, ready for the generator to play.
#include <string>
#include <vector>

#include "control/emulator_hooks.h"
#include "control/zremu_dut.h"
#include "dut/transmitter.h"
#include "files/capture_file.h"
#include "instrument/generator_state.h"

extern "C" {

int ZREMU_DutWriteWaveform(const ZREMU_DutTransmitter* config, unsigned int burstNumber, const char* fileName) {
  return emu::GuardCall(1, [&] {
    emu::SetDutLastError("");
    if (config == nullptr || fileName == nullptr) {
      emu::SetDutLastError("ZREMU_DutWriteWaveform: config and fileName must not be null");
      return 1;
    }
    emu::Emission emission;
    std::string error;
    if (const int code = emu::MakeEmission(*config, emission, error)) {
      emu::SetDutLastError(error);
      return code;
    }
    if (emission.periodSamples > emu::kGeneratorMemorySamples) {
      emu::SetDutLastError("ZREMU_DutWriteWaveform: " + std::to_string(emission.periodSamples) +
                           " samples exceed the generator's memory of " +
                           std::to_string(emu::kGeneratorMemorySamples));
      return 3;
    }
    const std::vector<std::complex<double>> burst =
        emission.bursts != nullptr ? emission.bursts->Burst(burstNumber) : emission.samples;
    std::vector<double> re(static_cast<std::size_t>(emission.periodSamples), 0.0);
    std::vector<double> im(re.size(), 0.0);
    for (std::size_t n = 0; n < burst.size(); ++n) {
      re[n] = burst[n].real();
      im[n] = burst[n].imag();
    }
    zrapiCapture waveform;
    waveform.AssignSamples(re.data(), im.data(), static_cast<int>(re.size()));
    waveform.sampleRate = emu::kGeneratorSampleRate;
    waveform.freqCenterHz = config->carrierHz;
    if (emu::SaveCaptureFile(waveform, fileName, error) != 0) {
      emu::SetDutLastError("ZREMU_DutWriteWaveform: " + error);
      return 3;
    }
    return 0;
  });
}

}  // extern "C"
