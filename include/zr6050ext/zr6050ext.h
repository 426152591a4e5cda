/* zr6050ext: extension library for the ZR6050 wireless tester.
 *
 * Flat C interface. Every ZR6050EXT_ function returns an int error code:
 * 0 on success; on failure the code and a message (ZR6050EXT_GetLastErr)
 * describe the first failure of the call. The codes are the
 * ZR6050EXT_ERR_ constants below; a closed library's own code n comes back
 * as n plus the offset of the library that refused it.
 * The library keeps one process-wide state and takes no locks: call it from
 * one thread at a time.
 *
 * Caller-side choices of this implementation:
 * - Exports that use the instrument (captures, analyses, playback, the PER
 *   sweep, the capture time-out) refuse to run before a successful
 *   ZR6050EXT_Init, or after ZR6050EXT_Terminate, with code 1 and
 *   "Error: The library is not initialised. Call ZR6050EXT_Init with a
 *   connected handle first\n".
 * - ZR6050EXT_GetVersion refuses a bufferSize below 1 with code 12; a buffer
 *   too small for the whole text gets the text truncated, always terminated.
 * - A failure the library cannot name (memory that cannot be had, anything a
 *   closed library throws) returns 1 with "Error: Out of memory\n" or
 *   "Error: Unexpected failure\n", never the 0 of a call that succeeded.
 */
#ifndef ZR6050EXT_H
#define ZR6050EXT_H

