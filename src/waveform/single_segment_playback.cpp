// ZR6050EXT_LoadMultiSegmentWaveFile, ZR6050EXT_VsgSingleSegmentPlay and
// ZR6050EXT_VsgSingleSegmentStop: thin wrappers over the extension API's
// generator playback.
#include "waveform/single_segment_playback.h"

#include <cmath>

#include "ZRapiExt.h"
#include "frame/call_frame.h"
#include "frame/lifecycle.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {

// RF port 1 is "off"; the generator must drive one of the two RF ports.
inline constexpr int kPortOff = 1;
// Ports 2 and 3 are the two RF ports; ApplyGeneratorSettings puts the analyser on whichever one
// the generator does not use.
inline constexpr int kLeftPort = 2;
inline constexpr int kRightPort = 3;

void LoadMultiSegmentWaveFile(const char* modFileName, const char* markerFileName) {
  if (int rc = ZREXT_LoadMultiSegmentWaveFile(modFileName, markerFileName)) {
    // The message carries the extension API's last error text for the failed load.
    Raise(OffsetCode(rc, kExtensionCodeOffset), "[ZRapiExt] Error: Fails to load multi segment file\nlastErr: %s\n", ZREXT_GetLastErr());
  }
}

void ApplyGeneratorSettings(double freqMHz, double powerDbm, int vsgPort) {
  zrapiHndl& hndl = *BoundHandlePointer();
  const double freqHz = freqMHz * 1000000.0;
  hndl.generatorSettings.rfFreqHz = freqHz;
  hndl.generatorSettings.vsg[0].port = vsgPort;
  hndl.generatorSettings.vsg[0].rfGainDb = powerDbm;
  hndl.receiverSettings.rfFreqHz = freqHz;
  // Only vsgPort 2 moves the analyser to port 3; every other value, 3 included, puts it on port 2.
  hndl.receiverSettings.vsa[0].port = vsgPort == kLeftPort ? kRightPort : kLeftPort;
  if (int rc = hndl.SetTxRx()) RaiseText(OffsetCode(rc, kInstrumentCodeOffset), hndl.errorText);
}

}  // namespace zr6050ext

using namespace zr6050ext;

extern "C" ZR6050EXT_API int ZR6050EXT_LoadMultiSegmentWaveFile(const char* modFileName,
                                                                const char* markerFileName) {
  return RunExport([&] {
    RequireInitialised();
    LoadMultiSegmentWaveFile(modFileName, markerFileName);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_VsgSingleSegmentPlay(unsigned int playArg1, int playArg2, double freqMHz,
                                                            double powerDbm, int vsgPort) {
  return RunExport([&] {
    RequireInitialised();
    // Only port 1 is refused here, and before the finite checks, so an off port raises 16 even
    // when the frequency is also bad.
    if (vsgPort == kPortOff) {
      Raise(16,
            "Error: For using this function (ZR6050EXT_VsgSingleSegmentPlay), VSG have to be on left port or right "
            "port\n");
    }
    RequireFinite(freqMHz, "freqMHz");
    RequireFinite(powerDbm, "powerDbm");
    // Settings are applied before playback starts, so a failed play leaves the generator at the
    // new frequency, level and port.
    ApplyGeneratorSettings(freqMHz, powerDbm, vsgPort);
    if (int rc = ZREXT_VsgSingleSegmentPlay(playArg1, playArg2)) {
      Raise(OffsetCode(rc, kExtensionCodeOffset), "Error: Fails to play or load the the wave\n");
    }
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_VsgSingleSegmentStop(void) {
  return RunExport([] {
    RequireInitialised();
    // Stopping takes no arguments and leaves the handle's generator settings as they are.
    if (int rc = ZREXT_VsgSingleSegmentStop()) Raise(OffsetCode(rc, kExtensionCodeOffset), "Error: Fails to stop playing the single segment\n");
  });
}
