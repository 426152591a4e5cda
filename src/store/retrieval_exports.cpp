// The retrieval exports: measurement values by name and result-set index,
// counts, and the average, minimum and maximum over result sets.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>

#include "store/measurement_retrieval.h"
#include "frame/call_frame.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {
namespace {

// Written into the first imaginary element when the measurement has no
// imaginary part at all: the caller's sign that the values are real.
constexpr double kNoImaginaryPart = -99999.99;

// Checks run in this order and each failure raises code 12 with a message naming the argument;
// indexResult 0 passes, only negative values fail.
void CheckVectorArguments(const char* name, int indexResult, const int* dataSize) {
  if (name == nullptr) Raise(12, "Error: Incorrect parameter. measurementName is NULL\n");
  if (indexResult < 0) Raise(12, "Error: Incorrect parameter. indexResult is %d\n", indexResult);
  if (dataSize == nullptr) Raise(12, "Error: Incorrect parameter. dataSize is NULL\n");
}

// Copies at most bufferLength values; the caller's dataSize reports them all.
void CopyValues(std::span<const double> values, double* buffer, int bufferLength) {
  // Both callers reject a bufferLength below 1 first, so the cast cannot wrap. With 300 values and
  // a 256-slot buffer, 256 are copied while dataSize still says 300.
  const std::size_t n = std::min(values.size(), static_cast<std::size_t>(bufferLength));
  std::memcpy(buffer, values.data(), n * sizeof(double));
}

}  // namespace
}  // namespace zr6050ext

using namespace zr6050ext;

extern "C" ZR6050EXT_API int ZR6050EXT_GetNumberOfResultSet(const char* measurementName,
                                                            int* numberOfResultSet) {
  return RunExport([&] {
    // Zeroed before the name is checked, so a call rejected for any reason still reports no result
    // sets.
    if (numberOfResultSet != nullptr) *numberOfResultSet = 0;
    RequireMeasurementName(measurementName);
    // Checked after the name, so when both are null the name is the one reported.
    if (numberOfResultSet == nullptr) {
      Raise(12, "Error: Incorrect parameter. numberOfResultSet is NULL\n");
    }
    *numberOfResultSet = ResultSetCount(measurementName);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetNumberOfMeasurementElements(const char* measurementName,
                                                                      int indexResult,
                                                                      int* numberOfElements) {
  return RunExport([&] { WriteElementCount(measurementName, indexResult, numberOfElements); });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetStringMeasurement(const char* measurementName,
                                                            char* result, int bufferSize,
                                                            int indexResult) {
  return RunExport([&] {
    if (measurementName == nullptr) Raise(12, "Error: Incorrect parameter.  measurementName is NULL\n");
    if (result == nullptr) Raise(12, "Error: Incorrect parameter.  result is NULL\n");
    if (bufferSize < 1) Raise(12, "Error: Incorrect parameter.  bufferSize = %d\n", bufferSize);
    if (indexResult < 0) Raise(12, "Error: Incorrect parameter.  indexResult = %d\n", indexResult);
    const std::string_view text = StringMeasurement(measurementName, indexResult);
    // One byte is kept for the terminator, so the text is cut to bufferSize - 1 characters: "No
    // Error" in a 5-byte buffer comes back as "No E", and a 1-byte buffer gets an empty string.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(bufferSize) - 1);
    std::memcpy(result, text.data(), n);
    result[n] = '\0';
  });
}

// Nothing is written before the checks, so a call rejected by one of them leaves *result as the
// caller set it.
extern "C" ZR6050EXT_API int ZR6050EXT_GetIntMeasurement(const char* measurementName, int* result,
                                                         int indexResult) {
  return RunExport([&] {
    if (measurementName == nullptr) Raise(12, "Error: Incorrect parameter.  measurementName is NULL\n");
    if (indexResult < 0) Raise(12, "Error: Incorrect parameter. indexResult = %d\n", indexResult);
    if (result == nullptr) Raise(12, "Error: Incorrect parameter.  result is NULL\n");
    *result = IntMeasurement(measurementName, indexResult);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetVectorMeasurement(const char* measurementName,
                                                            double* values, int bufferLength,
                                                            int* dataSize, int indexResult) {
  return RunExport([&] {
    // Zeroed first so a call that fails any later check reports no values.
    if (dataSize != nullptr) *dataSize = 0;
    CheckVectorArguments(measurementName, indexResult, dataSize);
    if (bufferLength < 1) Raise(12, "Error: Incorrect parameter. bufferLength must be larger than 0\n");
    if (values == nullptr) Raise(12, "Error: Incorrect parameter. values is null\n");
    const auto real = RealMeasurement(measurementName, indexResult);
    *dataSize = static_cast<int>(real.size());
    // dataSize already holds the full length, so a caller can compare it with bufferLength to see
    // that values were cut off.
    CopyValues(real, values, bufferLength);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetComplexVectorMeasurement(const char* measurementName,
                                                                   double* bufferReal,
                                                                   double* bufferImag,
                                                                   int bufferLength, int* dataSize,
                                                                   int indexResult) {
  return RunExport([&] {
    if (dataSize != nullptr) *dataSize = 0;
    CheckVectorArguments(measurementName, indexResult, dataSize);
    if (bufferLength < 1) Raise(12, "Error: parameter bufferLength must be larger than 0\n");
    if (bufferReal == nullptr) Raise(12, "Error: parameter bufferReal is null\n");
    const auto real = RealMeasurement(measurementName, indexResult);
    *dataSize = static_cast<int>(real.size());
    const auto imag =
        ImagMeasurement(measurementName, indexResult, ResultSetCount(measurementName));
    // bufferImag may be null only for a measurement without an imaginary part; then the real
    // values are still copied and no sentinel is written.
    if (imag && bufferImag == nullptr) Raise(12, "Error: parameter bufferImag is null\n");
    CopyValues(real, bufferReal, bufferLength);
    // The imaginary copy is capped at the real length and then at bufferLength: 52 real and 64
    // imaginary values copy 52 of each, and dataSize says 52.
    if (imag) {
      // Never more imaginary parts than were filed for this result set.
      CopyValues(imag->first(std::min(imag->size(), real.size())), bufferImag, bufferLength);
    } else if (bufferImag != nullptr) {
      // Only the first slot is written; the rest of bufferImag keeps whatever the caller put
      // there.
      bufferImag[0] = kNoImaginaryPart;
    }
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetDoubleMeasurements(const char* measurementName,
                                                             double* average, double* minimum,
                                                             double* maximum) {
  return RunExport([&] {
    // All three outputs are zeroed before any check, so a call that fails leaves zeros in
    // whichever pointers were given.
    for (double* out : {average, minimum, maximum}) {
      if (out != nullptr) *out = 0.0;
    }
    if (measurementName == nullptr) Raise(12, "Error: Incorrect parameter. measurementName is NULL\n");
    if (average == nullptr) Raise(12, "Error: Incorrect parameter. average is NULL\n");
    if (minimum == nullptr) Raise(12, "Error: Incorrect parameter. minimum is NULL\n");
    if (maximum == nullptr) Raise(12, "Error: Incorrect parameter. maximum is NULL\n");
    const ScalarSummary summary = SummariseMeasurement(measurementName);
    *average = summary.average;
    *minimum = summary.minimum;
    *maximum = summary.maximum;
  });
}
