/* What a production test program does, in C: put the device under test
 * (DUT) on the air sending 802.11g packets, capture a train of them in one
 * sequence capture, analyse power, transmit spectrum mask and modulation,
 * read the results averaged over the packets by name, judge them against the
 * limits of IEEE 802.11 and save the capture for later study.
 *
 * Usage: zr6050_test_program [LEVEL_DBM [SNR_DB]]
 *   LEVEL_DBM  the DUT's output level (default -10)
 *   SNR_DB     white noise this far below the packets within the 16.6 MHz
 *              the 52 subcarriers occupy (default: none)
 * Exit status: 0 every verdict passes, 1 one fails, 2 a call failed. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "control/zremu_capture.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "zr6050ext/zr6050ext.h"

enum {
  kRate54Mbps = 11, /* the library's data-rate index of 54 Mbit/s */
  kPort = 2,
  kPackets = 20,
  kPsduOctets = 500,
  /* A 500-octet packet at 54 Mbit/s: 20 us of preamble and SIGNAL and 19
   * DATA symbols of 4 us (16 + 8 x 500 + 6 bits at 216 bits a symbol) make
   * 96 us; the window opens 1 us before the trigger. */
  kCaptureUs = 102
};
static const double kFreqMHz = 2412.0;     /* channel 1 */
static const double kTriggerDb = -20.0;    /* below the reference level */
static const double kPowerToleranceDb = 1.0;
/* Relative constellation error allowed at 54 Mbit/s, dB (IEEE 802.11,
 * Table 17-18). */
static const double kEvmLimitDb = -25.0;
/* Transmit centre frequency tolerance in the 2.4 GHz band, ppm. */
static const double kFrequencyTolerancePpm = 25.0;

/* Prints the failed call with the library's message; returns 1 on failure. */
static int Failed(int code, const char* call) {
  if (code == 0) return 0;
  fprintf(stderr, "%s failed with %d: %s", call, code, ZR6050EXT_GetLastErr());
  return 1;
}

/* Average, minimum and maximum over the packets of a measurement the last
 * analysis filed; returns 1 when the name holds no result. */
static int Averaged(const char* name, double* average, double* minimum, double* maximum) {
  return Failed(ZR6050EXT_GetDoubleMeasurements(name, average, minimum, maximum), name);
}

static const char* Verdict(int pass) { return pass ? "PASS" : "FAIL"; }

static int PutDutOnAir(double levelDbm, double snrDb) {
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  dut.waveform = ZREMU_DUT_OFDM_BURST;
  dut.ofdmRateMbps = 54;
  dut.psduLength = kPsduOctets;
  dut.ofdmScramblerSeed = 0; /* a new scrambler state in every packet */
  dut.levelDbm = levelDbm;
  dut.carrierHz = kFreqMHz * 1e6;
  dut.port = kPort;
  dut.idleUs = 40.0;
  if (snrDb != 0.0) {
    dut.addNoise = 1;
    dut.snrDb = snrDb;
    dut.snrBandwidthHz = 16.6e6;
  }
  if (ZREMU_DutSetTransmitter(&dut) != 0) {
    fprintf(stderr, "The DUT refuses: %s\n", ZREMU_DutLastError());
    return 1;
  }
  return 0;
}

/* Packet 0's samples for the program's own processing, through a capture
 * object of the virtual tester's control interface: here its peak power. */
static int PrintPacketPeak(void) {
  zrapiCapture* packet = ZREMU_CaptureCreate();
  ZR6050EXT_FLAG owned = 0;
  double* real = NULL;
  double* imag = NULL;
  double peakMw = 0.0, rateHz = 0.0;
  int count = 0, i, status = 1;
  if (packet == NULL) return 1;
  if (!Failed(ZR6050EXT_GetSpecificCapture(0, packet, &owned), "ZR6050EXT_GetSpecificCapture") &&
      ZREMU_CaptureInfo(packet, &count, &rateHz, NULL, NULL, NULL, NULL) == 0 && count > 0) {
    real = malloc(sizeof(double) * (size_t)count);
    imag = malloc(sizeof(double) * (size_t)count);
    if (real != NULL && imag != NULL && ZREMU_CaptureCopySamples(packet, real, imag, count) == count) {
      for (i = 0; i < count; ++i) {
        const double p = real[i] * real[i] + imag[i] * imag[i]; /* mW */
        if (p > peakMw) peakMw = p;
      }
      printf("Packet 0: %d samples at %.0f MS/s, peak %.2f dBm\n", count, rateHz / 1e6, 10.0 * log10(peakMw));
      status = 0;
    }
  }
  free(real);
  free(imag);
  /* Not owned: the arrays are the capture record's and stay with it. */
  ZREMU_CaptureDestroy(packet, owned ? 0 : 1);
  return status;
}

