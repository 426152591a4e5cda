// Sequence capture of the extension API: a sequence of steps is built and
// checked against the tester's limits, armed, and collected into the
// capture record of the handle given to ZREXT_Init. What the analyser
// records is modelled in analyser_model.h.
//
// Limits: 1 to 32 steps; per step a reference level of -60 to +30 dBm, a
// packet capture length of 1 to 1023 us, step mode 1 (free run) or 3
// (triggered), 0 to 255 packets skipped, 1 to 255 packets; the whole
// sequence within the capture memory of 2^25 samples; a trigger level of
// -100 to +10 dB relative to the reference level; the analyser tunes
// 2300 to 2600 MHz and 4800 to 6100 MHz.
#include "instrument/sequence_capture.h"

#include <cmath>
#include <cstdint>

#include "ZRapiExt.h"
#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "dut/transmitter.h"
#include "instrument/analyser_model.h"
#include "instrument/extension_state.h"
#include "instrument/generator_loopback.h"
#include "instrument/instrument_state.h"

namespace emu {
namespace {

constexpr int kMaxSteps = 32;
constexpr long long kCaptureMemorySamples = 1LL << 25;

struct SequenceState {
  bool built = false;
  bool armed = false;
  SequenceSetup setup;
  std::uint64_t captures = 0;
  double lastRefLevelDbm = 0.0;
};

SequenceState& State() {
  static SequenceState state;
  return state;
}

void ResetSequence() { State() = SequenceState(); }
const bool kRegistered = RegisterReset(&ResetSequence);

// Clearing the sequence cache drops the built sequence and any armed capture.
void DropSequence() {
  State().built = false;
  State().armed = false;
}
const bool kCacheRegistered = RegisterSequenceCacheClear(&DropSequence);

bool Within(double value, double low, double high) { return value >= low && value <= high; }

bool TunableMHz(int freqMHz) { return Within(freqMHz, 2300, 2600) || Within(freqMHz, 4800, 6100); }

int CheckStep(int s, double refLevelDbm, int lengthUs, int mode, int skip, int count) {
  const char* fn = "ZREXT_MpsTxSequenceBuild";
  if (!Within(refLevelDbm, -60.0, 30.0)) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: step %d: reference level %g dBm is outside -60 to +30 dBm", fn, s, refLevelDbm);
  }
  if (lengthUs < 1 || lengthUs > 1023) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: step %d: capture length %d us is outside 1 to 1023 us", fn, s, lengthUs);
  }
  if (mode != kStepModeFreeRun && mode != kStepModeTriggered) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: step %d: step mode %d is not 1 (free run) or 3 (triggered)", fn, s, mode);
  }
  if (skip < 0 || skip > 255) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: step %d: skip count %d is outside 0 to 255", fn, s, skip);
  }
  if (count < 1 || count > 255) {
    return ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: step %d: packet count %d is outside 1 to 255", fn, s, count);
  }
  return 0;
}

// The analyser waits for a trigger as long as the applied settings say.
double TriggerTimeOut(const zrapiHndl& hndl) {
  if (hndl.emu != nullptr && hndl.emu->applied) return hndl.emu->appliedRx.triggerTimeOut;
  return hndl.receiverSettings.triggerTimeOut;
}

// Records the armed sequence into the handle's capture record.
int CollectSequence(zrapiHndl& hndl) {
  auto& state = State();
  // In loopback the analyser's port records the generator instead of the DUT.
  Emission loopback;
  const Emission* source = DutEmission();
  PortSignal played;
  if (GeneratorLoopbackSignal(played)) {
    loopback.periodSamples = static_cast<long long>(played.samples.size());
    loopback.samples = std::move(played.samples);
    loopback.carrierHz = played.carrierHz;
    // The loopback path joins the generator to the analyser inside the
    // tester: the ports they are set to do not matter.
    loopback.port = state.setup.port;
    source = loopback.samples.empty() ? nullptr : &loopback;
  }
  if (hndl.capturedData == nullptr) hndl.capturedData = new zrapiCapture();
  std::string error;
  const int rc = RecordSequence(state.setup, source, ++state.captures, *hndl.capturedData, error);
  if (rc != 0) return ExtFail(rc, "%s", error.c_str());
  state.lastRefLevelDbm = state.setup.steps.front().refLevelDbm;
  return 0;
}

}  // namespace

double LastSequenceRefLevelDbm() { return State().lastRefLevelDbm; }

}  // namespace emu

