// What the BR/EDR and the LE parts of the Bluetooth analyser share: the
// burst at 10 MS/s and where it lies in the capture.
#ifndef ZREMU_BLUETOOTH_BURST_CONTEXT_H
#define ZREMU_BLUETOOTH_BURST_CONTEXT_H

#include <complex>
#include <span>

#include "bluetooth/bt_analysis.h"
#include "bluetooth/gfsk_receiver.h"

namespace emu::bt {

inline constexpr double kDecimatedRateHz = 10e6;

struct BurstContext {
  std::span<const std::complex<double>> x;  // the whole capture at 10 MS/s
  BurstEdges burst;                         // in samples of x
  double captureRateHz = 80e6;
};

// Each returns false when the burst does not hold its kind of packet (no
// access code, no preamble), and fills `out` when it does. A packet whose
// access code or header the capture cuts throws kAccessCodeCut.
bool AnalyseBrEdrBurst(const BurstContext& context, double dataRateMbps, BluetoothAnalysis& out);
bool AnalyseLeBurst(const BurstContext& context, bool twoMbps, BluetoothAnalysis& out);

// Capture seconds of a position in x.
inline double SecondsOf(const BurstContext&, double position) { return position / kDecimatedRateHz; }

}  // namespace emu::bt

#endif
