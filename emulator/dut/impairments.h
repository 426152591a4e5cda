// Imperfections of a radio transmitter, applied by the DUT model to a burst
// of complex baseband (|s|^2 in mW) before it reaches the analyser. Each one
// is a function of its own so that analyser tests can impair any waveform.
//
// Order in a transmitter (ApplyImpairments): IQ modulator (gain and phase
// imbalance, and its LO leaking through at the carrier), the local
// oscillator's phase noise (on the leakage too), the power amplifier's
// compression (of signal and leakage together), the output level, the
// channel (multipath taps or a spectral tilt) and finally the sample clock
// offset, which stretches everything the DUT makes.
#ifndef ZREMU_DUT_IMPAIRMENTS_H
#define ZREMU_DUT_IMPAIRMENTS_H

#include <complex>
#include <span>
#include <vector>

#include "dut/random_source.h"

namespace emu {

using Complex = std::complex<double>;

// One path of a static multipath channel.
struct PathTap {
  double delaySeconds = 0.0;  // rounded to the sample grid
  Complex gain = 1.0;
};

struct Impairments {
  // IQ modulator: the Q branch is gainDb stronger than the I branch (each
  // moved by half of it) and the two LO phases are phaseDeg further apart
  // than 90 degrees (each moved by half of it).
  double iqGainDb = 0.0;
  double iqPhaseDeg = 0.0;
  // Phase noise: RMS over the whole band, degrees, with a spectrum flat up
  // to the corner frequency and falling 20 dB/decade above it (a first-order
  // Gauss-Markov process, as a PLL-locked oscillator's close-in noise).
  double phaseNoiseRmsDeg = 0.0;
  double phaseNoiseCornerHz = 100e3;
  // Rapp AM/AM model of the PA: out = in / (1 + (|in| / Asat)^(2p))^(1/(2p)),
  // no AM/PM; the RMS input level sits paBackoffDb below saturation Asat.
  bool paCompression = false;
  double paBackoffDb = 10.0;
  double paSmoothness = 2.0;
  // Output level of the burst's active part (mW); the burst is scaled to it.
  double levelMw = 1.0;
  // LO leakage: a constant at DC added in the IQ modulator, dcOffsetDbc
  // relative to the signal there (and so to the output level, but for what
  // the PA's compression changes).
  bool dcOffset = false;
  double dcOffsetDbc = -30.0;
  // Channel: taps (empty: none) and a tilt, dB per 20 MHz, rising with
  // frequency (gain tiltDb * f / 20 MHz, 0 dB at the carrier).
  std::vector<PathTap> multipath;
  double tiltDb = 0.0;
  // Sample clock (and with it the carrier, from the same reference) fast by
  // this many parts per million.
  double clockPpm = 0.0;
};

// y = gI (I cos(phi/2) + Q sin(phi/2)) + j gQ (Q cos(phi/2) + I sin(phi/2)),
// gQ / gI = 10^(gainDb/20), gI gQ = 1. In complex form y = mu s + nu s*,
// an image of the signal mirrored about DC.
void ApplyIqImbalance(std::span<Complex> samples, double gainDb, double phaseDeg);

// Multiplies by e^{j phi[n]}, phi a stationary first-order Gauss-Markov
// process: phi[n] = a phi[n-1] + sqrt(1 - a^2) sigma w[n], a = e^{-2 pi fc / fs}.
void ApplyPhaseNoise(std::span<Complex> samples, double rmsDeg, double cornerHz, double sampleRateHz,
                     RandomSource& random);

// Rapp compression with Asat = sqrt(referenceMw * 10^(backoffDb / 10)).
void ApplyPaCompression(std::span<Complex> samples, double referenceMw, double backoffDb, double smoothness);

// The FIR that realises multipath taps and a tilt at this sample rate; a
// tilt is a linear-phase filter whose delay is left in (a few samples).
// Empty when there is neither.
std::vector<Complex> ChannelTaps(const std::vector<PathTap>& multipath, double tiltDb, double sampleRateHz);

// Full linear convolution: the output is taps.size() - 1 samples longer.
std::vector<Complex> Convolve(std::span<const Complex> samples, std::span<const Complex> taps);

// The signal as a clock fast by ppm plays it: sample n, meant for time
// n / fs, comes out at n / (fs (1 + ppm 1e-6)).
std::vector<Complex> ApplyClockOffset(std::span<const Complex> samples, double ppm, double sampleRateHz);

// Mean power of samples[first, last).
double MeanPower(std::span<const Complex> samples, std::size_t first, std::size_t last);

// All of the above in transmitter order. The burst is scaled so that its
// active part [activeFirst, activeLast) has impairments.levelMw and the LO
// leakage's share on top; the returned burst may be longer than the input
// (channel filter) or shorter (clock offset).
std::vector<Complex> ApplyImpairments(std::vector<Complex> burst, std::size_t activeFirst, std::size_t activeLast,
                                      const Impairments& impairments, double sampleRateHz, RandomSource& random);

}  // namespace emu

#endif
