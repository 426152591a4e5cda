/* Capture objects of the instrument API (zrapiCapture) for callers without
 * C++: C programs and language bindings make one here, hand it to
 * ZR6050EXT_GetSpecificCapture or _ZR6050EXT_AnalyzePowerLts, and read or
 * fill its samples. A plain C header.
 *
 * Sample convention: complex baseband, |s|^2 in milliwatts. */
#ifndef ZREMU_CAPTURE_H
#define ZREMU_CAPTURE_H

#ifdef __cplusplus
#include "zrapi.h"
extern "C" {
#else
typedef struct zrapiCapture zrapiCapture;
#include "zremu_export.h"
#endif

/* A new capture without samples (80 MS/s), or null when memory runs out. */
ZRAPI_API zrapiCapture* ZREMU_CaptureCreate(void);
/* Destroys the capture. borrowed 1: its sample arrays belong to someone
 * else (ZR6050EXT_GetSpecificCapture flagged them 0: the capture record's)
 * and are left alone; 0: the capture owns them and frees them. Null is
 * ignored. */
ZRAPI_API void ZREMU_CaptureDestroy(zrapiCapture* capture, int borrowed);
/* Replaces the samples by copies of count samples (imag may be null: a
 * real signal) and sets the sample rate and carrier, Hz. Returns 0, or 1
 * for a null capture, a negative count, null real samples with a count, a
 * sample rate that is not positive, or no memory. */
ZRAPI_API int ZREMU_CaptureAssign(zrapiCapture* capture, const double* real, const double* imag, int count,
                                  double sampleRateHz, double carrierHz);
/* The sample count, sample rate (Hz), centre frequency of a plain capture
 * and of the two side bands of an HT40 one (Hz) and the capture type (0
 * plain, 1 HT40 bands back to back); any output may be null. Returns 0, or
 * 1 for a null capture. */
ZRAPI_API int ZREMU_CaptureInfo(const zrapiCapture* capture, int* count, double* sampleRateHz,
                                double* freqSide1Hz, double* freqCenterHz, double* freqSide2Hz, int* captureType);
/* Copies the first min(count, capacity) samples into real and imag (either
 * may be null; a real capture gives imaginary parts 0). Returns the number
 * copied, or -1 for a null capture or a negative capacity. */
ZRAPI_API int ZREMU_CaptureCopySamples(const zrapiCapture* capture, double* real, double* imag, int capacity);

#ifdef __cplusplus
}
#endif

#endif
