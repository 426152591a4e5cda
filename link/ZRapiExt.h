/* ZRapiExt: the extension API of the ZR6050 tester (sequence captures,
 * generator playback, receiver PER) as this project uses it.
 *
 * Declarations only; the virtual tester (zr6050emu) implements them.
 * Every function returns 0 on success or a non-zero code whose text
 * ZREXT_GetLastErr gives. Calls before ZREXT_Init or after ZREXT_Terminate
 * fail (code ZREXT_ERR_NOT_INITIALIZED). */
#ifndef ZRAPIEXT_H
#define ZRAPIEXT_H

#include "zrapi.h"

#define ZREXT_ERR_NOT_INITIALIZED 1
#define ZREXT_ERR_INVALID_ARGUMENT 2
#define ZREXT_ERR_SEQUENCE 3         /* no sequence built, or finish without initiate */
#define ZREXT_ERR_TRIGGER_TIMEOUT 4  /* nothing to trigger on within the time-out */
#define ZREXT_ERR_FILE 5             /* a waveform or marker file cannot be read */
#define ZREXT_ERR_GENERATOR 6        /* nothing loaded, or a segment that does not exist */
#define ZREXT_ERR_CAPTURE_MEMORY 7   /* the sequence does not fit the capture memory */
#define ZREXT_ERR_INTERNAL 8         /* the tester ran out of memory or failed inside */

/* One power level of a receiver PER sweep, 32 bytes. */
typedef struct ZREXT_PerLevelRecord {
  double levelDbm;     /* generator output level of this step */
  int packetsSent;     /* packets the generator sent at this level */
  int acksReceived;    /* acknowledgements the DUT sent back */
  double reserved[2];  /* zero */
} ZREXT_PerLevelRecord;

extern "C" {

ZRAPI_API int ZREXT_Init(zrapiHndl* hndl);
ZRAPI_API int ZREXT_Terminate(void);
/* testerType: 1 = ZR6050. model receives the model text (bounded, always
 * terminated). */
ZRAPI_API int ZREXT_MpsInitialize(int* testerType, char* model, int modelSize);
ZRAPI_API int ZREXT_MpsSeqCacheClear(void);
ZRAPI_API int ZREXT_GetVersion(char* buffer, int bufferSize);
ZRAPI_API const char* ZREXT_GetLastErr(void);
/* keep = 1: analyser and generator stay in sequence mode between captures. */
ZRAPI_API int ZREXT_DBG_KeepVsaVsgInSequenceMode(int keep);
/* enable = 1: the analyser port records what the generator plays
 * (generator-to-analyser loopback); 0 switches it off. */
ZRAPI_API int ZREXT_DBG_EnableLoopbackTest(int enable);

/* Sequence capture. Per step s (stepCount steps): reference level in dBm,
 * capture length of one packet in µs, step mode (3: triggered packet
 * capture), packets to skip before capturing, packets to capture.
 * vsaPort: the selector of the analyser port (2 selects port 2, any other
 * value port 3); triggerLevelDb: dB relative to the reference level;
 * freqMHz: the analyser's carrier frequency, whole MHz. */
ZRAPI_API int ZREXT_MpsTxSequenceBuild(const double* refLevelDbm, const int* captureLengthUs,
                                       const int* stepMode, const int* skipCount,
                                       const int* captureCount, int stepCount, int vsaPort,
                                       double triggerLevelDb, int freqMHz);
ZRAPI_API int ZREXT_MpsInitiateCapture(void);
/* Collects the armed sequence into the handle's capturedData: all packets of
 * all steps back to back at 80 MS/s, packet k taking capture length x 80 - 2
 * samples; numSamples is the sum of capture length x 80 over the packets
 * (the 2 samples per packet that the tester drops make a tail). */
ZRAPI_API int ZREXT_MpsFinishCapture(void);

/* Receiver PER sweep. Per step s: index of the loaded segment to play, start
 * and stop level and level step (dBm, dB), packets per level, generator
 * port. perSetting: the ACK time-out in µs (0 picks 50 µs).
 * mode: 1 the DUT answers with ACKs that are counted; 0 play only.
 * resultsMode: 0 keep the PER results for ZREXT_MpsGetRxPerResults_PB,
 * 1 playback only (no PER results kept). */
ZRAPI_API int ZREXT_MpsRxPer_PB(const int* waveformIndex, const double* startLevelDbm,
                                const double* stopLevelDbm, const double* stepDb,
                                const int* packetCount, const int* vsgPort, int stepCount,
                                double perSetting, int mode, int resultsMode);
/* Results of the last sweep. reserved: 0. count: in, the capacity of every
 * array; out, the number of levels measured. packetsSent/acksReceived
 * repeat the record's fields. ACK response times in µs, PER in percent. */
ZRAPI_API int ZREXT_MpsGetRxPerResults_PB(int reserved, ZREXT_PerLevelRecord* levels,
                                          int* packetsSent, int* acksReceived,
                                          double* ackRespMaxUs, double* ackRespMinUs,
                                          double* perPercent, int* count);

/* Generator playback of a multi-segment waveform. */
ZRAPI_API int ZREXT_LoadMultiSegmentWaveFile(const char* modFileName, const char* markerFileName);
/* segmentIndex: segment of the loaded marker file (0-based); repeatCount:
 * times to play it, 0 or less plays it continuously until stopped. */
ZRAPI_API int ZREXT_VsgSingleSegmentPlay(unsigned int segmentIndex, int repeatCount);
ZRAPI_API int ZREXT_VsgSingleSegmentStop(void);

}  /* extern "C" */

#endif /* ZRAPIEXT_H */
