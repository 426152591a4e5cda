// The averaging-kind table: which measurements are averaged across result
// sets in the linear domain of a power or of an amplitude.
#ifndef ZR6050EXT_FRAME_AVERAGING_KINDS_H
#define ZR6050EXT_FRAME_AVERAGING_KINDS_H

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zr6050ext {

// How a measurement is averaged across result sets.
enum AveragingKind : int {
  kArithmetic = 0,
  kPowerDb = 1,      // 10^(v/10) ... 10*log10
  kAmplitudeDb = 2,  // 10^(v/20) ... 20*log10
};

// Measurement name to its AveragingKind, for the names that are not averaged
// arithmetically.
using AveragingKindTable = std::map<std::string, int, std::less<>>;

// Enters the fifteen names of the table into the context, in table order.
// A name already present gets its kind again, so repeating it changes nothing.
void EnterAveragingKinds();

// Kind of a measurement name: kPowerDb or kAmplitudeDb for names in the
// context's table, kArithmetic for every other name.
AveragingKind AveragingKindOf(std::string_view measurementName);

// The table as entered so far: empty until the first successful start.
const AveragingKindTable& AveragingKinds();

}  // namespace zr6050ext

#endif
