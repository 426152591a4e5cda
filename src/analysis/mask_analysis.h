// The library's two spectrum-mask analyses: the instrument's FFT and HT40
// spectrum analyses carrying the mask to verify against and the power
// fraction of the occupied bandwidth. The instrument runs them as the
// spectrum analyses they derive from; the engine reads the two members when
// it verifies the averaged spectrum.
#ifndef ZR6050EXT_ANALYSIS_MASK_ANALYSIS_H
#define ZR6050EXT_ANALYSIS_MASK_ANALYSIS_H

#include "zrapi.h"

// A 20 MHz (plain capture) mask analysis; maskType is a mask type such as
// MASK_11AG (1).
class zrapiAnalysisFFTMask : public zrapiAnalysisFFT {
 public:
  int maskType = 1;
  double obwFraction = 0.99;  // share of the total power inside the occupied bandwidth
};

// A 40 MHz (three-band capture) mask analysis; maskType is normally
// MASK_11N_40M (3) or MASK_USER_40M (5).
class zrapiAnalysisHT40Mask : public zrapiAnalysisHT40 {
 public:
  int maskType = 3;
  double obwFraction = 0.99;
};

#endif
