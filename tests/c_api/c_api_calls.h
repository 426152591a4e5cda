/* Calls made from a C translation unit (c_api_calls.c). */
#ifndef ZR_TESTS_C_API_CALLS_H
#define ZR_TESTS_C_API_CALLS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Connects a virtual tester, starts the library, reads the version into
 * version, stops the library. Returns the first failing code (or -1 when no
 * handle could be made); *terminateCode gets ZR6050EXT_Terminate's. */
int CApiStartReadVersionStop(char* version, int versionSize, int* terminateCode);
int CApiInitWithoutHandle(const char** lastErr);
int CApiCaptureCount(void);
int CApiFlagSize(void);
/* The analysis type constants in AnalysisEnum order (index 0..12) and the
 * multi-analysis kinds (index 0..6), as a C program sees them. */
int CApiAnalysisType(int index);
int CApiMultiAnalysisType(int index);
/* Puts an 802.11a/g DUT on the air with the given rate through
 * zremu_dut.h; returns ZREMU_DutSetTransmitter's code and its error text. */
int CApiDutOfdm(int rateMbps, const char** lastError);

#ifdef __cplusplus
}
#endif

#endif
