// The measurement names the library files, from its result catalogue:
// listed by `zr6050ext names` and checked in limit files.
#ifndef ZR6050EXT_TOOLS_CLI_MEASUREMENT_CATALOGUE_H
#define ZR6050EXT_TOOLS_CLI_MEASUREMENT_CATALOGUE_H

#include <span>

namespace zrcli {

struct NameEntry {
  const char* analysis;
  const char* name;
  const char* kind;
  const char* unit;
};

std::span<const NameEntry> MeasurementCatalogue();

}  // namespace zrcli

#endif
