/*
 * Owns the single store instance; StoreContext returns a reference to it.
 */
#include "store/measurement_store_state.h"

namespace zr6050ext {
namespace {
MeasurementStore g_storeContext;
}  // namespace

MeasurementStore& StoreContext() { return g_storeContext; }

}  // namespace zr6050ext
