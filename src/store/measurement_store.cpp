/*
 * Files measurement values into the shared store by name, one series per name in each of four maps
 * (real vectors, imaginary vectors, integers and texts), appending one result set per filing. The
 * filing functions return without filing on a null name or missing data instead of raising.
 * Readers get const pointers to a name's series, null when the name was never filed.
 * ClearMeasurementStores empties all four maps, except for an FFT analysis, where only the names
 * in the FFT catalogue table are removed.
 */
#include "store/measurement_store.h"

#include "store/measurement_store_state.h"
#include "store/result_catalogue.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {

namespace {

// A mutable view of the same store the retrieval side reads.
MeasurementStore& Store() { return StoreContext(); }

// The series of the name, created empty on its first filing.
template <class Series>
Series& SeriesFor(NameMap<Series>& map, std::string_view name) {
  auto it = map.find(name);
  // A name is copied into a std::string only on its first filing; later filings reuse the entry
  // found.
  if (it == map.end()) it = map.emplace(std::string(name), Series{}).first;
  return it->second;
}

template <class Series>
void EraseName(NameMap<Series>& map, std::string_view name) {
  // Removing a name that was never filed does nothing.
  if (const auto it = map.find(name); it != map.end()) map.erase(it);
}

StoreMap MapOf(FilingKind kind) {
  switch (kind) {
    case FilingKind::kInteger:
    case FilingKind::kBoolean:
    case FilingKind::kIntegerFromDouble:
      return StoreMap::Int;
    case FilingKind::kText:
      return StoreMap::String;
    case FilingKind::kImagPart:
      return StoreMap::Imag;
    case FilingKind::kScalar:
    case FilingKind::kVector:
    case FilingKind::kFirstElement:
      break;
  }
  // Real kinds land here, and so does any value outside the enum's named cases.
  return StoreMap::Real;
}

}  // namespace

void FileRealVector(const char* name, const zrapiMeasurement& measurement, bool firstOnly) {
  // A length below 1 or a null real pointer files nothing, so no empty real set is ever added
  // here.
  if (name == nullptr || measurement.length < 1 || measurement.real == nullptr) return;
  // With firstOnly a measurement of length 64 is filed as a one-element set holding real[0].
  const std::size_t count = firstOnly ? 1 : static_cast<std::size_t>(measurement.length);
  SeriesFor(Store().realValues, name).emplace_back(measurement.real, measurement.real + count);
}

void FileImagVector(const char* name, const zrapiMeasurement& measurement) {
  if (name == nullptr || measurement.length < 1 || measurement.imag == nullptr) return;
  // Imaginary parts are filed independently of the real ones, so a name can have fewer imaginary
  // sets than real sets.
  SeriesFor(Store().imagValues, name)
      .emplace_back(measurement.imag, measurement.imag + measurement.length);
}

void FileScalar(const char* name, double value) {
  if (name == nullptr) return;
  // A scalar becomes a one-element real set, so the vector getters read it as one element.
  SeriesFor(Store().realValues, name).emplace_back(1, value);
}

void FileInt(const char* name, int value) {
  if (name == nullptr) return;
  SeriesFor(Store().intValues, name).push_back(value);
}

void FileString(const char* name, const char* text) {
  // A null text files nothing, so the text series holds only filed strings.
  if (name == nullptr || text == nullptr) return;
  SeriesFor(Store().stringValues, name).emplace_back(text);
}

void RemoveMeasurement(StoreMap map, const char* name) {
  if (name == nullptr) return;
  MeasurementStore& store = Store();
  switch (map) {
    case StoreMap::Real:
      return EraseName(store.realValues, name);
    case StoreMap::Imag:
      return EraseName(store.imagValues, name);
    case StoreMap::Int:
      return EraseName(store.intValues, name);
    case StoreMap::String:
      return EraseName(store.stringValues, name);
  }
}

const VectorSets* FiledRealSets(std::string_view name) { return FindSeries(Store().realValues, name); }

const VectorSets* FiledImagSets(std::string_view name) { return FindSeries(Store().imagValues, name); }

const std::vector<int>* FiledInts(std::string_view name) { return FindSeries(Store().intValues, name); }

const std::vector<std::string>* FiledTexts(std::string_view name) {
  return FindSeries(Store().stringValues, name);
}

// Counts names in a map, not the result sets filed under them.
std::size_t FiledNameCount(StoreMap map) {
  const MeasurementStore& store = Store();
  switch (map) {
    case StoreMap::Real:
      return store.realValues.size();
    case StoreMap::Imag:
      return store.imagValues.size();
    case StoreMap::Int:
      return store.intValues.size();
    case StoreMap::String:
      return store.stringValues.size();
  }
  // Reached only for a value outside the enum's named cases.
  return 0;
}

void ClearMeasurementStores(int analysisType) {
  // Each FFT table entry is removed from the map its kind files into, so names of other analyses
  // keep their sets.
  if (analysisType == ANALYSIS_FFT) {
    // A new spectrum replaces the previous one; every other result stays.
    for (const auto& entry : catalogue::fft::kTable) RemoveMeasurement(MapOf(entry.kind), entry.name);
    return;
  }
  MeasurementStore& store = Store();
  store.realValues.clear();
  store.imagValues.clear();
  store.intValues.clear();
  store.stringValues.clear();
}

}  // namespace zr6050ext
