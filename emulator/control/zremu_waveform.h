/* Control of the virtual tester's generator side, for tests and tools:
 * writing test burst files in the capture-file format, and what the
 * generator holds and plays. */
/* Status: 0 done, non-zero refused with nothing changed; the convention of
 * every control header is spelled out in zremu_control.h. */
#ifndef ZREMU_WAVEFORM_H
#define ZREMU_WAVEFORM_H

#include "zremu_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZREMU_BURST_TONE 0
#define ZREMU_BURST_NOISE 1

/* One burst with idle gaps around it, at 80 MS/s. */
typedef struct ZREMU_BurstShape {
  int kind;              /* ZREMU_BURST_TONE or ZREMU_BURST_NOISE */
  double levelDbm;       /* mean power over the burst */
  double toneOffsetHz;   /* tone: frequency relative to the carrier */
  int headGapSamples;    /* zero samples before the burst, >= 0 */
  int burstSamples;      /* > 0 */
  int tailGapSamples;    /* zero samples after the burst, >= 0 */
  unsigned int seed;     /* noise: complex Gaussian samples from this seed */
} ZREMU_BurstShape;

/* Writes the burst as a capture file (sample rate 80 MHz). The noise burst
 * is scaled so that its mean power over the burst is exactly levelDbm.
 * Returns 0, -1 for a null or invalid shape, or the file writer's code. */
ZRAPI_API int ZREMU_WriteBurstFile(const char* fileName, const ZREMU_BurstShape* shape);

/* Writes the multi-segment waveform that ZR6050EXT_VsgPlayBluetoothDirtyPacket
 * plays (its marker file lays out 20 packet segments of 100000 samples and
 * a closing segment of 48800): segment k (0..19) holds, from its sample 80,
 * one LE 1M direct-test-mode packet (37 octets of PRBS9, unwhitened) of
 * the dirty-transmitter set-up k mod 10 (carrier offset, modulation index,
 * symbol timing error, drift; see ZREMU_LeDirtySetup); the closing segment
 * is silent. Unit power while a packet is on. Returns 0, -1 for a null
 * name, or the file writer's code. */
ZRAPI_API int ZREMU_WriteLeDirtyPacketWaveform(const char* fileName);
/* Set-up k (0..9) of that waveform. Returns 0, or -1 for k out of range. */
ZRAPI_API int ZREMU_LeDirtySetup(int k, double* offsetHz, double* modulationIndex, double* symbolTimingPpm,
                                 double* driftHz);

/* Segments of the loaded multi-segment waveform (0 when nothing is loaded)
 * and one of them by position in the marker file: its segment number,
 * first sample and length. Returns 0, or -1 for a position out of range. */
ZRAPI_API int ZREMU_GeneratorSegmentCount(void);
ZRAPI_API int ZREMU_GeneratorSegment(int position, int* segmentIndex, long long* start, long long* length);
/* The segment being played, or -1 when the generator is idle. */
ZRAPI_API int ZREMU_GeneratorPlayingSegment(void);

#ifdef __cplusplus
}
#endif

#endif
