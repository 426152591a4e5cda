/*
 * Owns the one spectrum state object and returns references to it.
 */
#include "spectrum/spectrum_state.h"

namespace zr6050ext {
namespace {
SpectrumState g_spectrumContext;
}  // namespace

SpectrumState& SpectrumContext() { return g_spectrumContext; }

}  // namespace zr6050ext
