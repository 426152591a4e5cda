// State of the measurement store: the four maps of named result sets. Only
// the store's own files include this header; its neighbours and the tests
// file and read through measurement_store.h and measurement_retrieval.h.
#ifndef ZR6050EXT_STORE_MEASUREMENT_STORE_STATE_H
#define ZR6050EXT_STORE_MEASUREMENT_STORE_STATE_H

#include <string>
#include <vector>

#include "store/measurement_store.h"

namespace zr6050ext {

struct MeasurementStore {
  NameMap<VectorSets> realValues;
  NameMap<VectorSets> imagValues;
  NameMap<std::vector<int>> intValues;
  NameMap<std::vector<std::string>> stringValues;
};

// The process-wide state of the measurement store: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
MeasurementStore& StoreContext();

}  // namespace zr6050ext

#endif
