/*
 * Reads measurements back from the shared store by name and result-set index, raising code 11 when
 * data is missing and 12 when an argument is refused. Real, integer and text series are searched
 * in that fixed order by the counting functions, while imaginary parts are looked up separately
 * and may be absent. Averages convert each value with ToLinear, sum in the linear domain and
 * convert only the mean back with FromLinear, so dB values are averaged as powers or amplitudes
 * rather than as plain numbers. AverageVectorMeasurement runs its body through RunExport and
 * returns that call's result.
 */
#include "store/measurement_retrieval.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

#include "store/measurement_store.h"
#include "store/measurement_store_state.h"
#include "frame/averaging_kinds.h"
#include "frame/call_frame.h"

namespace zr6050ext {
namespace {

// A const view of the shared store, so nothing in this file can change what it reads.
const MeasurementStore& Store() { return StoreContext(); }

// Clamps a container size to INT_MAX so it fits the int counts the exports hand out; a size of
// 3000000000 becomes 2147483647.
int CountOf(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

// Code 11 worded with "number of analysis performed"; used for real series and by
// MeasurementElementCount for every kind.
[[noreturn]] void RaiseNoElementOfAnalyses(const char* name, int indexResult, int sets) {
  Raise(11,
        "Error: No element to the selected parameter '%s' for IndexResult ( starts with 0 ) set to "
        "%d with number of analysis performed being %d\n",
        name, indexResult, sets);
}

// Same code 11 but worded with "number of result"; used by the integer and text getters.
[[noreturn]] void RaiseNoElementOfResults(const char* name, int indexResult, int sets) {
  Raise(11,
        "Error: No element to the selected parameter '%s' for IndexResult ( starts with 0 ) set to "
        "%d with number of result being %d\n",
        name, indexResult, sets);
}

// Code 11 for a name absent from the one map the caller searched.
[[noreturn]] void RaiseNoResult(const char* name) {
  Raise(11, "Error: No result for the selected parameter '%s'\n", name);
}

// Negative indexes fail here, so a caller's "all sets" convention such as -1 has to be resolved
// into set indexes before any getter is called.
bool IndexInRange(int indexResult, int count) { return indexResult >= 0 && indexResult < count; }

// Adds the linear value of every element of values to sums, element by
// element. The kind is fixed per loop so that the loop body is a single
// conversion and add.
template <int Kind>
void AccumulateLinearOf(std::span<const double> values, double* sums) {
  // sums must hold at least values.size() elements; this loop adds into it without checking.
  for (std::size_t j = 0; j < values.size(); ++j) sums[j] += ToLinear(Kind, values[j]);
}

// Any kind other than the two dB kinds is added unchanged.
void AccumulateLinear(int kind, std::span<const double> values, double* sums) {
  switch (kind) {
    case kPowerDb:
      return AccumulateLinearOf<kPowerDb>(values, sums);
    case kAmplitudeDb:
      return AccumulateLinearOf<kAmplitudeDb>(values, sums);
    default:
      return AccumulateLinearOf<kArithmetic>(values, sums);
  }
}

}  // namespace

// For example 3 dB of power gives about 1.995, and 6 dB of amplitude gives the same 1.995, since
// both are 10^0.3.
double ToLinear(int kind, double value) {
  switch (kind) {
    // 10^(x/10) and 10^(x/20) as e^(x ln10 / 10) and e^(x ln10 / 20): equal
    // within a few ulps, at a third of the cost of the general power function.
    case kPowerDb:
      return std::exp(value * (std::numbers::ln10 / 10.0));
    case kAmplitudeDb:
      return std::exp(value * (std::numbers::ln10 / 20.0));
    default:
      return value;
  }
}

// Inverse of ToLinear; for the dB kinds a mean of 0 gives -inf and a negative mean gives NaN.
// Averaging 0 dB and 10 dB of power: linear 1 and 10, mean 5.5, result about 7.40 dB rather than
// 5.
double FromLinear(int kind, double mean) {
  switch (kind) {
    case kPowerDb:
      return 10.0 * std::log10(mean);
    case kAmplitudeDb:
      return 20.0 * std::log10(mean);
    default:
      return mean;
  }
}

void RequireMeasurementName(const char* name) {
  if (name == nullptr) Raise(12, "Error: Incorrect parameter '%s'\n", "(null)");
}

// A name filed in more than one of these maps is counted by the first map that has it.
int ResultSetCount(const char* name) {
  const MeasurementStore& store = Store();
  if (const auto* real = FindSeries(store.realValues, name)) return CountOf(real->size());
  if (const auto* ints = FindSeries(store.intValues, name)) return CountOf(ints->size());
  if (const auto* texts = FindSeries(store.stringValues, name)) return CountOf(texts->size());
  Raise(11, "Error: There is no result for the selected parameter '%s'\n", name);
}

// For a real name the index is checked and the element count of that set returned. For an integer
// name the index is checked but the number of sets is returned, since each integer set holds one
// value. For a text name the index is not checked at all.
int MeasurementElementCount(const char* name, int indexResult) {
  const MeasurementStore& store = Store();
  int sets = 0;
  int elements = 0;
  if (const auto* real = FindSeries(store.realValues, name)) {
    sets = CountOf(real->size());
    if (!IndexInRange(indexResult, sets)) RaiseNoElementOfAnalyses(name, indexResult, sets);
    elements = CountOf((*real)[static_cast<std::size_t>(indexResult)].size());
  } else if (const auto* ints = FindSeries(store.intValues, name)) {
    sets = CountOf(ints->size());
    if (!IndexInRange(indexResult, sets)) RaiseNoElementOfAnalyses(name, indexResult, sets);
    // Three integer filings give 3 for any valid index.
    elements = sets;
  } else if (const auto* texts = FindSeries(store.stringValues, name)) {
    // No index check here: any index, negative included, yields the number of texts.
    elements = CountOf(texts->size());
  }
  // Also reached for a name found in no map, with sets still 0, so the message reports 0 analyses.
  if (elements < 1) RaiseNoElementOfAnalyses(name, indexResult, sets);
  return elements;
}

// The output is zeroed before anything is checked, so a caller sees 0 after any refusal except a
// null pointer. The name is checked before the pointer, so with both null the message names
// '(null)'.
void WriteElementCount(const char* name, int indexResult, int* numberOfElements) {
  if (numberOfElements != nullptr) *numberOfElements = 0;
  RequireMeasurementName(name);
  if (numberOfElements == nullptr) Raise(12, "Error: Incorrect parameter. numberOfElements is NULL\n");
  *numberOfElements = MeasurementElementCount(name, indexResult);
}

// The returned view points into the store and stays usable only while that series is not appended
// to, removed or cleared.
std::string_view StringMeasurement(const char* name, int indexResult) {
  const auto* texts = FindSeries(Store().stringValues, name);
  if (texts == nullptr) RaiseNoResult(name);
  const int sets = CountOf(texts->size());
  if (!IndexInRange(indexResult, sets)) RaiseNoElementOfResults(name, indexResult, sets);
  return (*texts)[static_cast<std::size_t>(indexResult)];
}

int IntMeasurement(const char* name, int indexResult) {
  const auto* ints = FindSeries(Store().intValues, name);
  if (ints == nullptr) RaiseNoResult(name);
  const int sets = CountOf(ints->size());
  if (!IndexInRange(indexResult, sets)) RaiseNoElementOfResults(name, indexResult, sets);
  return (*ints)[static_cast<std::size_t>(indexResult)];
}

// The span points into the store like the text view. Because an empty set is refused, callers may
// read front() without a size check.
std::span<const double> RealMeasurement(const char* name, int indexResult) {
  const auto* real = FindSeries(Store().realValues, name);
  if (real == nullptr) RaiseNoResult(name);
  const int sets = CountOf(real->size());
  if (!IndexInRange(indexResult, sets)) RaiseNoElementOfAnalyses(name, indexResult, sets);
  const std::span<const double> values = (*real)[static_cast<std::size_t>(indexResult)];
  if (values.empty()) {
    Raise(11,
          "Error: No result to the selected parameter '%s' for IndexResult ( starts with 0 ) set to "
          "%d with number of analysis performed being %d\n",
          name, indexResult, sets);
  }
  return values;
}

// realSets is used only in the message; the imaginary list's own count decides the range.
std::optional<std::span<const double>> ImagMeasurement(const char* name, int indexResult,
                                                        int realSets) {
  const auto* imag = FindSeries(Store().imagValues, name);
  if (imag == nullptr) return std::nullopt;
  // The imaginary list can be shorter than the real one (a packet whose
  // measurement had no imaginary part files only its real part): an index
  // beyond it has no imaginary portion.
  if (!IndexInRange(indexResult, CountOf(imag->size())) ||
      (*imag)[static_cast<std::size_t>(indexResult)].empty()) {
    // A name that has an imaginary list but not for this index is an error, unlike a name with no
    // imaginary list at all, which returns nullopt; only the latter is read as a purely real
    // measurement.
    Raise(11,
          "Error: No imag portion of result to the selected parameter '%s' for IndexResult ( starts "
          "with 0 ) set to %d with number of analysis performed being %d\n",
          name, indexResult, realSets);
  }
  return std::span<const double>((*imag)[static_cast<std::size_t>(indexResult)]);
}

// Only element 0 of each set is used. Minimum and maximum are the filed values; the average goes
// through the linear domain, so sets of 0 and 10 dB of power give minimum 0, maximum 10 and
// average about 7.40.
ScalarSummary SummariseMeasurement(const char* name) {
  const auto* real = FindSeries(Store().realValues, name);
  if (real == nullptr) RaiseNoResult(name);
  const std::size_t sets = real->size();
  if (sets < 1) Raise(11, "Error: No element for the selected parameter '%s'\n", name);
  const int kind = AveragingKindOf(name);
  ScalarSummary summary;
  // Seeded from set 0 so that the loop's first pass leaves them unchanged.
  summary.minimum = summary.maximum = (*real)[0][0];
  double sum = 0.0;
  for (std::size_t i = 0; i < sets; ++i) {
    const double value = (*real)[i][0];
    if (value < summary.minimum) summary.minimum = value;
    if (value > summary.maximum) summary.maximum = value;
    sum += ToLinear(kind, value);
  }
  summary.average = FromLinear(kind, sum / static_cast<double>(sets));
  return summary;
}

// Averages a real vector measurement element by element across all its sets into out, writing at
// most min(outSize, length of set 0) elements. Elements of out beyond that stay 0.
int AverageVectorMeasurement(const char* name, double* out, int outSize) {
  return RunExport([&] {
    if (outSize < 1) Raise(12, "Error: average size has to be greater than 0\n");
    if (out == nullptr) Raise(12, "Error: Incorrect parameter. out is NULL\n");
    // out is zeroed before the name is checked, so a refused name still leaves zeros. The zeros
    // are also the starting sums that AccumulateLinear adds into.
    std::fill(out, out + outSize, 0.0);
    RequireMeasurementName(name);
    // The length of set 0 fixes the length for every set; elements of a longer later set beyond it
    // are ignored.
    const int elements = MeasurementElementCount(name, 0);
    const int sets = ResultSetCount(name);
    // Working copy of one result set. Like a caller of the vector getter, it
    // keeps the tail of an earlier, longer set when a later set is shorter.
    std::unique_ptr<double[]> work(new (std::nothrow) double[static_cast<std::size_t>(elements)]);
    // Allocation failure is reported as code 1, apart from the 11 and 12 used for data and
    // arguments.
    if (!work) Raise(1, "Error: Fail to create an array to get the real portion of the data\n");
    // Null for a name filed only as integers or texts; every set then counts as empty and raises
    // code 11 at the first pass.
    const auto* real = FindSeries(Store().realValues, name);
    // With outSize 10 and 64 elements, 10 are averaged; with outSize 100, 64 are averaged and
    // out[64] to out[99] stay 0.
    const std::size_t used = static_cast<std::size_t>(std::min(outSize, elements));
    const int kind = AveragingKindOf(name);
    for (int i = 0; i < sets; ++i) {
      const std::span<const double> values =
          real != nullptr ? std::span<const double>((*real)[static_cast<std::size_t>(i)])
                          : std::span<const double>();
      if (values.empty()) Raise(11, "Error: %-20s: result not available at index %d\n", name, i);
      const std::size_t copied = std::min<std::size_t>(values.size(), static_cast<std::size_t>(elements));
      // Set 0 with 64 elements and set 1 with 52: for set 1 the elements 52 to 63 still hold set
      // 0's values and are added again.
      std::memcpy(work.get(), values.data(), copied * sizeof(double));
      AccumulateLinear(kind, {work.get(), used}, out);
    }
    // Each sum is divided by the set count before conversion back, so three sets of 0, 10 and 20
    // dB of power give 10*log10(37) or about 15.68 dB.
    for (std::size_t j = 0; j < used; ++j) out[j] = FromLinear(kind, out[j] / sets);
  });
}

}  // namespace zr6050ext
