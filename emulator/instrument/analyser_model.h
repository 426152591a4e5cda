// The analyser of the virtual tester in a sequence capture: what reaches its
// port from a transmitter, as its receiver, trigger and digitiser see it.
//
// - Tuning: the analyser takes 80 MS/s complex baseband around its tuned
//   frequency. A transmitter tuned exactly there is seen over the whole
//   80 MHz; one offset by df appears shifted by df, band-limited to the
//   analyser's alias-free +-38 MHz; one that falls wholly outside is not seen.
// - Port: only a transmitter on the analyser's port is seen.
// - Bursts: a source whose bursts differ (Emission::bursts) is asked for the
//   bursts the capture spans, numbered on from one capture to the next.
// - Reference level (dBm): the rms power of a tone that just reaches full
//   scale; I and Q clip at +-sqrt(10^(ref/10)), and the packets that clipped
//   are noted for the overload indicator (instrument/overrange.h). The
//   analyser's own noise floor lies kAnalyserDynamicRangeDb below the
//   reference level.
// - Trigger (step mode 3): a packet starts when the power of the signal
//   rises to the reference level + trigger level (dB) after at least 0.4 us
//   below it (the trigger's hold-off keeps dips inside a burst from
//   triggering again). The window opens kPreTriggerSamples before the
//   trigger. Skip count: that many triggers pass before a step's first
//   packet. No trigger within the trigger time-out fails the capture with
//   ZREXT_ERR_TRIGGER_TIMEOUT. Step mode 1 is free-run: packets follow one
//   another without waiting.
// - Record: packet k's window of its capture length x 80 - 2 samples, back
//   to back; numSamples is the sum of capture length x 80, the 2 dropped
//   samples of every packet make a zero tail at the end.
#ifndef ZREMU_INSTRUMENT_ANALYSER_MODEL_H
#define ZREMU_INSTRUMENT_ANALYSER_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "dut/transmitter.h"
#include "zrapi.h"

namespace emu {

inline constexpr int kPreTriggerSamples = 80;
inline constexpr double kAnalyserDynamicRangeDb = 65.0;
inline constexpr double kAnalyserHalfBandHz = 38e6;
inline constexpr int kStepModeFreeRun = 1;
inline constexpr int kStepModeTriggered = 3;

struct SequenceStep {
  double refLevelDbm = 0.0;
  int lengthUs = 0;  // capture length of one packet
  int mode = kStepModeTriggered;
  int skipCount = 0;
  int packetCount = 0;
};

struct SequenceSetup {
  std::vector<SequenceStep> steps;
  int port = 2;
  double triggerLevelDb = 0.0;  // relative to each step's reference level
  int freqMHz = 0;
  double triggerTimeOutSec = 1.0;
};

// Records the sequence into `record`: a trigger time-out leaves it as it
// was, a failed allocation leaves it empty; storage of the same size is
// reused. `source` null: nothing is transmitted. `captureNumber` varies the
// noise and the transmitter's timing from one capture to the next. Returns 0, or a
// ZREXT_ERR_ code with the reason in `error`.
int RecordSequence(const SequenceSetup& setup, const Emission* source, std::uint64_t captureNumber,
                   zrapiCapture& record, std::string& error);

}  // namespace emu

#endif
