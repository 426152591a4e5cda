#include "measurement_catalogue.h"

namespace zrcli {
namespace {

constexpr NameEntry kNames[] = {
#include "measurement_names.inc"
};

}  // namespace

std::span<const NameEntry> MeasurementCatalogue() { return kNames; }

}  // namespace zrcli
