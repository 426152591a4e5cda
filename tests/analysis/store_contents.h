// Filing and reading the measurement store directly, for the analysis tests.
#ifndef ZR_TESTS_ANALYSIS_STORE_CONTENTS_H
#define ZR_TESTS_ANALYSIS_STORE_CONTENTS_H

#include <string>
#include <vector>

#include "store/measurement_store.h"
#include "frame/call_frame.h"
#include "zrapi.h"

namespace storetest {

using Sets = std::vector<std::vector<double>>;

// Files each vector as one result set of the name in realValues.
inline void FileRealSets(const char* name, const Sets& sets) {
  for (const auto& set : sets) {
    zrapiMeasurement m;
    m.Assign(set);
    zr6050ext::FileRealVector(name, m, false);
  }
}

// Files one complex result set: its real part and its imaginary part.
inline void FileComplexSet(const char* name, const std::vector<double>& real,
                           const std::vector<double>& imag) {
  zrapiMeasurement m;
  m.Assign(real, imag);
  zr6050ext::FileRealVector(name, m, false);
  zr6050ext::FileImagVector(name, m);
}

inline Sets RealSets(const char* name) {
  const auto* sets = zr6050ext::FiledRealSets(name);
  return sets ? *sets : Sets{};
}

inline Sets ImagSets(const char* name) {
  const auto* sets = zr6050ext::FiledImagSets(name);
  return sets ? *sets : Sets{};
}

inline std::vector<int> Ints(const char* name) {
  const auto* ints = zr6050ext::FiledInts(name);
  return ints ? *ints : std::vector<int>{};
}

inline std::vector<std::string> Texts(const char* name) {
  const auto* texts = zr6050ext::FiledTexts(name);
  return texts ? *texts : std::vector<std::string>{};
}

// True when no name is filed in any of the four maps.
inline bool StoreEmpty() {
  using zr6050ext::FiledNameCount;
  using zr6050ext::StoreMap;
  return FiledNameCount(StoreMap::Real) == 0 && FiledNameCount(StoreMap::Imag) == 0 &&
         FiledNameCount(StoreMap::Int) == 0 && FiledNameCount(StoreMap::String) == 0;
}

inline std::string LastMessage() { return zr6050ext::LastErrorMessage(); }

}  // namespace storetest

#endif
