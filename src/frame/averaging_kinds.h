// The averaging-kind table: which measurements are averaged across result
// sets in the linear domain of a power or of an amplitude.
#ifndef ZR6050EXT_FRAME_AVERAGING_KINDS_H
#define ZR6050EXT_FRAME_AVERAGING_KINDS_H

#include <string_view>

#include "frame/frame_state.h"

namespace zr6050ext {

// Enters the fifteen names of the table into the context, in table order.
// A name already present gets its kind again, so repeating it changes nothing.
void EnterAveragingKinds();

// Kind of a measurement name: kPowerDb or kAmplitudeDb for names in the
// context's table, kArithmetic for every other name.
AveragingKind AveragingKindOf(std::string_view measurementName);

}  // namespace zr6050ext

#endif
