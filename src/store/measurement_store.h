// The measurement store: every named result since it was last emptied, one
// element per result set, in four maps keyed by case-sensitive name.
//
// Layout, chosen by measurement (bench/bench_measurement_store.cpp): one heap
// block per real or imaginary result set. The store is emptied before every
// analysis, and blocks of a packet's size come back from the allocator's free
// lists, whereas one growing array per name went back to the system and paid
// its page faults again on every analysis. The maps are hashed (about 7 %
// faster than ordered ones for the 70 or so names of a packet): the order of
// names is never observable through the interface, only the order of a
// name's result sets.
#ifndef ZR6050EXT_STORE_MEASUREMENT_STORE_H
#define ZR6050EXT_STORE_MEASUREMENT_STORE_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class zrapiMeasurement;
class zrapiResult;

namespace zr6050ext {

// The result sets of one name in realValues or imagValues. Filing never adds
// an empty set.
using VectorSets = std::vector<std::vector<double>>;

// Keyed by name; look-ups take a string_view or C string without building a
// std::string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept {
    return std::hash<std::string_view>{}(name);
  }
};
template <class Series>
using NameMap = std::unordered_map<std::string, Series, NameHash, std::equal_to<>>;

enum class StoreMap { Real, Imag, Int, String };

// The series filed under the name, or null when the map does not have it.
template <class Series>
const Series* FindSeries(const NameMap<Series>& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? nullptr : &it->second;
}

// Filing always appends one result set to the name. A null name or a
// measurement with no elements (or a null array behind a positive length)
// files nothing; FileString with a null text files nothing.
void FileRealVector(const char* name, const zrapiMeasurement& measurement, bool firstOnly);
void FileImagVector(const char* name, const zrapiMeasurement& measurement);
void FileScalar(const char* name, double value);
void FileInt(const char* name, int value);
void FileString(const char* name, const char* text);
void RemoveMeasurement(StoreMap map, const char* name);
// ANALYSIS_FFT removes only the spectrum names (those the FFT result files);
// any other type empties all four maps.
void ClearMeasurementStores(int analysisType);
// Element-wise average of a vector measurement over all result sets, by its
// averaging kind; returns 0 or a code with its message.
int AverageVectorMeasurement(const char* name, double* out, int outSize);

// The store as its neighbours read it: the result sets filed under a name in
// one map (null when that map does not have the name; never changed through
// the pointer, which is valid until the store changes), and how many names
// one map holds.
const VectorSets* FiledRealSets(std::string_view name);
const VectorSets* FiledImagSets(std::string_view name);
const std::vector<int>* FiledInts(std::string_view name);
const std::vector<std::string>* FiledTexts(std::string_view name);
std::size_t FiledNameCount(StoreMap map);

}  // namespace zr6050ext

#endif
