/*
 * Holds the waveform list state and the generator state as file-local objects, reached only
 * through the two accessors below.
 */
#include "waveform/waveform_state.h"

namespace zr6050ext {
namespace {
WaveformListState g_waveformListContext;
WaveformGeneratorState g_generatorContext;
}  // namespace

WaveformListState& WaveformListContext() { return g_waveformListContext; }
WaveformGeneratorState& GeneratorContext() { return g_generatorContext; }

}  // namespace zr6050ext
