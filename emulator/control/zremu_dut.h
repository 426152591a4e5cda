/* Control of the modelled device under test (DUT) transmitter, for tests and
 * tools; a plain C header. The DUT sends bursts with an idle gap between
 * them, on a carrier and an RF port of the tester; the analyser's sequence
 * capture records what reaches it (see the analyser model in
 * emulator/instrument/analyser_model.h). Tone, noise, file and samples bursts
 * repeat the same burst; an 802.11a/g burst carries a new packet each time,
 * and phase noise differs from burst to burst.
 *
 * Sample convention: complex baseband at 80 MS/s, |s|^2 in milliwatts. */
/* Status: 0 done, non-zero refused with nothing changed; the convention of
 * every control header is spelled out in zremu_control.h. */
#ifndef ZREMU_DUT_H
#define ZREMU_DUT_H

#include "zremu_export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZREMU_DUT_TONE_BURST = 0,    /* a tone at toneOffsetHz from the carrier, burstUs long */
  ZREMU_DUT_NOISE_BURST = 1,   /* white Gaussian noise over 80 MHz, burstUs long */
  ZREMU_DUT_FILE_BURST = 2,    /* the samples of a capture file or SigMF recording */
  ZREMU_DUT_SAMPLES_BURST = 3, /* the samples given in burstReal/burstImag */
  ZREMU_DUT_OFDM_BURST = 4,    /* one 802.11a/g packet per burst (ofdm... settings) */
  ZREMU_DUT_BLUETOOTH_BURST = 5, /* one Bluetooth BR, EDR or LE packet per burst (bt... settings) */
  ZREMU_DUT_DSSS_BURST = 6       /* one 802.11b packet per burst (dsss... settings) */
};

/* Bluetooth packets (btPacket) and test payload patterns (btPattern). */
enum {
  ZREMU_BT_DH1 = 0, ZREMU_BT_DH3 = 1, ZREMU_BT_DH5 = 2,
  ZREMU_BT_2DH1 = 3, ZREMU_BT_2DH3 = 4, ZREMU_BT_2DH5 = 5,
  ZREMU_BT_3DH1 = 6, ZREMU_BT_3DH3 = 7, ZREMU_BT_3DH5 = 8,
  ZREMU_BT_LE1M = 9, ZREMU_BT_LE2M = 10
};
enum { ZREMU_BT_PRBS9 = 0, ZREMU_BT_11110000 = 1, ZREMU_BT_10101010 = 2 };

/* Body of the generated packets of an 802.11a/g burst: each packet is a
 * Data MPDU (24-octet MAC header with the packet number as its sequence
 * number, the body, and a valid FCS: the CRC-32 of the other octets). */
enum {
  ZREMU_PAYLOAD_RANDOM = 0,  /* random octets, new for every packet (drawn from seed and packet number) */
  ZREMU_PAYLOAD_COUNTER = 1  /* octets n, n + 1, ... modulo 256 for packet number n */
};

#define ZREMU_DUT_MAX_TAPS 8

