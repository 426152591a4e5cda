/* Control of the modelled device under test (DUT) transmitter, for tests and
 * tools. The DUT sends one burst again and again with an idle gap between
 * bursts, on a carrier and an RF port of the tester; the analyser's sequence
 * capture records what reaches it (see the analyser model in
 * emulator/instrument/analyser_model.h).
 *
 * Sample convention: complex baseband at 80 MS/s, |s|^2 in milliwatts. */
#ifndef ZREMU_DUT_H
#define ZREMU_DUT_H

#include "zrapi.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZREMU_DUT_TONE_BURST = 0,    /* a tone at toneOffsetHz from the carrier, burstUs long */
  ZREMU_DUT_NOISE_BURST = 1,   /* white Gaussian noise over 80 MHz, burstUs long */
  ZREMU_DUT_FILE_BURST = 2,    /* the samples of a capture file (80 MS/s) */
  ZREMU_DUT_SAMPLES_BURST = 3  /* the samples given in burstReal/burstImag */
};

typedef struct ZREMU_DutTransmitter {
  int waveform;            /* ZREMU_DUT_... */
  double burstUs;          /* tone and noise bursts: length, µs (0 < burstUs <= 100000) */
  double toneOffsetHz;     /* tone burst: frequency relative to the carrier, |f| < 40 MHz */
  const char* burstFile;   /* file burst: a capture file of the virtual tester */
  const double* burstReal; /* samples burst: copied when the DUT is set */
  const double* burstImag; /* may be null (a real signal) */
  int burstLength;
  /* Rms power of the burst, dBm, over its active part: from its first to its
   * last sample within 40 dB of its peak (a file's head and tail gaps do not
   * count). -150 to +40 dBm. */
  double levelDbm;
  double carrierHz;        /* DUT carrier, Hz */
  int port;                /* tester RF port the DUT is cabled to: 2 or 3 */
  double idleUs;           /* gap between the end of a burst and the next, µs, 0 to 10 s */
  double cfoHz;            /* carrier frequency offset, Hz, |cfo| <= 1 MHz */
  int addNoise;            /* 1: white Gaussian noise over 80 MHz at snrDb below the burst level */
  double snrDb;
  int addSpur;             /* 1: a tone at spurOffsetHz from the carrier, spurDbc relative to the
                            * burst level, during the burst's active part */
  double spurOffsetHz;     /* |f| < 40 MHz */
  double spurDbc;
  unsigned int seed;       /* noise of the noise burst, the AWGN and the DUT's timing */
} ZREMU_DutTransmitter;

/* A 0 dBm tone burst of 100 µs at 1 MHz from a 2412 MHz carrier on port 2,
 * 20 µs idle, no offset, no noise, no spur, seed 1. */
ZRAPI_API void ZREMU_DutDefaults(ZREMU_DutTransmitter* config);
/* Switches the DUT on with this configuration. Returns 0, or non-zero with
 * the reason in ZREMU_DutLastError (the DUT then keeps its previous state):
 * 1 an invalid setting, 2 a burst file that cannot be loaded. */
ZRAPI_API int ZREMU_DutSetTransmitter(const ZREMU_DutTransmitter* config);
/* Stops transmitting: a triggered capture then times out. */
ZRAPI_API void ZREMU_DutOff(void);
ZRAPI_API const char* ZREMU_DutLastError(void);

#ifdef __cplusplus
}
#endif

#endif
