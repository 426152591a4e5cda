// UnpackResult: files one packet's result object into the measurement store
// as one result set per name, following the catalogue of its class.
#include <climits>
#include <cstddef>
#include <cmath>
#include <span>
#include <type_traits>

#include "analysis/result_unpacker.h"
#include "store/measurement_store.h"
#include "store/result_catalogue.h"
#include "frame/call_frame.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// A double member filed as an integer (the OFDM data rate in Mbit/s) is
// truncated toward zero. A value outside the int range is clamped and NaN
// files 0, so that a result the analysis could not fill never makes the
// conversion undefined.
int TruncateTowardZero(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

template <class Result>
void FileEntry(const Result& result, const CatalogueEntry<Result>& entry) {
  std::visit(
      [&](auto member) {
        const auto& value = result.*member;
        using Value = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, int>) {
          FileInt(entry.name, value);
        } else if constexpr (std::is_same_v<Value, bool>) {
          FileInt(entry.name, value ? 1 : 0);
        } else if constexpr (std::is_same_v<Value, double>) {
          if (entry.kind == FilingKind::kIntegerFromDouble) {
            FileInt(entry.name, TruncateTowardZero(value));
          } else {
            FileScalar(entry.name, value);
          }
        } else if constexpr (std::is_same_v<Value, const char*>) {
          FileString(entry.name, value != nullptr ? value : entry.textDefault);
        } else {
          if (entry.kind == FilingKind::kImagPart) {
            FileImagVector(entry.name, value);
          } else {
            FileRealVector(entry.name, value, entry.kind == FilingKind::kFirstElement);
          }
        }
      },
      entry.member);
}

template <class Result>
void FileCatalogue(const Result& result, std::span<const CatalogueEntry<Result>> table) {
  for (const auto& entry : table) FileEntry(result, entry);
}

template <class Result>
const Result& CastResult(zrapiResult* result, const char* wrongClassMessage) {
  const auto* typed = dynamic_cast<const Result*>(result);
  if (typed == nullptr) RaiseText(1, wrongClassMessage);
  return *typed;
}

// Files the result as the class of the table, or fails with code 1 when the
// result is of another class.
template <class Result, std::size_t N>
void UnpackAs(zrapiResult* result, const char* wrongClassMessage,
              const CatalogueEntry<Result> (&table)[N]) {
  FileCatalogue<Result>(CastResult<Result>(result, wrongClassMessage), table);
}

// An FFT of an HT40 capture: every sub-spectrum is a result set of its own.
void FileHt40(const zrapiResultHT40& result) {
  for (int i = 0; i < result.numResults; ++i) {
    const zrapiResultFFT* sub = result.results != nullptr ? result.results[i] : nullptr;
    if (sub == nullptr) Raise(1, "Error: results object for FFT in HT40 analysis type is null\n");
    FileCatalogue<zrapiResultFFT>(*sub, catalogue::fft::kTable);
  }
}

constexpr int kHt40CaptureType = 1;

}  // namespace

int UnpackResult(int analysisType, zrapiResult* result, int captureType) {
  return RunExport([&] {
    if (result == nullptr) Raise(1, "Error: results object is NULL\n");
    switch (analysisType) {
      case ANALYSIS_11AG:
      case ANALYSIS_SPECTRAL_11AG:
        return UnpackAs(result, "Error: results object is not OFDM analysis type\n",
                        catalogue::ofdm::kTable);
      case ANALYSIS_11B:
        return UnpackAs(result, "Error: results object is not 80211b analysis type\n",
                        catalogue::dsss::kTable);
      case ANALYSIS_11N:
      case ANALYSIS_SPECTRAL_11N_20M:
      case ANALYSIS_SPECTRAL_11N_40M:
      case ANALYSIS_SPECTRAL_11N_AUTO:
        return UnpackAs(result, "Error: results object is not 80211n analysis type\n",
                        catalogue::mimo::kTable);
      case ANALYSIS_FFT:
      case ANALYSIS_MASK:
        if (captureType == kHt40CaptureType) {
          return FileHt40(
              CastResult<zrapiResultHT40>(result, "Error: results object is not HT40 analysis type\n"));
        }
        return UnpackAs(result, "Error: results object is not FFT analysis type\n",
                        catalogue::fft::kTable);
      case ANALYSIS_POWER:
        return UnpackAs(result, "Error: results object is not power analysis type\n",
                        catalogue::power::kTable);
      case ANALYSIS_POWER_RAMP_11B:
        return UnpackAs(result, "Error: results object is not power ramp analysis type\n",
                        catalogue::ramp::kTable);
      case ANALYSIS_BLUETOOTH:
        return UnpackAs(result, "Error: results object is not bluetooth analysis type\n",
                        catalogue::bluetooth::kTable);
      default:
        // Power on the long training symbols files its own value; other
        // types have nothing to file.
        return;
    }
  });
}

}  // namespace zr6050ext
