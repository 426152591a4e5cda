// The two exported flatness routines: they read the channel estimate of the
// chosen result sets from the measurement store, average the power per bin
// and judge it. Their failures are described in the flatness text, which the
// analysis engine reports as its own message.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>

#include "store/measurement_retrieval.h"
#include "frame/call_frame.h"
#include "spectrum/spectrum_state.h"
#include "frame/lifecycle.h"
#include "spectrum/required_pointers.h"
#include "spectrum/spectral_flatness.h"
#include "zr6050ext/zr6050ext.h"
#include "zrcommon/bounded_format.h"

namespace zr6050ext {
namespace {

constexpr const char* kEstimate11ag = "hhEst";
constexpr const char* kEstimate11n = "channelEst";
constexpr const char* kSpatialStreamsName = "rateInfo_spatialStreams";
constexpr const char* kBandwidthName = "rateInfo_bandwidthMhz";
// Elements read of one estimate: room for four spatial streams of 128 bins
// several times over.
constexpr int kEstimateBufferSize = 2048;
constexpr int kMaxBins = 128;

enum WifiMode : int { kBandwidthFromResult = 0, kWifiMode20 = 1, kWifiMode40 = 2 };

// Code of a failure of the evaluation itself (sizes, bandwidth, memory).
constexpr int kEvaluationFailure = 99;

// Writes the flatness text (also as the call's message, so that a direct
// caller reads it with ZR6050EXT_GetLastErr) and leaves with the code.
[[noreturn]] __attribute__((format(printf, 2, 3))) void FailFlatness(int code, const char* format,
                                                                     ...) {
  char* text = SpectrumContext().flatnessText;
  va_list args;
  va_start(args, format);
  zrcommon::FormatIntoV(text, kMessageSize, format, args);
  va_end(args);
  RaiseText(code, text);
}

// Runs a read of the measurement store; a refused read's own text becomes
// the flatness text.
template <class Read>
auto Query(Read&& read) {
  try {
    return read();
  } catch (const Failure& failure) {
    std::snprintf(SpectrumContext().flatnessText, kMessageSize, "%s", LastErrorText());
    throw;
  }
}

// Truncates toward zero; NaN and values beyond the int range, which no
// result holds, become 0 or the nearest int.
int TruncatedToInt(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// First value of a real measurement in one result set.
int FirstValueAsInt(const char* name, int set) {
  return TruncatedToInt(Query([&] { return RealMeasurement(name, set); }).front());
}

struct ResultSets {
  int first;
  int count;
};

// All sets for indexResult -1 or below, else the one set it names. No set
// at all, or an index beyond them, ends the evaluation with a code, so that
// the defaults are never taken for a result.
ResultSets ChooseResultSets(const char* estimateName, int indexResult) {
  const int available = Query([&] { return ResultSetCount(estimateName); });
  if (indexResult >= available) {
    FailFlatness(12,
                 "Error: The request index to the result (%d) is greater than the number of "
                 "result set (%d) for '%s'\n",
                 indexResult, available, estimateName);
  }
  if (indexResult >= 0) return {indexResult, 1};
  if (available < 1) {
    FailFlatness(11, "Error: There is no result for the selected parameter '%s'\n", estimateName);
  }
  return {0, available};
}

// One result set of a channel estimate, up to kEstimateBufferSize elements.
struct Estimate {
  double real[kEstimateBufferSize];
  double imag[kEstimateBufferSize];
  int size = 0;  // elements the store holds (may exceed the buffer)

  // An estimate filed without an imaginary part is real: its imaginary
  // parts are zero.
  void Read(const char* name, int set) {
    for (int i = 0; i < kEstimateBufferSize; ++i) real[i] = imag[i] = 0.0;
    const std::span<const double> re = Query([&] { return RealMeasurement(name, set); });
    const auto im = Query([&] { return ImagMeasurement(name, set, ResultSetCount(name)); });
    size = static_cast<int>(re.size());
    std::copy_n(re.begin(), std::min<std::size_t>(re.size(), kEstimateBufferSize), real);
    if (im) {
      const std::size_t n = std::min({im->size(), re.size(), static_cast<std::size_t>(kEstimateBufferSize)});
      std::copy_n(im->begin(), n, imag);
    }
  }
  int Held() const { return size < kEstimateBufferSize ? size : kEstimateBufferSize; }
  double Power(int i) const { return real[i] * real[i] + imag[i] * imag[i]; }
};

}  // namespace

const char* FlatnessText() { return SpectrumContext().flatnessText; }

void FlatnessOutputs::Prepare() const {
  if (pass != nullptr) *pass = 0;
  if (carrierNoSize < kFlatnessSections || marginSize < kFlatnessSections ||
      valueSize < kFlatnessSections) {
    FailFlatness(kEvaluationFailure,
                 "Error: The size for 'carrierNo', 'margin' and 'value' should equal to the "
                 "number of spectral region that should be %d \n",
                 kFlatnessSections);
  }
  if (const char* missing = FirstNullName({{carrierNo, "carrierNo"},
                                           {margin, "margin"},
                                           {value, "value"},
                                           {averageCenterPower, "averageCenterPower"},
                                           {averagePower, "averagePower"},
                                           {loLeakageDbr, "loLeakageDbr"}})) {
    FailFlatness(12, "Error: Incorrect parameter '%s'\n", missing);
  }
  for (int i = 0; i < kFlatnessSections; ++i) {
    carrierNo[i] = kFlatnessNoCarrier;
    margin[i] = kFlatnessNoValue;
    value[i] = kFlatnessNoValue;
  }
  *loLeakageDbr = kFlatnessNoValue;
}

void FlatnessOutputs::Write(const FlatnessVerdict& v) const {
  for (int i = 0; i < kFlatnessSections; ++i) {
    carrierNo[i] = v.carrierNo[i];
    margin[i] = v.margin[i];
    value[i] = v.value[i];
  }
  *averageCenterPower = v.averageCenterPower;
  *averagePower = v.averagePower;
  *loLeakageDbr = v.loLeakageDbr;
  if (pass != nullptr) *pass = v.pass ? 1 : 0;
}

void EvaluateFlatness11ag(const FlatnessOutputs& out, int indexResult) {
  out.Prepare();
  const ResultSets sets = ChooseResultSets(kEstimate11ag, indexResult);
  const FlatnessLayout& layout = kFlatness11ag64;
  double binSum[kMaxBins] = {};
  Estimate estimate;
  for (int set = sets.first; set < sets.first + sets.count; ++set) {
    estimate.Read(kEstimate11ag, set);
    if (estimate.size != layout.bins) {
      FailFlatness(kEvaluationFailure,
                   "Error: The size of the result is %d for '%s' that is not equal to %d\n",
                   estimate.size, kEstimate11ag, layout.bins);
    }
    for (int k = 0; k < layout.bins; ++k) binSum[k] += estimate.Power(k);
  }
  for (int k = 0; k < layout.bins; ++k) binSum[k] /= sets.count;
  out.Write(JudgeFlatness(binSum, layout));
}

void EvaluateFlatness11n(int wifiMode, const FlatnessOutputs& out, int streamIndex, int indexResult) {
  out.Prepare();
  if (wifiMode < kBandwidthFromResult || wifiMode > kWifiMode40) {
    FailFlatness(12, "Error: Incorrect parameter '%s'\n", "wifiMode");
  }
  if (streamIndex < 0) FailFlatness(12, "Error: Incorrect parameter '%s'\n", "streamIndex");
  const ResultSets sets = ChooseResultSets(kEstimate11n, indexResult);
  int bins = kFlatness11n64.bins;
  double binSum[kMaxBins] = {};
  Estimate estimate;
  for (int set = sets.first; set < sets.first + sets.count; ++set) {
    const int streams = FirstValueAsInt(kSpatialStreamsName, set);
    // A stream the packets do not have: nothing to judge, not a failure.
    if (streamIndex >= streams) return;
    const int bandwidth = FirstValueAsInt(kBandwidthName, set);
    if ((wifiMode == kWifiMode20 && bandwidth != 20) ||
        (wifiMode == kWifiMode40 && bandwidth != 40)) {
      FailFlatness(kEvaluationFailure,
                   "Error: Wifi mode selected is not matched with the result bandwidth (%d)\n",
                   bandwidth);
    }
    bins = bandwidth == 20 ? kFlatness11n64.bins : kFlatness11n128.bins;
    estimate.Read(kEstimate11n, set);
    if (estimate.size <= 0) {
      FailFlatness(kEvaluationFailure, "Error: Cannot find any data in '%s'", kEstimate11n);
    }
    const int held = estimate.Held();
    // The streams are interleaved: bin k of stream s is element s + k * streams.
    for (int k = 0; k < bins; ++k) {
      const long long element = streamIndex + static_cast<long long>(k) * streams;
      if (element < held) binSum[k] += estimate.Power(static_cast<int>(element));
    }
  }
  for (int k = 0; k < bins; ++k) binSum[k] /= sets.count;
  out.Write(JudgeFlatness(binSum, bins == kFlatness11n64.bins ? kFlatness11n64 : kFlatness11n128));
}

}  // namespace zr6050ext

extern "C" ZR6050EXT_API int LoResultSpectralFlatness11AG(
    int* carrierNo, int carrierNoSize, double* margin, int marginSize, double* value, int valueSize,
    double* averageCenterPower, double* averagePower, double* loLeakageDbr, ZR6050EXT_FLAG* pass,
    int indexResult) {
  return zr6050ext::RunExport([&] {
    zr6050ext::EvaluateFlatness11ag({carrierNo, carrierNoSize, margin, marginSize, value, valueSize,
                             averageCenterPower, averagePower, loLeakageDbr, pass},
                            indexResult);
  });
}

extern "C" ZR6050EXT_API int LoResultSpectralFlatness11N(
    int wifiMode, int* carrierNo, int carrierNoSize, double* margin, int marginSize, double* value,
    int valueSize, double* averageCenterPower, double* averagePower, double* loLeakageDbr,
    ZR6050EXT_FLAG* pass, int streamIndex, int indexResult) {
  return zr6050ext::RunExport([&] {
    zr6050ext::EvaluateFlatness11n(wifiMode,
                           {carrierNo, carrierNoSize, margin, marginSize, value, valueSize,
                            averageCenterPower, averagePower, loLeakageDbr, pass},
                           streamIndex, indexResult);
  });
}