#if defined(ZR6050EXT_STATIC)
#define ZR6050EXT_API
#elif defined(_WIN32)
#if defined(ZR6050EXT_BUILDING)
#define ZR6050EXT_API __declspec(dllexport)
#else
#define ZR6050EXT_API __declspec(dllimport)
#endif
#else
#define ZR6050EXT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
class zrapiHndl;
class zrapiCapture;
extern "C" {
#else
/* The instrument handle and a capture are objects of the instrument API;
 * C callers hold them through these opaque types. */
typedef struct zrapiHndl zrapiHndl;
typedef struct zrapiCapture zrapiCapture;
#endif

/* Error codes of the ZR6050EXT_ functions (and of the flatness routines). */
enum {
  ZR6050EXT_ERR_NONE = 0,              /* success */
  ZR6050EXT_ERR_FAILURE = 1,           /* null pointer, no memory, a result object of the wrong
                                          kind, or an instrument call before ZR6050EXT_Init */
  ZR6050EXT_ERR_NO_CAPTURE = 9,        /* no capture data, or packets the record does not hold */
  ZR6050EXT_ERR_NO_RESULT = 11,        /* no result for the measurement name or index */
  ZR6050EXT_ERR_INVALID_ARGUMENT = 12, /* an argument outside its range */
  ZR6050EXT_ERR_NOT_GENERATED = 14,    /* waveform or marker files not generated */
  ZR6050EXT_ERR_NOT_ZR6050 = 15,       /* the connected tester is not a ZR6050 */
  ZR6050EXT_ERR_GENERATOR_PORT = 16,   /* generator not on an RF port */
  ZR6050EXT_ERR_SPECTRAL_FLATNESS = 17, /* the flatness evaluation of an analysis failed */
  ZR6050EXT_ERR_DATA_RATE = 19,        /* the data rate differs between the packets */
  ZR6050EXT_ERR_CAPTURE_MEMORY = 20,   /* capture time over the capture memory */
  ZR6050EXT_ERR_MASK_ORDER = 22,       /* user-defined mask break points out of order */
  ZR6050EXT_ERR_FLATNESS_EVALUATION = 99, /* the flatness routines: sizes, bandwidth, memory */
  ZR6050EXT_ERR_INSTRUMENT = 1000,     /* + n: the instrument API returned n (also a failed
                                          MSWF_Init inside ZR6050EXT_Init) */
  ZR6050EXT_ERR_EXTENSION = 2000,      /* + n: the extension API returned n */
  ZR6050EXT_ERR_GENERATOR = 3000       /* + n: the waveform generator returned n */
};

/* Result codes of the waveform generator (MSWF_ functions). */
enum {
  MSWF_SUCCESS = 0,
  MSWF_ERR_MORE_THAN_ONE_BURST = 1,    /* text only; no function returns it */
  MSWF_ERR_POWER_ANALYSIS = 2,         /* the power analysis of an added file failed */
  MSWF_ERR_LOAD = 3,                   /* the file did not load, or no generator handle */
  MSWF_ERR_MULTIPLE_STREAMS = 4,       /* the added file carries more than one spatial stream */
  MSWF_ERR_INVALID_ARGUMENT = -1,      /* arguments the generator cannot use */
  MSWF_ERR_NO_MEMORY = -2              /* no memory, or a waveform over 2^31 - 1 samples */
};

/* One-byte flag: 0 false, anything else true. */
typedef unsigned char ZR6050EXT_FLAG;

/* Analysis types (AnalysisEnum). */
enum {
  ANALYSIS_11AG = 1,
  ANALYSIS_11N = 2,
  ANALYSIS_11B = 3,
  ANALYSIS_FFT = 4,
  ANALYSIS_POWER = 5,
  ANALYSIS_POWER_LTS = 6,
  ANALYSIS_POWER_RAMP_11B = 7,
  ANALYSIS_BLUETOOTH = 8,
  ANALYSIS_MASK = 9,
  ANALYSIS_SPECTRAL_11AG = 10,
  ANALYSIS_SPECTRAL_11N_20M = 11,
  ANALYSIS_SPECTRAL_11N_40M = 12,
  ANALYSIS_SPECTRAL_11N_AUTO = 13
};

/* Kinds of multi-analysis entries (MULTI_ANALYSIS_TYPE). */
enum { EVM = 0, MASK_20M = 1, MASK_40M = 2, POWER = 3, POWER_RAMP = 4, POWER_LTS = 5, SPECTRUM = 6 };

/* Spectrum mask types. */
enum {
  MASK_11B = 0,
  MASK_11AG = 1,
  MASK_11N_20M = 2,
  MASK_11N_40M = 3,
  MASK_USER_20M = 4,
  MASK_USER_40M = 5
};

/* Exported packet count of the last plain multi-packet capture. */
extern ZR6050EXT_API int g_captureCnt;

/* ---- Library frame ---- */
/* A null hndl changes nothing (code 1). From a non-null hndl on, the handle
 * stays bound even when a later step fails; a failed start leaves the
 * library unstarted until a ZR6050EXT_Init succeeds. */
/* Starts the library on a connected instrument handle: starts the extension
 * API, checks that the tester is a ZR6050, makes the handle the waveform
 * generator's too, starts the library's timer and fills the averaging table.
 * hndl: the caller's connected handle; not owned, kept until the next Init.
 * Returns 0, 1 (hndl null: nothing changes; or no memory), 2000 + n (the
 * extension API's start or its tester query), 15 (not a ZR6050) or 1000 + n
 * (the generator handle). */
ZR6050EXT_API int ZR6050EXT_Init(zrapiHndl* hndl);
/* Stops the library: releases the extension API. Every store keeps its
 * contents and ZR6050EXT_Init may start it again. The library never follows
 * the handle again until the next successful Init, so the caller may destroy
 * it now. Returns 0 or 2000 + n (the extension API's release failed; no
 * message of the library's own). A failed clear of the sequence cache before
 * the release is not reported. */
ZR6050EXT_API int ZR6050EXT_Terminate(void);
/* Text of the last failure: the message of the last call that ran the call
 * frame, else (while started) the instrument handle's own error text, else
 * "N/A". Never null; owned by the library, valid until the next call. */
ZR6050EXT_API const char* ZR6050EXT_GetLastErr(void);
/* Writes the version line "ZR6050Ext: 1.9.0.35 (2012-3-12)\n" followed by the
 * extension API's version text into buffer. buffer: bufferSize characters
 * (>= 1), always terminated, truncated when too small. Returns 0, 1 (buffer
 * null or no working memory) or 12 (bufferSize < 1). */
ZR6050EXT_API int ZR6050EXT_GetVersion(char* buffer, int bufferSize);
/* Starts the library's timer. Always returns 0; the last error is untouched. */
ZR6050EXT_API int ZR6050EXT_StartZR6050ExtTimer(void);
/* Clears the timer's history. Always returns 0; the last error is untouched. */
ZR6050EXT_API int ZR6050EXT_StopZR6050ExtTimer(void);
/* Writes the timer's report (one line per timed analysis) to the log.
 * Always returns 0; the last error is untouched. */
ZR6050EXT_API int ZR6050EXT_ReportTimerDurations(void);
/* Drops the sequences the extension API has built. Returns 0 or 2000 + n
 * and sets the last error code only (no message); 1 with a message when the
 * extension API throws instead of answering. */
ZR6050EXT_API int ZR6050EXT_SeqCacheClear(void);
/* timeOut: seconds the analyser waits for its trigger. Applied at once.
 * Returns 0, 1 (not started, no memory) or the instrument's own code (no
 * offset, no message of the library's own: ZR6050EXT_GetLastErr then gives
 * the handle's text). */
ZR6050EXT_API int ZR6050EXT_SetCaptureTimeOut(double timeOut);
/* enable: 1 the analyser records what the generator plays, 0 off. Returns
 * the extension API's result unchanged (no offset), or -1 when the extension
 * API throws instead of answering; the last error is untouched. */
ZR6050EXT_API int ZR6050EXT_DBG_EnableLoopbackTest(int enable);

/* ---- Multi-packet capture ----
 * Choices of this implementation:
 * - dataRate outside 0..52 has no row in the peak-to-average table and so
 *   no reference level: the capture is refused with 12 and "Error: the data
 *   rate specified is %d. It should be within '0 <= data rate <= 52'\n"
 *   (after the capture-time, skip and count checks). A freqMHz that cannot
 *   be a carrier (not finite, or 1e6 MHz and more) is refused with 12 too,
 *   then an rmsPowerLevel or triggerLevel that is not a finite number ("Error:
 *   <parameter> should be a finite number\n").
 * - An HT40 finish whose HT40ConcatenateData fails reports that failure
 *   (code + 1000, the handle's errorText) and leaves g_captureCnt at 0: the
 *   record then does not hold the joined bands.
 * - A multi-analysis Initiate gives up an armed HT40 capture, like any
 *   other Initiate.
 * ZR6050EXT_GetSpecificCapture:
 * - isHT40Capture null is refused with 12. The flag reads 1 only when the
 *   packet's arrays were allocated for the caller (a MASK_40M packet), who
 *   frees both with free(); any other packet borrows the record's arrays,
 *   and the caller sets both pointers to null before destroying its object.
 * - A MASK_40M packet takes packet i of each side-band capture at
 *   i x (its packet length), where the side-band capture's packet i starts.
 *   When no side-band captures were taken (the side-band procedure failed)
 *   it is refused with 9 and "Error: No side-band capture found for
 *   MASK_40M. Call ZR6050EXT_FinishMultiAnalysisCapture() first\n"; the
 *   flag then reads 1 and the arrays are the caller's, as for unequal bands.
 * - A packet that the last multi-analysis capture does not hold (an index
 *   of an older table, a table changed since the run, a record replaced or
 *   shorter than the packets need) is refused with 9 and a message naming
 *   the packet; nothing is ever read outside the record or the side-band
 *   captures. A record too short for g_captureCnt packets is refused with 9.
 * ZR6050EXT_SaveCapture:
 * - The kind of capture is decided as in ZR6050EXT_GetSpecificCapture: a
 *   plain capture when g_captureCnt > 0, else the multi-analysis capture.
 * - A fileName whose part before the first "." has 255 characters or more,
 *   or that is longer than 1000 characters, is refused with 12 ("Error:
 *   fileName is too long. ...") before any file is written.
 * - An entry of a kind outside 0..6 (the table keeps it) names its files
 *   with the stem "type%d_%d" (kind, packet), e.g. "x_type7_0.sig".
 * - The first packet that cannot be cut out stops the call with that
 *   failure (no empty file is written for it); a file that cannot be written
 *   stops it with the code of Save + 1000 and "Error: Fail to save the
 *   capture to the file '%s'\n".
 * - Files are SigMF archives (see the virtual tester's README section). */
/* Arms a capture of captureCount packets. dataRate: index 0..52 (0-3
 * 802.11b, 4-11 802.11a/g, 12-43 802.11n, 44-52 Bluetooth); freqMHz: carrier,
 * MHz; rmsPowerLevel: expected rms level, dBm (the reference level adds the
 * rate's peak-to-average ratio); captureTime: µs per packet, 1..1020;
 * skipPktCnt: packets skipped after the trigger, 0..255; captureCount:
 * 1..255; rfPort: 2 or 3 (analyser port); triggerLevel: dB relative to the
 * reference level; captureType: 0 plain, 1 HT40 (centre now, side bands at
 * Finish), any other value plain. Empties the store. Returns 0, 1 (not
 * started, no memory), 12 (an argument out of range), 20 (captureCount x
 * (captureTime + 3) over 123783 us), 1000 + n (the instrument refused the
 * settings) or 2000 + n (the extension API refused the sequence). */
ZR6050EXT_API int ZR6050EXT_InitiateMultiCaptureWType(int dataRate, double freqMHz,
                                                      double rmsPowerLevel, int captureTime,
                                                      int skipPktCnt, int captureCount, int rfPort,
                                                      double triggerLevel, int captureType);
/* ZR6050EXT_InitiateMultiCaptureWType with captureType 0. */
ZR6050EXT_API int ZR6050EXT_InitiateMultiCapture(int dataRate, double freqMHz, double rmsPowerLevel,
                                                 int captureTime, int skipPktCnt, int captureCount,
                                                 int rfPort, double triggerLevel);
/* ZR6050EXT_InitiateMultiCaptureWType with captureType 1. */
ZR6050EXT_API int ZR6050EXT_InitiateMultiCaptureHT40(int dataRate, double freqMHz,
                                                     double rmsPowerLevel, int captureTime,
                                                     int skipPktCnt, int captureCount, int rfPort,
                                                     double triggerLevel);
/* Collects the armed capture into the handle's capture record; an HT40
 * capture also takes its two side bands and joins the three. Sets
 * g_captureCnt. Returns 0, 1 (not started, no memory), 9 (an HT40 band
 * left no capture record), 1000 + n (the instrument refused a side-band
 * frequency, trigger level, the band settings or the join) or 2000 + n (the
 * extension API refused to collect or to arm a side band); 12 when the
 * instrument proposes a side-band frequency that cannot be a carrier. */
ZR6050EXT_API int ZR6050EXT_FinishMultiCapture(void);
/* Packet captureIndex (from 0) of the last capture into
 * *dataOnSpecificSegment (frequencies, sample rate, capture type, samples).
 * *isHT40Capture reads 1 when the arrays were allocated for the caller, who
 * frees both with free(); 0 when they borrow the capture record: the caller
 * sets both pointers to null before destroying its object. Returns 0, 1 (not
 * started, no memory for the three-band arrays), 9 (no capture, a
 * waveform load replaced the record, the record no longer holds the packet,
 * or no side-band captures) or 12 (index outside the packets, null
 * argument). */
ZR6050EXT_API int ZR6050EXT_GetSpecificCapture(int captureIndex, zrapiCapture* dataOnSpecificSegment,
                                               ZR6050EXT_FLAG* isHT40Capture);
/* Saves packet captureIndex (all packets when negative) of the last
 * capture, one file per packet named after fileName with "_<index>" (or the
 * multi-analysis entry's stem) before its first ".". Returns 0, 1, 9, 12
 * (as ZR6050EXT_GetSpecificCapture; 12 also for a null or too long
 * fileName) or 1000 + n (a file could not be written). */
ZR6050EXT_API int ZR6050EXT_SaveCapture(const char* fileName, int captureIndex);

/* ---- Receiver PER and generator playback ----
 * Choices of this implementation:
 * - Levels, steps and frequencies that are not finite numbers are refused
 *   with 12 and "Error: <parameter> should be a finite number\n" before
 *   anything is computed from them (ZR6050EXT_RxPer: after the range checks
 *   of the levels, which refuse a NaN start or stop level with their own
 *   messages; also vsaPowerLevel and perSetting).
 * - ZR6050EXT_RxPer: a step of 0 sweeps the start level only; the result
 *   buffers hold at most the 256 levels the extension API reports.
 * - ZR6050EXT_GetRxPerResults refuses a null array or count with 12 and
 *   "Error: <parameter> is null\n"; a bufferSize of 0 or less writes no
 *   element and still reports the count.
 * - Arguments handed to the extension API: playArg1 is the segment (its
 *   register's number in the marker file, from 0), playArg2 the number of
 *   times to play it (0 or less: until stopped); the PER sweep's perSetting
 *   is the ACK time-out in microseconds (0: 50 us), packetCount the packets
 *   per level.
 * - ZR6050EXT_VsgPlayBluetoothDirtyPacket returns 14 when its marker file
 *   "BT_LE_DirtyPacket.txt" cannot be created (or written), and removes that
 *   file on every path once it exists. Its default waveform file
 *   "Waveforms_ZR6050Ext\BT_LE_DirtyPacket.mod" and the list names
 *   "..\Waveforms_ZR6050Ext\LETestRun<k>ab.mod" use the platform's path
 *   separator ("/" on Linux). */
/* Receiver PER sweep: the generator plays waveform waveformIndex at
 * freqMHz (MHz) from powerLevelStartdBm to powerLevelStopdBm in steps of
 * stepdB (dB; 0 sweeps the start level only), packetCount packets per level,
 * on vsgPort (2 or 3); vsaPowerLevel (dBm) sets the analyser's reference for
 * the DUT's acknowledgements; perSetting: ACK time-out, µs (0: 50 µs).
 * Returns 0, 1 (not started, no memory), 12 (a level or step out of range
 * or not finite, or waveformIndex not in the waveform list), 1000 + n (the
 * instrument refused the settings) or 2000 + n (the extension API refused
 * the sweep). */
ZR6050EXT_API int ZR6050EXT_RxPer(int waveformIndex, double freqMHz, double powerLevelStartdBm,
                                  double powerLevelStopdBm, double stepdB, int packetCount,
                                  int vsgPort, double vsaPowerLevel, double perSetting);
/* Results of the last PER sweep, one element per level: powerLeveldBm
 * (dBm), ackRespMaxUs and ackRespMinUs (µs), perPercent (%). Arrays of
 * bufferSize elements (caller's; at most 256 are filled); *numberOfPowerLevels
 * receives the count. Returns 0, 1 (not started, no memory), 12 (a null
 * array or count) or 2000 + n (the extension API refused to give the
 * results; no message of the library's own). */
ZR6050EXT_API int ZR6050EXT_GetRxPerResults(double* powerLeveldBm, double* ackRespMaxUs,
                                            double* ackRespMinUs, double* perPercent,
                                            int bufferSize, int* numberOfPowerLevels);
/* *numberOfPowerLevels: elements of the PER measurement measurementName in
 * its first result set. Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetNumberOfPerPowerLevels(const char* measurementName,
                                                      int* numberOfPowerLevels);
/* Loads a multi-segment waveform (modFileName) and its marker file
 * (markerFileName) into the generator. Returns 0, 1 (not started) or
 * 2000 + n (the extension API refused the files, null names included). */
ZR6050EXT_API int ZR6050EXT_LoadMultiSegmentWaveFile(const char* modFileName,
                                                     const char* markerFileName);
/* Plays segment playArg1 of the loaded waveform playArg2 times (0 or less:
 * until stopped) at freqMHz (MHz) and powerDbm (dBm) on vsgPort (2 or 3).
 * Returns 0, 1 (not started), 12 (freqMHz or powerDbm not finite), 16
 * (vsgPort 1, the port that is off), 1000 + n (the instrument refused the
 * settings) or 2000 + n (the extension API refused to play). */
ZR6050EXT_API int ZR6050EXT_VsgSingleSegmentPlay(unsigned int playArg1, int playArg2,
                                                 double freqMHz, double powerDbm, int vsgPort);
/* Stops the playback. Returns 0, 1 (not started) or 2000 + n. */
ZR6050EXT_API int ZR6050EXT_VsgSingleSegmentStop(void);
/* Plays the Bluetooth LE dirty-packet test waveform (waveFileName, null:
 * the default file) at rfFreqMHz (MHz) and powerDbm (dBm) on vsgPort (2 or
 * 3). Returns 0, 1 (not started, no memory, or the waveform and its marker
 * file did not load: then with the load's message, which names the
 * extension API's refusal), 12 (a level or frequency not finite), 14 (the
 * marker file), 16 (vsgPort 1), 1000 + n (the instrument refused the
 * settings) or 2000 + n (the extension API refused the playback). */
ZR6050EXT_API int ZR6050EXT_VsgPlayBluetoothDirtyPacket(double rfFreqMHz, double powerDbm,
                                                        int vsgPort, const char* waveFileName);

/* ---- Analyses ----
 * Each export analyses every packet of the last multi-packet capture (or,
 * when none holds packets, of the last multi-analysis capture), files every
 * result as one result set per packet, and returns 0 or the first failure.
 * A failure of the instrument on packet i returns 1000 + its code with the
 * instrument's text followed by "\nNumber of analysis done i\n"; the result
 * sets of the packets before it stay filed.
 * Codes every analysis may return: 1 (not started, no memory, or an
 * instrument result of the wrong kind), 9 (no capture holds packets, a
 * waveform load replaced the capture record, or a packet does not lie in
 * the record), 12 (on a multi-analysis capture: the table has no entry for
 * the analysis, or the signal's data rate does not fit it) and 1000 + n.
 * The lists below add the codes of each analysis's own checks.
 * Choices of this implementation:
 * - A failure text too long to take the "Number of analysis done" line
 *   within the 1023 characters of the message is cut short so that the line
 *   always arrives whole; the message is always terminated.
 * - ZR6050EXT_AnalyzePower at an 802.11a/g or 802.11n rate also measures the
 *   power on the long training symbols of each packet. When the instrument
 *   refuses the power analysis of a packet, that failure is reported (1000 +
 *   its code, the instrument's text) and the training-symbol power of the
 *   packet is not measured. When the training-symbol power fails (a packet
 *   shorter than 15 us), its own code and message are reported, as
 *   ZR6050EXT_AnalyzePowerLts reports them, not an instrument code.
 * - ZR6050EXT_AnalyzeMaskMeasurement takes the 40 MHz analysis class for
 *   mask types 3 and 5 and the 20 MHz class otherwise, but the capture, not
 *   the class, decides the rest: a three-band capture gives a stitched
 *   spectrum verified around its centre frequency, a plain capture a 20 MHz
 *   spectrum verified around the analyser's frequency. The mask type and
 *   occupied-bandwidth fraction given are used as given with either class, so
 *   a 40 MHz mask on a plain capture is verified over the 80 MHz captured.
 * - A packet that does not lie wholly inside the captured data (a
 *   multi-analysis table or record that changed since the offsets were
 *   taken, a record shorter than two samples per packet) fails with code 9
 *   and "Error: Invalid data capture. ..." instead of being read.
 * - Packet i of the side-band captures of a 40 MHz mask entry starts at i
 *   times the side band's packet length, where the tester put it. */
/* 802.11a/g OFDM analysis of every packet, with the flatness verdict.
 * p1 phase tracking, p2 channel estimate, p3 symbol timing correction, p4
 * frequency sync, p5 amplitude tracking: modes of the instrument's OFDM
 * analysis, handed over as given. Returns 0, 1, 9, 12, 17 (flatness), 19
 * (the data rate differs between packets) or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_Analyze80211ag(int p1, int p2, int p3, int p4, int p5);
/* 802.11b DSSS/CCK analysis of every packet: p1 equaliser taps, p2 DC
 * removal, p3 reference filter, handed to the instrument as given.
 * Returns 0, 1, 9, 12, 19 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_Analyze80211b(int p1, int p2, int p3);
/* 802.11n single-stream analysis of every packet, with the flatness
 * verdict: p1 phase tracking, p2 symbol timing correction, p3 amplitude
 * tracking, p4 channel estimate, p5 frequency correction, p6 packet format
 * (reference stream 0). Returns 0, 1, 9, 12, 17, 19 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_Analyze80211nSISO(int p1, int p2, int p3, int p4, int p5, int p6);
/* 802.11n composite analysis of every packet: p1 phase tracking, p2 symbol
 * timing correction, p3 amplitude tracking, p4 frequency correction, p5
 * reference stream, p6 packet format. Returns 0, 1, 9, 12, 17, 19 or
 * 1000 + n. */
ZR6050EXT_API int ZR6050EXT_Analyze80211nComposite(int p1, int p2, int p3, int p4, int p5, int p6);
/* Spectrum of every packet: d1 resolution bandwidth (Hz), d2 video
 * bandwidth (Hz), n window type of the instrument's FFT analysis.
 * Returns 0, 1, 9, 12 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzeFFT(double d1, double d2, int n);
/* Spectrum of every packet averaged and verified against mask maskType
 * (MASK_11B..MASK_USER_40M); obwFraction: share of power inside the occupied
 * bandwidth (0..1). Files the violation, occupied bandwidth and segment
 * margins. Returns 0, 1 (also a maskType that names no mask), 9, 11 (no
 * spectrum filed), 12 (also obwFraction outside 0..1 or a spectrum point
 * that is not a number) or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzeMaskMeasurement(int maskType, double obwFraction);
/* Power and bursts of every packet (and the power on the long training
 * symbols at an OFDM rate). Returns 0, 1, 9 (also a packet too short for
 * the training symbols), 12 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzePower(void);
/* Power on the long training symbols of every packet; the instrument is
 * not asked. Returns 0, 1, 9 (also a packet too short for the training
 * symbols) or 12. */
ZR6050EXT_API int ZR6050EXT_AnalyzePowerLts(void);
/* 802.11b power ramp of every packet. Returns 0, 1, 9, 12 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzePowerRamp80211b(void);
/* Bluetooth analysis of every packet: d1 data rate (Mbit/s), n adjacent
 * channel power range of the instrument's Bluetooth analysis.
 * Returns 0, 1, 9, 12 (always on a multi-analysis capture, whose table has
 * no Bluetooth entry) or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzeBluetooth(double d1, int n);
/* Spectral flatness of the captured OFDM packets: spectralMode 0 802.11a/g,
 * 1 802.11n 20 MHz, 2 40 MHz, 3 the bandwidth of the result. When the
 * flatness of the current capture is filed already (by an OFDM analysis of
 * a plain capture, or for every packet of a multi-analysis entry) nothing is
 * analysed again and 0 is returned; a spectralMode outside 0..3 analyses
 * nothing and returns 0 too. Returns 0, 1, 9, 12, 17, 19 or 1000 + n. */
ZR6050EXT_API int ZR6050EXT_AnalyzeSpectralMeasurement(int spectralMode);
/* Power on the long training symbols of one capture (data: caller's,
 * read only); works without ZR6050EXT_Init. Returns 0, 1 (data null, no
 * memory) or 9 (fewer samples than the training symbols need, or no
 * realSamples). */
ZR6050EXT_API int _ZR6050EXT_AnalyzePowerLts(zrapiCapture* data);

/* ---- Measurement retrieval ----
 * Results are read by measurement name (case-sensitive) and result-set index
 * (from 0; normally the packet index of the last analysis). Averages of dB
 * measurements are taken in the linear domain.
 * Choices of this implementation where a call cannot be served as asked:
 * - ZR6050EXT_GetNumberOfMeasurementElements with a negative indexResult on
 *   a real or integer measurement returns 11 with the same "No element ..."
 *   message as an index beyond the last result set (a text measurement
 *   reports its count whatever the index, as for any index).
 * - ZR6050EXT_GetComplexVectorMeasurement with an index that has a real
 *   result set but none in the measurement's shorter imaginary list returns
 *   11 with "Error: No imag portion of result to the selected parameter ...";
 *   it never copies more imaginary parts than that result set holds.
 * - Output pointers that must be valid are refused with 12 instead of being
 *   written through null: numberOfResultSet ("Error: Incorrect parameter.
 *   numberOfResultSet is NULL\n"), numberOfElements ("... numberOfElements
 *   is NULL\n"), the result of ZR6050EXT_GetIntMeasurement ("Error:
 *   Incorrect parameter.  result is NULL\n", after the name and index
 *   checks), and average, minimum, maximum of
 *   ZR6050EXT_GetDoubleMeasurements ("Error: Incorrect parameter. average
 *   is NULL\n" and so on, after the name check). Outputs that are not null
 *   are still set to 0 first.
 * - Both vector getters set *dataSize to 0 before their checks, so a call
 *   refused before the result set is found reports 0 elements. */
/* *numberOfResultSet: result sets filed under measurementName (0 on
 * failure). Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetNumberOfResultSet(const char* measurementName,
                                                 int* numberOfResultSet);
/* *numberOfElements: values in result set indexResult of measurementName.
 * Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetNumberOfMeasurementElements(const char* measurementName,
                                                           int indexResult, int* numberOfElements);
/* Copies text result set indexResult (>= 0) of measurementName into result
 * (bufferSize >= 1 characters, always terminated). Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetStringMeasurement(const char* measurementName, char* result,
                                                 int bufferSize, int indexResult);
/* *result: integer result set indexResult (>= 0) of measurementName.
 * Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetIntMeasurement(const char* measurementName, int* result,
                                              int indexResult);
/* Copies at most bufferLength (>= 1) values of real result set indexResult
 * (>= 0) into values; *dataSize receives the set's full size. Returns 0, 11
 * or 12. */
ZR6050EXT_API int ZR6050EXT_GetVectorMeasurement(const char* measurementName, double* values,
                                                 int bufferLength, int* dataSize, int indexResult);
/* Copies at most bufferLength (>= 1) real and imaginary values of result
 * set indexResult (>= 0) into bufferReal and bufferImag; *dataSize receives
 * the set's size. A measurement without imaginary part writes -99999.99 into
 * bufferImag[0] (when not null). Returns 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetComplexVectorMeasurement(const char* measurementName,
                                                        double* bufferReal, double* bufferImag,
                                                        int bufferLength, int* dataSize,
                                                        int indexResult);
/* Average, minimum and maximum of the first value of every result set of
 * measurementName; dB measurements averaged in the linear domain. Returns
 * 0, 11 or 12. */
ZR6050EXT_API int ZR6050EXT_GetDoubleMeasurements(const char* measurementName, double* average,
                                                  double* minimum, double* maximum);

/* ---- Multi-analysis capture ----
 * Choices of this implementation:
 * - ZR6050EXT_NewMultiAnalysisCapture refuses a dataRate outside 0..52, a
 *   skipPktCnt outside 0..255, a freqMHz that cannot be a carrier and a
 *   level that is not a finite number with 12 (the messages of the multi-packet capture). The store, the
 *   table and the capture count are emptied first, so no entry declared for
 *   an earlier signal survives a refused New.
 * - ZR6050EXT_FinishMultiAnalysisCapture describes the record by the
 *   sequence that the last successful ZR6050EXT_InitiateMultiAnalysisCapture
 *   armed, not by the table as it stands at Finish: the capture offsets
 *   always match the packets the tester took. A Finish without such an
 *   Initiate (none, a failed one, a New or a plain Initiate in between)
 *   leaves a multi-analysis capture of 0 packets.
 * - The side-band procedure finishes its two side-band captures on the
 *   plain path whatever HT40 capture was armed before. */
/* Starts a new multi-analysis table: dataRate 0..52, freqMHz (MHz),
 * rmsPowerLevel (dBm), skipPktCnt 0..255, rfPort 2 or 3, triggerLevel (dB
 * relative to the reference level). Empties the store and the table.
 * Returns 0, 1 (not started, no memory) or 12. */
ZR6050EXT_API int ZR6050EXT_NewMultiAnalysisCapture(int dataRate, double freqMHz,
                                                    double rmsPowerLevel, int skipPktCnt,
                                                    int rfPort, double triggerLevel);
/* Adds an entry: analysisType EVM..SPECTRUM, captureTime µs per packet
 * (1..1020), captureCount packets (1..255). Returns 0, 1 (no memory), 12 (an
 * argument out of range, a type already in the table, or a type the
 * signal's data rate does not allow) or 20 (the entry's packets over
 * 123783 us, or the table over the capture memory). */
ZR6050EXT_API int ZR6050EXT_AddMultiAnalysisCapture(int analysisType, int captureTime,
                                                    int captureCount);
/* Arms one sequence for every entry of the table. Returns 0, 1 (not
 * started, no memory), 12 (an empty table) or 2000 + n. */
ZR6050EXT_API int ZR6050EXT_InitiateMultiAnalysisCapture(void);
/* Collects the armed sequence and places its packets (taking the side
 * bands of MASK_40M entries). Returns 0, 1 (not started, no memory), 9 (no
 * capture record), 12 (an empty table), 1000 + n (the instrument refused a
 * side-band step) or 2000 + n (the extension API refused to collect, or to
 * arm or collect a side band). */
ZR6050EXT_API int ZR6050EXT_FinishMultiAnalysisCapture(void);
/* Takes only the side-band captures of MASK_40M entries. Returns 0, 1, 9
 * (no capture record), 12 (no MASK_40M entry), 1000 + n or 2000 + n. */
ZR6050EXT_API int _ZR6050EXT_FinishMultiAnalysisCapture(void);

/* ---- Spectrum verification ----
 * Mask points are offsets from the carrier in MHz and levels in dB relative
 * to the spectrum's peak.
 *
 * ZR6050EXT_AddUserDefined{Upper,Lower}SegmentsMask replace the 20 MHz
 * (isHT40 0) or 40 MHz mask of their side of the carrier. A break point
 * below its predecessor (the lower side compares magnitudes) returns 22
 * without making it the last error code; the message is in
 * ZR6050EXT_GetLastErr and the selected mask stays empty (undefined). A
 * break point that is not a finite number returns 12 (the last error code
 * too), the mask left empty as well.
 *
 * ZR6050EXT_VerifyPowerMaskByData, choices of this implementation:
 * - A null freqHz, powerDbm or output pointer returns 12 with
 *   "Error: Incorrect parameter '<name>'\n"; nothing is written or filed.
 * - Fewer than two points returns 12 with "Error: Incorrect parameter.
 *   count = <count>, the mask verification needs at least 2 spectrum
 *   points\n"; the outputs are zeroed first (obwMHz untouched), nothing filed.
 * - freqHz must ascend in equal steps (relative to the carrier, Hz); it is
 *   not checked. centerFreqHz is not used.
 * - Working memory of count doubles per call; when it cannot be had: 1.
 * ZR6050EXT_VerifyPowerMask refuses null names with 12 the same way.
 * Both refuse with 12 a centerFreqHz that is not finite and an obwFraction
 * outside 0..1 (so does ZR6050EXT_AnalyzeMaskMeasurement, before it
 * analyses), and a spectrum point whose frequency is not finite or whose
 * level is NaN or +inf (-inf dBm is a bin without power).
 *
 * LoResultSpectralFlatness11AG / 11N run the call frame like every export:
 * the returned code is also the last error code, and the flatness text (the
 * message the analyses report with code 17) is also ZR6050EXT_GetLastErr.
 * Choices of this implementation:
 * - indexResult at or beyond the number of result sets returns 12 with
 *   "Error: The request index to the result (%d) is greater than the number
 *   of result set (%d) for '%s'\n"; the outputs keep their defaults.
 * - A measurement name without any result set (indexResult below 0) returns
 *   11 with "Error: There is no result for the selected parameter '%s'\n".
 * - A null output other than pass returns 12 with "Error: Incorrect
 *   parameter '<name>'\n" before the defaults are written.
 * - 11N: wifiMode outside 0..2 or a negative streamIndex returns 12 with
 *   "Error: Incorrect parameter 'wifiMode'\n" ('streamIndex').
 * - At most 2048 elements of an estimate's result set are read; elements
 *   beyond them count as missing, like elements beyond the estimate.
 *
 * _ZR6050EXT_AnalyzePowerLts (declared with the analyses): a capture without
 * imagSamples is a real-only signal, its Q taken as 0. A sample count
 * without realSamples returns 9 with "Error: data is null\n". A window of
 * all-zero samples files minus infinity; the retrieval exports read it back
 * as it is and average it as 0 mW. */
/* Replaces the user mask above the carrier (isHT40 0: 20 MHz, else 40 MHz)
 * by four break points s1..s4: offset from the carrier (MHz, ascending) and
 * level (dB relative to the peak). Returns 0, 1 (no memory), 12 (not a
 * finite number) or 22 (out of order). */
ZR6050EXT_API int ZR6050EXT_AddUserDefinedUpperSegmentsMask(
    ZR6050EXT_FLAG isHT40, double s1FreqMHz, double s1LevelDb, double s2FreqMHz, double s2LevelDb,
    double s3FreqMHz, double s3LevelDb, double s4FreqMHz, double s4LevelDb);
/* The same below the carrier (offsets compared by magnitude). Returns 0,
 * 1, 12 or 22. */
ZR6050EXT_API int ZR6050EXT_AddUserDefinedLowerSegmentsMask(
    ZR6050EXT_FLAG isHT40, double s1FreqMHz, double s1LevelDb, double s2FreqMHz, double s2LevelDb,
    double s3FreqMHz, double s3LevelDb, double s4FreqMHz, double s4LevelDb);
/* Verifies count (>= 2) spectrum points against mask maskType: freqHz
 * offsets from the carrier (Hz, ascending in equal steps), powerDbm levels
 * (dBm); obwFraction 0..1. Outputs: violation share (%), occupied bandwidth
 * and its edges (MHz), pass flag. Files the segment margins. Returns 0, 1
 * (a maskType that names no mask, or no working memory) or 12. */
ZR6050EXT_API int ZR6050EXT_VerifyPowerMaskByData(const double* freqHz, const double* powerDbm,
                                                  int count, int maskType, double centerFreqHz,
                                                  double obwFraction, double* violationPercent,
                                                  double* obwMHz, ZR6050EXT_FLAG* maskPass,
                                                  double* obwStartMHz, double* obwStopMHz);
/* The same on a spectrum filed in the store: freqName/powerName result set
 * resultIndex, or (negative) the first frequency set and the power averaged
 * over all sets. Returns 0, 1 (as ZR6050EXT_VerifyPowerMaskByData), 11 (no
 * such result set) or 12. */
ZR6050EXT_API int ZR6050EXT_VerifyPowerMask(const char* freqName, const char* powerName,
                                            int maskType, double centerFreqHz, double obwFraction,
                                            int resultIndex, double* violationPercent,
                                            double* obwMHz, ZR6050EXT_FLAG* maskPass,
                                            double* obwStartMHz, double* obwStopMHz);
/* Spectral flatness of the "hhEst" channel estimates (result set
 * indexResult, all when negative): per section (lower outer, lower inner,
 * upper inner, upper outer) the worst subcarrier, its margin and deviation
 * (dB; arrays of at least 4), the mean inner and total power (dB), the LO
 * leakage (dBr) and the pass flag. Returns 0, 1 (no memory), 11 (no
 * estimate filed), 12 (an index beyond the result sets, a null output) or 99
 * (an array shorter than 4, or an estimate of other than 64 bins). */
ZR6050EXT_API int LoResultSpectralFlatness11AG(int* carrierNo, int carrierNoSize, double* margin,
                                               int marginSize, double* value, int valueSize,
                                               double* averageCenterPower, double* averagePower,
                                               double* loLeakageDbr, ZR6050EXT_FLAG* pass,
                                               int indexResult);
/* The same on "channelEst": wifiMode 0 bandwidth of the result, 1 20 MHz,
 * 2 40 MHz; streamIndex: the spatial stream. A streamIndex beyond the
 * packets' streams judges nothing: 0 is returned with the outputs at their
 * defaults (pass 0). Returns 0, 1 (no memory), 11 (no estimate, or no
 * stream count or bandwidth filed with it), 12 (as 11AG, also wifiMode or
 * streamIndex) or 99 (an array shorter than 4, a wifiMode that does not
 * match the result's bandwidth, or an empty estimate). */
ZR6050EXT_API int LoResultSpectralFlatness11N(int wifiMode, int* carrierNo, int carrierNoSize,
                                              double* margin, int marginSize, double* value,
                                              int valueSize, double* averageCenterPower,
                                              double* averagePower, double* loLeakageDbr,
                                              ZR6050EXT_FLAG* pass, int streamIndex,
                                              int indexResult);

/* ---- Waveforms ---- */
/* handle not null: the generator uses it, 0 returned. handle null: starts
 * the instrument API (zrapiInit(true)), creates a handle of the generator's
 * own in the "ZR6050" access mode and returns zrapiInit's result, or -1 when
 * no handle can be created. Handles made here live until the library is
 * unloaded, also after a later MSWF_Init replaced them. */
ZR6050EXT_API int MSWF_Init(zrapiHndl* handle);
/* Text of a generator result code; never null, constant. */
ZR6050EXT_API const char* MSWF_GetErrorString(int errorCode);
/* The generator's own codes besides 0, 2, 3 and 4 (MSWF_GetErrorString:
 * "Unknown error code"): -1 arguments it cannot use (a null out pointer of
 * MSWF_AddWaveform other than averagePowerDbm; a negative waveformCount, a
 * null array with a positive count or a null totalLengthUs/remainingUs of
 * MSWF_GenerateMultiSegmentWaveform, or a power adjustment that is not a
 * finite number of dB or whose amplitude is not), -2 no memory or a generated waveform
 * over 2^31 - 1 samples. Nothing is read, written or stored then.
 * MSWF_AddWaveform returns 3 before MSWF_Init has given it a handle, and 2
 * when the power analysis succeeds without a power result.
 * MSWF_GenerateMultiSegmentWaveform scales a copy of each listed waveform by
 * its own power adjustment: the stored waveforms never change, so a name
 * listed twice, or a generation repeated, gives the same samples each time.
 * MSWF_Generate reads "wave1.mod" from the folder "Waveforms_ZR6050Ext" in
 * the platform's temporary folder (std::filesystem::temp_directory_path:
 * TMPDIR on Linux, TMP or TEMP on Windows) and writes "mswf_generated.mod"
 * there (sample rate 80 MHz); 3 when the input cannot be loaded. */
/* Loads modFileName through the generator handle, analyses it and stores
 * it under its name. Outputs: length, head and tail gap (µs), burst
 * peak-to-average (dB), average power (dBm; may be null). When the generator
 * shares the library's handle the load replaces the capture record: the
 * last capture's analyses and capture access then refuse with 9 until the
 * next capture. Returns an MSWF_ code. */
ZR6050EXT_API int MSWF_AddWaveform(const char* modFileName, double* lengthUs, double* headGapUs,
                                   double* tailGapUs, double* burstPeakToAverageDb,
                                   double* averagePowerDbm);
/* Writes modFileName (null: nothing written) and its marker file from
 * waveformCount stored waveforms (waveformFileNames), each scaled by
 * powerAdjustDb (dB) and overlapped by overlapUs (µs); markerMode selects
 * the marker layout. *totalLengthUs and *remainingUs receive the length and
 * the room left (µs). Each file appears under its name only when whole; the
 * marker file takes its name after the ".mod" file is saved. A marker file
 * that cannot be written is not reported: the previous one (or none) stays
 * and the ".mod" file's save result is returned. Returns an MSWF_ code, or
 * the save's code. */
ZR6050EXT_API int MSWF_GenerateMultiSegmentWaveform(const char* modFileName, int waveformCount,
                                                    const char* const* waveformFileNames,
                                                    const double* powerAdjustDb,
                                                    const int* overlapUs, int* totalLengthUs,
                                                    int* remainingUs, int markerMode);
/* Empties the generator's waveform store. Returns 0. */
ZR6050EXT_API int MSWF_ClearAll(void);
/* Self-test of the generator (see above). Returns an MSWF_ code. */
ZR6050EXT_API int MSWF_Generate(void);
/* Starts a new waveform list. Returns 0. */
ZR6050EXT_API int ZR6050EXT_NewMultiSegmentWaveform(void);
/* Loads waveformFileName into the generator's store and adds it to the
 * list; *indexWaveform receives its index. Returns 0, 1 (no memory), 12 (a
 * null name or index, or 32 files listed already) or 3000 + n (the
 * generator refused the file: n is 2, 3 or 4; 3 also after
 * ZR6050EXT_Terminate, which takes the generator's handle away). */
ZR6050EXT_API int ZR6050EXT_AddWaveform(const char* waveformFileName, int* indexWaveform);
/* Empties the waveform list. Returns 0. */
ZR6050EXT_API int ZR6050EXT_ClearAllWaveform(void);
/* Generates the listed waveforms into one multi-segment file and loads it
 * into the generator. Returns 0, 1 (not started, no memory), 12 (an empty
 * list), 14 (the generation failed, also when the marker file cannot be
 * written) or 2000 + n (the extension API refused to load the files). */
ZR6050EXT_API int ZR6050EXT_FinalizeMultiSegmentWaveform(void);

#ifdef __cplusplus
}
#endif

#endif /* ZR6050EXT_H */
