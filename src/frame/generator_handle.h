// The multi-segment waveform generator's instrument handle and its result
// codes (MSWF_Init, MSWF_GetErrorString).
#ifndef ZR6050EXT_FRAME_GENERATOR_HANDLE_H
#define ZR6050EXT_FRAME_GENERATOR_HANDLE_H

class zrapiHndl;

namespace zr6050ext {

// Generator result codes.
inline constexpr int kGeneratorOk = 0;
inline constexpr int kGeneratorMoreThanOneBurst = 1;
inline constexpr int kGeneratorPowerAnalysisFailed = 2;
inline constexpr int kGeneratorLoadFailed = 3;
inline constexpr int kGeneratorMultipleStreams = 4;

// What MSWF_Init returns when a handle of its own cannot be created: the
// instrument API never returns a negative code.
inline constexpr int kGeneratorNoHandle = -1;

// The generator handle (MSWF_Init), not owned; null until the first
// MSWF_Init and after ReleaseGeneratorHandle let go of it.
zrapiHndl* GeneratorHandle();
// MSWF_Init: a non-null handle becomes the generator handle (0 returned,
// nothing called). A null handle starts the instrument API with zrapiInit,
// creates a handle of the generator's own, selects the tester's access mode
// on it and returns zrapiInit's result.
int InitGeneratorHandle(zrapiHndl* handle);
// The library stops using handle (ZR6050EXT_Terminate): when it is the
// generator handle, the generator lets go of it too, and its calls fail as
// with no handle until the generator gets one again.
void ReleaseGeneratorHandle(const zrapiHndl* handle);
// Text of a generator result code; never null.
const char* GeneratorErrorText(int errorCode);

}  // namespace zr6050ext

#endif
