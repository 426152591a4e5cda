// Loading a multi-segment waveform into the tester's generator and playing
// one of its segments, as internal operations that raise like an export.
#ifndef ZR6050EXT_WAVEFORM_SINGLE_SEGMENT_PLAYBACK_H
#define ZR6050EXT_WAVEFORM_SINGLE_SEGMENT_PLAYBACK_H

namespace zr6050ext {

// The ".mod" file and its marker file into the generator; a failure leaves
// the call with 2000 + the extension API's code.
void LoadMultiSegmentWaveFile(const char* modFileName, const char* markerFileName);

// Puts the generator on vsgPort at the frequency and level and the analyser
// on the other RF port, and applies both through SetTxRx (1000 + n).
void ApplyGeneratorSettings(double freqMHz, double powerDbm, int vsgPort);

}  // namespace zr6050ext

#endif
