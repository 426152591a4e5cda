// Filing of the power on the long training symbols, one packet at a time,
// for the analysis engine and for callers of the inner export.
#include "store/follow_up_names.h"
#include "store/measurement_store.h"
#include "frame/call_frame.h"
#include "spectrum/power_lts.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {

void AnalyzePowerLts(const zrapiCapture* data) {
  if (data == nullptr) {
    Raise(1,
          "Error: the 'data' parameter is NULL when doing power on LTS (long training symbols)\n");
  }
  const std::optional<LtsWindow> window = LtsWindowFor(data->numSamples);
  if (!window) {
    Raise(9,
          "Error: data length is not enough for getting power on LTS (long training symbols).\n");
  }
  if (data->realSamples == nullptr) Raise(9, "Error: data is null\n");
  FileScalar(follow_up::kPowerLts.name, LtsPowerDbm(data->realSamples, data->imagSamples, *window));
}

}  // namespace zr6050ext

extern "C" ZR6050EXT_API int _ZR6050EXT_AnalyzePowerLts(zrapiCapture* data) {
  return zr6050ext::RunExport([&] { zr6050ext::AnalyzePowerLts(data); });
}