typedef struct ZREMU_DutTransmitter {
  int waveform;            /* ZREMU_DUT_... */
  double burstUs;          /* tone and noise bursts: length, µs (0 < burstUs <= 100000) */
  double toneOffsetHz;     /* tone burst: frequency relative to the carrier, |f| < 40 MHz */
  const char* burstFile;   /* file burst: a capture file of the virtual tester, or a SigMF
                              recording (cf32_le, cf64_le or ci16_le) at any rate, resampled
                              to 80 MS/s */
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
  unsigned int seed;       /* noise of the noise burst, the AWGN, the payloads, the phase noise
                            * and the DUT's timing */

  /* 802.11a/g burst: a packet at ofdmRateMbps (6, 9, 12, 18, 24, 36, 48 or
   * 54) of psduLength octets (the FCS included; 28 to 4095 generated, 1 to
   * 4095 given). psdu null: a generated Data MPDU (ofdmPayload) that changes
   * from packet to packet; otherwise psduLength octets sent as given in
   * every packet (copied when the DUT is set). ofdmScramblerSeed: the scrambler's initial state, 1 to
   * 127, or 0 for a new pseudo-random state in every packet as devices do.
   * Synthesised at 20 MS/s and resampled to 80 MS/s; burstUs is not used. */
  int ofdmRateMbps;
  int psduLength;
  const unsigned char* psdu;
  int ofdmPayload;         /* ZREMU_PAYLOAD_... */
  int ofdmScramblerSeed;

  /* Impairments, for any waveform kind; zero turns each off. Applied in
   * the order of a transmitter: IQ modulator, phase noise, PA, level, LO
   * leakage, channel, sample clock. */
  /* AWGN (addNoise): 0 gives snrDb over the 80 MHz capture; otherwise the
   * noise has a power snrDb below the burst level within this bandwidth
   * around the carrier (e.g. 16.6e6, the occupied subcarriers of 802.11a/g),
   * 1 kHz to 80 MHz. */
  double snrBandwidthHz;
  /* Sample clock fast by this many ppm (|ppm| <= 200); the carrier comes
   * from the same reference, so it moves by carrierHz * ppm * 1e-6 too. */
  double clockPpm;
  /* IQ modulator: Q branch gain relative to I, dB (|x| <= 6), and the
   * departure of the two LOs from quadrature, degrees (|x| <= 30). */
  double iqGainDb;
  double iqPhaseDeg;
  /* LO leakage: a constant at the carrier, dcOffsetDbc (-100 to 0) relative
   * to the burst level, while the burst is on. */
  int addDcOffset;
  double dcOffsetDbc;
  /* Phase noise of the LO: RMS over the whole band, degrees (0 to 30), with
   * a spectrum flat to phaseNoiseCornerHz (1 kHz to 10 MHz) and falling
   * 20 dB/decade above it. */
  double phaseNoiseRmsDeg;
  double phaseNoiseCornerHz;
  /* Static multipath: multipathTaps paths (0 to ZREMU_DUT_MAX_TAPS), each a
   * delay (0 to 2000 ns, rounded to the 12.5 ns sample grid), a gain in dB
   * (-60 to +10) and a phase in degrees. */
  int multipathTaps;
  double multipathDelayNs[ZREMU_DUT_MAX_TAPS];
  double multipathGainDb[ZREMU_DUT_MAX_TAPS];
  double multipathPhaseDeg[ZREMU_DUT_MAX_TAPS];
  /* Spectral tilt: gain rising tiltDb per 20 MHz with frequency (0 dB at
   * the carrier, +tiltDb/2 at +10 MHz), |x| <= 20. */
  double tiltDb;
  /* PA compression, Rapp AM/AM: out = in / (1 + (|in|/Asat)^(2p))^(1/(2p)),
   * the burst's RMS input paBackoffDb (-10 to 40) below saturation, p =
   * paSmoothness (0.5 to 20). The burst level is its output level. */
  int addPaCompression;
  double paBackoffDb;
  double paSmoothness;

  /* Bluetooth burst: a packet of btPacket with btPayloadOctets octets of
   * btPattern (-1: the type's largest payload; LE 0 to 255), synthesised at
   * 8 MS/s and resampled to 80 MS/s; burstUs is not used. BR/EDR packets
   * are ACL packets of LT_ADDR 1 with the access code of btLap and the
   * HEC and CRC of btUap. btWhitening 1 whitens BR/EDR packets with a
   * master clock that advances by one slot pair per packet, LE packets with
   * the channel index of carrierHz; 0 sends them unwhitened (test mode).
   * The carrier may drift: by btDriftHz reached linearly over the packet
   * (btDriftRateHz 0), or sinusoidally with amplitude btDriftHz at
   * btDriftRateHz. Modulation index btModulationIndex (0: 0.32 BR/EDR, 0.5
   * LE; 0.2 to 0.45 and 0.4 to 0.6 allowed, so that a DUT can be out of
   * its standard's limits), symbol clock error btSymbolTimingPpm (|x| <= 100),
   * EDR DPSK power relative to the GFSK header btEdrRelativePowerDb (|x| <=
   * 10). With cfoHz these are the LE dirty-transmitter impairments. */
  int btPacket;              /* ZREMU_BT_... */
  int btPayloadOctets;
  int btPattern;             /* ZREMU_BT_PRBS9 ... */
  double btModulationIndex;
  double btDriftHz;          /* |x| <= 200 kHz */
  double btDriftRateHz;      /* 0 to 100 kHz */
  double btSymbolTimingPpm;
  double btEdrRelativePowerDb;
  unsigned int btLap;        /* 24 bits */
  int btUap;                 /* 0 to 255 */
  int btWhitening;

  /* 802.11b burst: a packet at dsssRateMbps (1, 2, 5.5 or 11) with the long
   * PLCP preamble (dsssLongPreamble 1) or the short one (0; not at
   * 1 Mbit/s), its PSDU as an 802.11a/g burst's (psduLength, psdu,
   * ofdmPayload), the scrambler seeded as 16.2.4 says for the preamble.
   * Power-on and power-off ramps: their 10 % to 90 % times dsssRampOnUs and
   * dsssRampOffUs (0 to 10 µs; 0 leaves the chip pulse's own edges) and
   * shape dsssRampShape (0 raised cosine in power, 1 linear in amplitude).
   * 11 Mchip/s with a raised-cosine chip pulse, resampled to 80 MS/s;
   * burstUs is not used. clockPpm moves chip clock and carrier together
   * (a locked clock); cfoHz moves the carrier alone. */
  double dsssRateMbps;
  int dsssLongPreamble;
  double dsssRampOnUs;
  double dsssRampOffUs;
  int dsssRampShape;
} ZREMU_DutTransmitter;

