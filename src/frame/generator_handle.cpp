#include "frame/generator_handle.h"

#include <memory>
#include <vector>

#include "frame/call_frame.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// Access mode selected on a handle the generator creates itself: the
// tester's full instrument mode, in which signal files load and analyse.
constexpr const char* kGeneratorAccessMode = "ZR6050";

constexpr const char* kUnknownCodeText = "Unknown error code";

struct GeneratorHandleState {
  zrapiHndl* handle = nullptr;
  // Handles MSWF_Init created itself (null handle given); kept until unload.
  std::vector<std::shared_ptr<zrapiHndl>> createdHandles;
};
GeneratorHandleState g_generatorHandle;

}  // namespace

zrapiHndl* GeneratorHandle() { return g_generatorHandle.handle; }

int InitGeneratorHandle(zrapiHndl* handle) {
  GeneratorHandleState& generator = g_generatorHandle;
  if (handle != nullptr) {
    generator.handle = handle;
    return kGeneratorOk;
  }
  const int initResult = zrapiInit(true);
  // The generator never destroys a handle it made: an earlier one stays alive
  // for whoever still holds it, and all of them go when the library unloads.
  auto own = std::make_shared<zrapiHndl>();
  own->SetApiMode(kGeneratorAccessMode);
  generator.createdHandles.push_back(own);
  generator.handle = own.get();
  return initResult;
}

void ReleaseGeneratorHandle(const zrapiHndl* handle) {
  GeneratorHandleState& generator = g_generatorHandle;
  if (handle != nullptr && generator.handle == handle) generator.handle = nullptr;
}

const char* GeneratorErrorText(int errorCode) {
  switch (errorCode) {
    case kGeneratorOk:
      return "No Errors";
    case kGeneratorMoreThanOneBurst:
      return "Specified mod file contains more than one burst";
    case kGeneratorPowerAnalysisFailed:
      return "Power analysis failed on the mod file";
    case kGeneratorLoadFailed:
      return "Failed to load the specified mod file";
    default:  // kGeneratorMultipleStreams has no text of its own
      return kUnknownCodeText;
  }
}

}  // namespace zr6050ext

extern "C" {

// The generator keeps its own codes and never touches the library's error
// state, so these two exports run outside the call frame.
ZR6050EXT_API int MSWF_Init(zrapiHndl* handle) {
  return zr6050ext::RunPassThrough([&] { return zr6050ext::InitGeneratorHandle(handle); },
                                   zr6050ext::kGeneratorNoHandle);
}

ZR6050EXT_API const char* MSWF_GetErrorString(int errorCode) {
  return zr6050ext::GeneratorErrorText(errorCode);
}

}  // extern "C"