extern "C" {

int ZREXT_MpsTxSequenceBuild(const double* refLevelDbm, const int* captureLengthUs, const int* stepMode,
                             const int* skipCount, const int* captureCount, int stepCount, int vsaPort,
                             double triggerLevelDb, int freqMHz) {
  return emu::ExtGuard("ZREXT_MpsTxSequenceBuild", [&]() -> int {
    const int shown = stepCount > 0 && stepCount <= 32 ? stepCount : 0;
    if (int rc = emu::ExtEnter("ZREXT_MpsTxSequenceBuild",
                               emu::JournalArgs()
                                   .AddArray("refLevelDbm", refLevelDbm, shown)
                                   .AddArray("captureLengthUs", captureLengthUs, shown)
                                   .AddArray("stepMode", stepMode, shown)
                                   .AddArray("skipCount", skipCount, shown)
                                   .AddArray("captureCount", captureCount, shown)
                                   .Add("stepCount", stepCount)
                                   .Add("vsaPort", vsaPort)
                                   .Add("triggerLevelDb", triggerLevelDb)
                                   .Add("freqMHz", freqMHz))) {
      return rc;
    }
    auto& state = emu::State();
    const char* fn = "ZREXT_MpsTxSequenceBuild";
    if (refLevelDbm == nullptr || captureLengthUs == nullptr || stepMode == nullptr || skipCount == nullptr ||
        captureCount == nullptr) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: a step array is null", fn);
    }
    if (stepCount < 1 || stepCount > emu::kMaxSteps) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: %d steps; a sequence has 1 to %d", fn, stepCount,
                          emu::kMaxSteps);
    }
    emu::SequenceSetup setup;
    long long samples = 0;
    for (int s = 0; s < stepCount; ++s) {
      if (int rc = emu::CheckStep(s + 1, refLevelDbm[s], captureLengthUs[s], stepMode[s], skipCount[s],
                                  captureCount[s])) {
        return rc;
      }
      setup.steps.push_back({refLevelDbm[s], captureLengthUs[s], stepMode[s], skipCount[s], captureCount[s]});
      samples += static_cast<long long>(captureLengthUs[s]) * 80 * captureCount[s];
    }
    if (samples > emu::kCaptureMemorySamples) {
      return emu::ExtFail(ZREXT_ERR_CAPTURE_MEMORY, "%s: the sequence needs %lld samples; the capture memory holds %lld",
                          fn, samples, emu::kCaptureMemorySamples);
    }
    if (!emu::Within(triggerLevelDb, -100.0, 10.0)) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "%s: trigger level %g dB is outside -100 to +10 dB", fn,
                          triggerLevelDb);
    }
    if (!emu::TunableMHz(freqMHz)) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "%s: the analyser cannot tune to %d MHz (2300 to 2600 MHz, 4800 to 6100 MHz)", fn, freqMHz);
    }
    setup.port = vsaPort == 2 ? 2 : 3;
    setup.triggerLevelDb = triggerLevelDb;
    setup.freqMHz = freqMHz;
    state.setup = std::move(setup);
    state.built = true;
    state.armed = false;
    return 0;
  });
}

int ZREXT_MpsInitiateCapture(void) {
  return emu::ExtGuard("ZREXT_MpsInitiateCapture", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_MpsInitiateCapture", "")) return rc;
    auto& state = emu::State();
    if (!state.built) {
      return emu::ExtFail(ZREXT_ERR_SEQUENCE, "ZREXT_MpsInitiateCapture: no sequence has been built");
    }
    state.armed = true;
    return 0;
  });
}

int ZREXT_MpsFinishCapture(void) {
  return emu::ExtGuard("ZREXT_MpsFinishCapture", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_MpsFinishCapture", "")) return rc;
    auto& state = emu::State();
    if (!state.armed) {
      return emu::ExtFail(ZREXT_ERR_SEQUENCE, "ZREXT_MpsFinishCapture: no capture has been initiated");
    }
    state.armed = false;
    zrapiHndl* hndl = emu::Ext().hndl;
    if (hndl == nullptr) {
      return emu::ExtFail(ZREXT_ERR_NOT_INITIALIZED, "ZREXT_MpsFinishCapture: no instrument handle");
    }
    state.setup.triggerTimeOutSec = emu::TriggerTimeOut(*hndl);
    try {
      return emu::CollectSequence(*hndl);
    } catch (const std::bad_alloc&) {
      return emu::ExtFail(ZREXT_ERR_CAPTURE_MEMORY, "ZREXT_MpsFinishCapture: out of memory");
    }
  });
}

}  // extern "C"