/* A 0 dBm tone burst of 100 µs at 1 MHz from a 2412 MHz carrier on port 2,
 * 20 µs idle, no offset, no noise, no spur, seed 1; for an 802.11a/g burst
 * 54 Mbit/s, 100 octets, random payload, scrambler seed 93; no impairment
 * (phase noise corner 100 kHz, PA back-off 10 dB and smoothness 2 when
 * they are switched on); for a Bluetooth burst DH1 with its largest
 * PRBS9 payload, LAP 0x9E8B33, UAP 0x47, unwhitened, no drift; for an
 * 802.11b burst 11 Mbit/s, long preamble, no ramps. */
ZRAPI_API void ZREMU_DutDefaults(ZREMU_DutTransmitter* config);
/* Switches the DUT on with this configuration. Returns 0, or non-zero with
 * the reason in ZREMU_DutLastError (the DUT then keeps its previous state):
 * 1 an invalid setting, 2 a burst file that cannot be loaded. */
ZRAPI_API int ZREMU_DutSetTransmitter(const ZREMU_DutTransmitter* config);
/* Stops transmitting: a triggered capture then times out. */
ZRAPI_API void ZREMU_DutOff(void);
/* Writes burst number burstNumber (0, 1, ...: each packet of an 802.11a/g
 * burst differs) of the DUT `config` describes, followed by its idle gap,
 * as a generator waveform file: the capture-file format at 80 MS/s that the
 * generator loads. Level and impairments are applied; the AWGN, which the
 * air adds, is not. The DUT on the air is left as it is. Returns 0, or the
 * code ZREMU_DutSetTransmitter would refuse config with, or 3 when the file
 * cannot be written or the waveform exceeds the generator's memory; the
 * reason in ZREMU_DutLastError. */
ZRAPI_API int ZREMU_DutWriteWaveform(const ZREMU_DutTransmitter* config, unsigned int burstNumber,
                                     const char* fileName);
ZRAPI_API const char* ZREMU_DutLastError(void);

#ifdef __cplusplus
}
#endif

#endif
