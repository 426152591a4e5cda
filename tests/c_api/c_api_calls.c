/* Compiled as C: the public header and the virtual tester's control header
 * must serve a plain C test program. The functions below are what such a
 * program does; c_api_test.cpp checks what they report. */
#include <stddef.h>

#include "c_api_calls.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "zr6050ext/zr6050ext.h"

int CApiStartReadVersionStop(char* version, int versionSize, int* terminateCode) {
  zrapiHndl* hndl = ZREMU_CreateHandle();
  int code;
  if (hndl == NULL) return -1;
  code = ZR6050EXT_Init(hndl);
  if (code == 0) code = ZR6050EXT_GetVersion(version, versionSize);
  *terminateCode = ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  return code;
}

int CApiInitWithoutHandle(const char** lastErr) {
  int code = ZR6050EXT_Init(NULL);
  *lastErr = ZR6050EXT_GetLastErr();
  return code;
}

int CApiCaptureCount(void) { return g_captureCnt; }

int CApiFlagSize(void) { return (int)sizeof(ZR6050EXT_FLAG); }

int CApiAnalysisType(int index) {
  static const int kTypes[] = {ANALYSIS_11AG,           ANALYSIS_11N,
                               ANALYSIS_11B,            ANALYSIS_FFT,
                               ANALYSIS_POWER,          ANALYSIS_POWER_LTS,
                               ANALYSIS_POWER_RAMP_11B, ANALYSIS_BLUETOOTH,
                               ANALYSIS_MASK,           ANALYSIS_SPECTRAL_11AG,
                               ANALYSIS_SPECTRAL_11N_20M, ANALYSIS_SPECTRAL_11N_40M,
                               ANALYSIS_SPECTRAL_11N_AUTO};
  return kTypes[index];
}

int CApiMultiAnalysisType(int index) {
  static const int kTypes[] = {EVM, MASK_20M, MASK_40M, POWER, POWER_RAMP, POWER_LTS, SPECTRUM};
  return kTypes[index];
}

int CApiDutOfdm(int rateMbps, const char** lastError) {
  ZREMU_DutTransmitter config;
  int code;
  ZREMU_DutDefaults(&config);
  config.waveform = ZREMU_DUT_OFDM_BURST;
  config.ofdmRateMbps = rateMbps;
  config.ofdmPayload = ZREMU_PAYLOAD_COUNTER;
  config.iqGainDb = 0.2;
  config.multipathTaps = 1;
  config.multipathGainDb[0] = 0.0;
  code = ZREMU_DutSetTransmitter(&config);
  *lastError = ZREMU_DutLastError();
  return code;
}
