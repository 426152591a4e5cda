// State of the spectrum verification: user-defined masks and the text of the
// last spectral-flatness failure.
#ifndef ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H
#define ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H

namespace zr6050ext {

struct SpectrumState {
  char flatnessText[1024] = {0};
};

}  // namespace zr6050ext

#endif
