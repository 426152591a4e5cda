// Reading the measurement store back by name and result-set index, and the
// averages over result sets. Each operation raises the code and message of
// the retrieval export it serves (inside a call frame), so exports and the
// internal averaging share one set of checks.
#ifndef ZR6050EXT_STORE_MEASUREMENT_RETRIEVAL_H
#define ZR6050EXT_STORE_MEASUREMENT_RETRIEVAL_H

#include <optional>
#include <span>
#include <string_view>

namespace zr6050ext {

// Values of an averaging kind (AveragingKindOf) to the linear domain and the
// mean back: power in dB as 10^(v/10) and 10*log10, amplitude ratios in dB
// as 10^(v/20) and 20*log10, everything else unchanged.
double ToLinear(int kind, double value);
double FromLinear(int kind, double mean);

// Code 12 "Error: Incorrect parameter '(null)'" for a null name.
void RequireMeasurementName(const char* name);

// Result sets of the name in realValues, else intValues, else stringValues
// (imagValues is not consulted); code 11 when none has it.
int ResultSetCount(const char* name);
// Doubles in real result set indexResult; for an integer measurement the
// number of result sets; for a text measurement the number of texts. Code 11
// when the index names no result set (negative included) or nothing is there.
int MeasurementElementCount(const char* name, int indexResult);
// ZR6050EXT_GetNumberOfMeasurementElements: sets *numberOfElements to 0
// (when not null), refuses a null name (12) or a null numberOfElements (12),
// then writes MeasurementElementCount.
void WriteElementCount(const char* name, int indexResult, int* numberOfElements);
// Text result set indexResult (indexResult >= 0); code 11 when missing.
std::string_view StringMeasurement(const char* name, int indexResult);
// Integer result set indexResult (indexResult >= 0); code 11 when missing.
int IntMeasurement(const char* name, int indexResult);
// Real result set indexResult (indexResult >= 0), never empty; code 11 when
// the name, the index or its elements are missing.
std::span<const double> RealMeasurement(const char* name, int indexResult);
// Imaginary result set indexResult of a complex measurement, or nullopt when
// the name has no imaginary part at all. Code 11 when the name has an
// imaginary part but not for this index; realSets is the count for the
// message.
std::optional<std::span<const double>> ImagMeasurement(const char* name, int indexResult,
                                                        int realSets);

// Average, minimum and maximum of the first element of every real result set.
struct ScalarSummary {
  double average = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
};
ScalarSummary SummariseMeasurement(const char* name);

}  // namespace zr6050ext

#endif