static int Run(double levelDbm, double snrDb) {
  double average = 0.0, minimum = 0.0, maximum = 0.0;
  double violation = 0.0, unused = 0.0;
  int maskPass = 0, flatnessPass = 0;
  int powerPass, evmPass, frequencyPass;

  /* 1. Arm a capture of 20 packets at the DUT's expected level, then let
   *    the DUT transmit and collect the sequence: the packets now lie back
   *    to back in the tester's capture record. */
  if (Failed(ZR6050EXT_InitiateMultiCapture(kRate54Mbps, kFreqMHz, levelDbm, kCaptureUs, 0, kPackets, kPort,
                                            kTriggerDb),
             "ZR6050EXT_InitiateMultiCapture") ||
      PutDutOnAir(levelDbm, snrDb) != 0 || Failed(ZR6050EXT_FinishMultiCapture(), "ZR6050EXT_FinishMultiCapture")) {
    return 2;
  }
  printf("Captured %d packets of 802.11g 54 Mbit/s at %.0f MHz\n", g_captureCnt, kFreqMHz);
  if (PrintPacketPeak() != 0) return 2;

  /* 2. Power of every packet, averaged in mW over the packets. */
  if (Failed(ZR6050EXT_AnalyzePower(), "ZR6050EXT_AnalyzePower") ||
      Averaged("P_av_no_gap_all_dBm", &average, &minimum, &maximum)) {
    return 2;
  }
  powerPass = fabs(average - levelDbm) <= kPowerToleranceDb;
  printf("Power            %8.2f dBm (%.2f to %.2f)        %s\n", average, minimum, maximum, Verdict(powerPass));

  /* 3. The spectrum averaged over the packets against the 802.11a/g
   *    transmit mask. */
  if (Failed(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), "ZR6050EXT_AnalyzeMaskMeasurement") ||
      Failed(ZR6050EXT_GetIntMeasurement("MASK_PASS", &maskPass, 0), "ZR6050EXT_GetIntMeasurement") ||
      Averaged("VIOLATION_PERCENT_VSA1", &violation, &unused, &unused)) {
    return 2;
  }
  printf("Mask             %8.2f %% of points above it    %s\n", violation, Verdict(maskPass));

  /* 4. Modulation: phase tracking, channel estimate from the long training
   *    symbols, symbol clock correction, frequency sync on short and long
   *    training symbols, no amplitude tracking. The analysis also judges the
   *    spectral flatness of the channel estimates. */
  if (Failed(ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1), "ZR6050EXT_Analyze80211ag") ||
      Averaged("evmAll", &average, &minimum, &maximum)) {
    return 2;
  }
  evmPass = average <= kEvmLimitDb;
  printf("EVM              %8.2f dB (%.2f to %.2f)         %s\n", average, minimum, maximum, Verdict(evmPass));
  if (Averaged("freqErr", &average, &minimum, &maximum)) return 2;
  frequencyPass = fabs(minimum) <= kFrequencyTolerancePpm * kFreqMHz && fabs(maximum) <= kFrequencyTolerancePpm * kFreqMHz;
  printf("Frequency error  %8.0f Hz (%.0f to %.0f)         %s\n", average, minimum, maximum, Verdict(frequencyPass));
  if (Failed(ZR6050EXT_GetIntMeasurement("SPECTRAL_FLATNESS_PASS", &flatnessPass, 0), "ZR6050EXT_GetIntMeasurement")) {
    return 2;
  }
  printf("Spectral flatness                                  %s\n", Verdict(flatnessPass));

  /* 5. Every packet as a SigMF archive: example_capture_0.sig ... Analyses
   *    only read the capture record, so it is still whole. */
  if (Failed(ZR6050EXT_SaveCapture("example_capture", -1), "ZR6050EXT_SaveCapture")) return 2;
  printf("Saved example_capture_0.sig to example_capture_%d.sig\n", g_captureCnt - 1);

  {
    const int pass = powerPass && maskPass && evmPass && frequencyPass && flatnessPass;
    printf("Overall: %s\n", Verdict(pass));
    return pass ? 0 : 1;
  }
}

int main(int argc, char** argv) {
  const double levelDbm = argc > 1 ? atof(argv[1]) : -10.0;
  const double snrDb = argc > 2 ? atof(argv[2]) : 0.0;
  int status;
  zrapiHndl* hndl = ZREMU_CreateHandle();
  if (hndl == NULL) {
    fprintf(stderr, "Cannot connect to the virtual tester\n");
    return 2;
  }
  if (Failed(ZR6050EXT_Init(hndl), "ZR6050EXT_Init")) {
    ZREMU_DestroyHandle(hndl);
    return 2;
  }
  status = Run(levelDbm, snrDb);
  if (Failed(ZR6050EXT_Terminate(), "ZR6050EXT_Terminate") && status == 0) status = 2;
  ZREMU_DestroyHandle(hndl);
  return status;
}
