/* Control of the modelled DUT receiver of the virtual tester (for tests and
 * tools): where the DUT listens, what it expects, how sensitive it is, and
 * how it acknowledges. The receiver PER sweep (ZREXT_MpsRxPer_PB) sends
 * generator packets to it.
 *
 * Model. A packet at input level P dBm is received with the bit error rate
 * of the rate's modulation at Eb/N0 = P + 174 - NF - 10*log10(bit rate) plus
 * the gain of its convolutional code; the packet is lost with probability
 * 1 - (1 - BER)^(8 * packetBytes), which gives the steep waterfall of a real
 * receiver. The sensitivity of a rate is the level of 10 % PER: by default
 * the level this gives for the configured noise figure; ZREMU_DutRxSetSensitivity
 * moves a rate's waterfall so that its 10 % point lies at the given level.
 * Above maxInputDbm the receiver saturates and loses every packet. Each
 * received packet is acknowledged after ackResponseUs +- ackSpreadUs
 * (uniform); an ACK later than the sweep's time-out does not count.
 * Draws come from one seeded generator: the same configuration and the same
 * calls give the same results.
 *
 * Rates (data-rate index): 0..3 802.11b 1 and 2 Mbit/s (DBPSK, DQPSK), 5.5
 * and 11 Mbit/s (CCK); 4..11 802.11a/g 6 to 54 Mbit/s; 12..43 802.11n
 * MCS 0..31 (20 MHz, long guard interval, 1 to 4 streams); 44..46
 * Bluetooth GFSK 1 Mbit/s; 47..49 EDR pi/4-DQPSK 2 Mbit/s; 50..52 EDR 8DPSK
 * 3 Mbit/s. */
/* Status: 0 done, non-zero refused with nothing changed; the convention of
 * every control header is spelled out in zremu_control.h. */
#ifndef ZREMU_DUT_RX_H
#define ZREMU_DUT_RX_H

#include "zremu_export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZREMU_DutReceiverConfig {
  int listening;               /* 0: the receiver is off and loses every packet */
  int port;                    /* tester RF port the DUT is cabled to: 2 or 3 */
  double channelHz;            /* carrier the DUT is tuned to */
  double frequencyToleranceHz; /* largest generator carrier offset it still receives */
  int rateIndex;               /* data-rate index (0..52) of the packets it receives */
  int packetBytes;             /* packet length the PER refers to, 1..65535 */
  double noiseFigureDb;        /* sets the default sensitivities */
  double maxInputDbm;          /* saturation level */
  double ackResponseUs;        /* end of packet to start of ACK, > 0 */
  double ackSpreadUs;          /* >= 0 */
  unsigned int seed;
} ZREMU_DutReceiverConfig;

/* The configuration after ZREMU_Reset: listening on port 2 at 2412 MHz
 * (tolerance 100 kHz), rate 4 (6 Mbit/s), 1000-byte packets, noise figure
 * 6 dB, saturation above -10 dBm, ACK after 10 us +- 0.2 us, seed 1. */
ZRAPI_API void ZREMU_DutRxDefaults(ZREMU_DutReceiverConfig* config);
/* Applies a configuration, re-seeds and recomputes every rate's default
 * sensitivity (earlier ZREMU_DutRxSetSensitivity calls are undone).
 * Returns 0, or -1 for a null or out-of-range configuration (nothing
 * changes). */
ZRAPI_API int ZREMU_DutRxConfigure(const ZREMU_DutReceiverConfig* config);
/* Level of 10 % PER for a rate, dBm. Returns 0, or -1 for an index outside
 * 0..52 or a level that is not finite. */
ZRAPI_API int ZREMU_DutRxSetSensitivity(int rateIndex, double sensitivityDbm);
/* The rate's 10 % PER level, dBm; NaN for an index outside 0..52. */
ZRAPI_API double ZREMU_DutRxSensitivity(int rateIndex);
/* Expected PER (0..1) at an input level for the configured rate, for a
 * signal that reaches the DUT (port and carrier right). */
ZRAPI_API double ZREMU_DutRxPacketErrorRate(double inputDbm);

#ifdef __cplusplus
}
#endif

#endif
