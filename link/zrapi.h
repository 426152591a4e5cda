// zrapi: the instrument API of the ZR6050 tester as this project uses it.
//
// Declarations only. The virtual tester (zr6050emu) implements them; a test
// program built against the real instrument links the maker's library instead.
//
// Units: frequencies in Hz, levels in dBm, times in seconds unless a member
// name says otherwise. Complex baseband samples are held as two arrays of
// doubles (I in realSamples, Q in imagSamples), in volts such that the power of
// a sample is (I^2 + Q^2) in milliwatts, so 10*log10(mean(I^2+Q^2)) is dBm.
#ifndef ZRAPI_H
#define ZRAPI_H

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#if defined(ZRAPI_STATIC)
#define ZRAPI_API
#elif defined(_WIN32)
#if defined(ZRAPI_BUILDING)
#define ZRAPI_API __declspec(dllexport)
#else
#define ZRAPI_API __declspec(dllimport)
#endif
#else
#define ZRAPI_API __attribute__((visibility("default")))
#endif

class zrapiAnalysis;
class zrapiResult;
class zrEmuInstrument;  // the virtual tester's per-handle state (opaque here)

// ---------------------------------------------------------------------------
// Measurement vector: a view of `length` doubles (real part) and optionally
// `length` imaginary parts. A measurement either borrows its arrays (the
// wrapping constructor: nothing is freed on destruction) or owns a copy made
// by Assign.
class ZRAPI_API zrapiMeasurement {
 public:
  double* real = nullptr;
  double* imag = nullptr;  // null for a real-valued measurement
  int length = 0;

  zrapiMeasurement() = default;
  // Borrows the arrays; the caller keeps them alive and releases them.
  zrapiMeasurement(double* realPart, double* imagPart, int count);
  zrapiMeasurement(const zrapiMeasurement&) = delete;
  zrapiMeasurement& operator=(const zrapiMeasurement&) = delete;
  ~zrapiMeasurement();

  // Owning copies. `imagPart` may be null.
  void Assign(const double* realPart, const double* imagPart, int count);
  void Assign(const std::vector<double>& realPart);
  void Assign(const std::vector<double>& realPart, const std::vector<double>& imagPart);
  // Takes the vector's storage instead of copying it.
  void Assign(std::vector<double>&& realPart);
  void AssignScalar(double value);
  void Clear();

 private:
  std::vector<double> ownedReal_;
  std::vector<double> ownedImag_;
};

// ---------------------------------------------------------------------------
// Signal data and captures.
class ZRAPI_API zrapiSignalData {
 public:
  int numSamples = 0;
  double* realSamples = nullptr;  // owned by a zrapiCapture (see there)
  double* imagSamples = nullptr;  // may be null: a real-only signal
  double sampleRate = 80e6;       // Hz
  // Centre frequencies of the three bands of an HT40 capture, in Hz:
  // first (lower) side band, centre, second (upper) side band. A plain capture
  // has its carrier in freqCenterHz and the two others at 0.
  double freqSide1Hz = 0.0;
  double freqCenterHz = 0.0;
  double freqSide2Hz = 0.0;

  virtual ~zrapiSignalData();
};

// A capture owns its two sample arrays and releases them in ReleaseSamples and
// its destructor. Arrays the instrument API fills (capture records, copies,
// loaded files) come from its own sample memory: give them back only through
// a capture, never with free. Arrays a caller allocates with malloc and hands
// to a capture are released with free. Code that points a capture at samples
// it does not own (a packet cut out of a longer record) must set both pointers
// to null before the capture is destroyed.
class ZRAPI_API zrapiCapture : public zrapiSignalData {
 public:
  zrapiCapture() = default;
  zrapiCapture(const zrapiCapture& other);
  zrapiCapture& operator=(const zrapiCapture& other);  // deep copy
  ~zrapiCapture() override;

  // Writes the capture as a recording file (see the README for the format).
  // Returns 0, or a non-zero code when the file cannot be written.
  virtual int Save(const char* fileName);
  // 0 = plain capture, 1 = HT40 capture holding three bands back to back.
  virtual int GetCaptureType() const;
  void SetCaptureType(int captureType);

  // Replaces the samples by owned copies. `imag` may be null.
  void AssignSamples(const double* real, const double* imag, int count);
  // Releases owned samples and sets the count to 0.
  void ReleaseSamples();

 private:
  int captureType_ = 0;
};

// ---------------------------------------------------------------------------
// Analyses. Each analysis object carries the settings of one kind of
// measurement; SetDefault restores the values documented beside each member.
class ZRAPI_API zrapiAnalysis {
 public:
  virtual ~zrapiAnalysis();
  virtual void SetDefault() = 0;
  // Analysis kind, for the virtual tester's dispatch and for journals.
  virtual const char* KindName() const = 0;
};

// 802.11a/g OFDM demodulation. The first five integer settings, in order,
// are the ones ZR6050EXT_Analyze80211ag writes.
class ZRAPI_API zrapiAnalysisOFDM : public zrapiAnalysis {
 public:
  // 1 off, 2 symbol by symbol (default), 3 moving average over 10 symbols:
  // tracking of the common phase error with the four pilots. Mode 3 follows
  // the straight-line phase trend of a frequency error exactly and averages
  // what is left over the symbols n-4 .. n+5.
  int phaseTracking = 2;
  // 1 channel estimate from the long training symbols (default),
  // 2 estimate refined over the whole packet (decision-directed: each
  // subcarrier's estimate is fitted to the decided points of every DATA
  // symbol as well, which lowers its noise).
  int channelEstimate = 1;
  // 1 no symbol timing correction, 2 correct the symbol clock drift (default):
  // the drift is estimated from the phase slope across the subcarriers
  // along the packet and taken out. clockErr is measured in mode 2 only
  // (0 in mode 1).
  int symbolTimingCorrection = 2;
  // 1 frequency sync on the short training symbols, 2 on short and long
  // training symbols (default), 3 on the whole packet (the pilots' phase
  // trend over the DATA symbols adds to the preamble's estimate).
  int frequencySync = 2;
  // 1 no amplitude tracking (default), 2 track the pilot amplitude: each
  // symbol is scaled by its pilots' gain against the long training.
  int amplitudeTracking = 1;
  // Power of the packet that counts as its start: dB below the peak. The
  // burst runs from where the power averaged over 0.8 us first reaches that
  // level to where it last does (startPointers, stopPointers).
  double burstThresholdDb = 20.0;
  // Longest time analysed, seconds from the capture's first sample; 0
  // analyses the whole capture. A packet longer than that is measured over
  // the DATA symbols inside the limit and its PSDU is not decoded.
  double maxAnalysisTimeSec = 0.0;

  zrapiAnalysisOFDM();
  void SetDefault() override;
  const char* KindName() const override;
};

// 802.11b DSSS/CCK demodulation; the first three integer settings are the
// ones ZR6050EXT_Analyze80211b writes.
class ZRAPI_API zrapiAnalysis11b : public zrapiAnalysis {
 public:
  // Number of taps of the adaptive equaliser: 1 (off, default), 5, 7 or 9.
  int equalizerTaps = 1;
  // 0 keep the DC offset, 1 remove it before demodulation (default).
  int dcRemoval = 1;
  // Reference filter of the error vector: 1 rectangular chip (default),
  // 2 Gaussian, 3 the 802.11b transmit mask filter.
  int referenceFilter = 1;
  // 1 EVM per the standard (peak, over 1000 chips), 2 rms EVM (default).
  int evmMethod = 2;

  zrapiAnalysis11b();
  void SetDefault() override;
  const char* KindName() const override;
};

// 802.11n demodulation (one stream or the composite of several).
// The integer settings in object order are: phaseTracking (1),
// symbolTimingCorrection (2), amplitudeTracking (3), decodePsdu (4),
// channelEstimate (5), frequencyCorrection (6), referenceStream (the
// "reference" setting) and packetFormat (the last one).
class ZRAPI_API zrapiAnalysisMimo : public zrapiAnalysis {
 public:
  // "EWC" analyses each spatial stream; "composite" analyses the sum of the
  // streams against the reference stream.
  std::string type = "EWC";
  int phaseTracking = 1;           // 0 off, 1 on (default)
  int symbolTimingCorrection = 1;  // 0 off, 1 on (default)
  int amplitudeTracking = 0;       // 0 off (default), 1 on
  int decodePsdu = 1;              // 0 skip PSDU decoding, 1 decode (default)
  int channelEstimate = 0;         // 0 from the HT long training fields (default), 1 whole packet
  int frequencyCorrection = 2;     // 1 legacy preamble only, 2 legacy and HT preamble (default), 3 whole packet
  int referenceStream = 0;         // composite analysis: 0-based stream used as the reference
  int packetFormat = 0;            // 0 detect, 1 mixed, 2 greenfield

  zrapiAnalysisMimo();
  void SetDefault() override;
  const char* KindName() const override;
};

// FFT spectrum. ZR6050EXT_AnalyzeFFT writes resBwHz, videoBwHz and
// windowType, in that order.
class ZRAPI_API zrapiAnalysisFFT : public zrapiAnalysis {
 public:
  double resBwHz = 100e3;  // resolution bandwidth, Hz; 0 or less picks 100 kHz
  // Video (post-detection) bandwidth, Hz; 0 is off. The analyser averages the
  // detected spectra over 1 / (2 videoBwHz) seconds when averages is 0.
  double videoBwHz = 0.0;
  int windowType = 0;      // 0 Hann (default), 1 rectangular, 2 flat-top, 3 Blackman-Harris
  int averages = 0;        // spectra averaged (power average over segments); 0 = as many as fit

  zrapiAnalysisFFT();
  void SetDefault() override;
  const char* KindName() const override;
  // Copies the settings of the analysis into plain values for the caller;
  // used by derived analyses that carry extra members.
  virtual void UnpackFftAnalysis(double* resBw, double* videoBw, int* window) const;
};

// FFT spectrum of an HT40 three-band capture: one spectrum per band.
class ZRAPI_API zrapiAnalysisHT40 : public zrapiAnalysis {
 public:
  double resBwHz = 100e3;
  double videoBwHz = 0.0;
  int windowType = 0;

  zrapiAnalysisHT40();
  void SetDefault() override;
  const char* KindName() const override;
};

// Power and burst detection. ZR6050EXT_AnalyzePower writes the first two
// double settings.
class ZRAPI_API zrapiAnalysisPower : public zrapiAnalysis {
 public:
  double minGapSec = 3.2e-6;   // shortest gap between two bursts, seconds
  double thresholdDb = 15.0;   // a burst is where the power is within this many dB of the peak

  zrapiAnalysisPower();
  void SetDefault() override;
  const char* KindName() const override;
};

// 802.11b power ramp (on and off transients against the 2 µs mask).
class ZRAPI_API zrapiAnalysisPowerRamp : public zrapiAnalysis {
 public:
  explicit zrapiAnalysisPowerRamp(bool isOfdm = false);
  bool isOfdm = false;            // false: 802.11b ramp (10 % to 90 % within 2 µs)
  double smoothingSec = 0.2e-6;   // moving-average window of the instantaneous power

  void SetDefault() override;
  const char* KindName() const override;
};

// Bluetooth BR/EDR/LE. ZR6050EXT_AnalyzeBluetooth writes dataRateMbps and
// acpRange.
class ZRAPI_API zrapiAnalysisBluetooth : public zrapiAnalysis {
 public:
  double dataRateMbps = 0.0;  // 0 detect, 1, 2, 3 (BR/EDR); 1.01 LE 1M, 2.01 LE 2M
  int acpRange = 0;           // 0 no adjacent-channel power, n: ±n channels of 1 MHz

  zrapiAnalysisBluetooth();
  void SetDefault() override;
  const char* KindName() const override;
};

// ---------------------------------------------------------------------------
// Results. Every vector member is a zrapiMeasurement (empty when the analysis
// cannot know it); every text member is a pointer that may be null.
class ZRAPI_API zrapiResult {
 public:
  virtual ~zrapiResult();

 protected:
  // Keeps a copy of the text alive as long as the result and returns it.
  const char* KeepText(const std::string& text);

 private:
  std::deque<std::string> texts_;
};

#define ZRAPI_TEXT_SETTER                                 \
 public:                                                  \
  const char* Text(const std::string& t) { return KeepText(t); }

// Result of the 802.11a/g analysis of the first packet of a capture
// (IEEE 802.11 clause 17). Scalar figures are one-element measurements.
class ZRAPI_API zrapiResultOFDM : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  int psduCrcFail = 0;   // 1: the last 4 PSDU octets are not the CRC-32 of the others, or the PSDU was not decoded
  int plcpCrcPass = 0;   // 1: SIGNAL passed parity and tail checks and the reserved SERVICE bits descrambled to 0
  double dataRate = 0.0; // Mbit/s, from the SIGNAL RATE field
  int numSymbols = 0;    // DATA symbols that SIGNAL announces (N_SYM)
  int numPsduBytes = 0;  // SIGNAL LENGTH, octets
  // evmAll, evmData, evmPilot: RMS error vector over the DATA symbols and
  //   all 52 subcarriers / the 48 data subcarriers / the 4 pilots, against
  //   the nearest constellation point (pilots against their known value),
  //   relative to the constellation's average power, dB.
  // psdu: the PSDU bits (0 or 1) in transmission order, 8 x numPsduBytes;
  //   empty when maxAnalysisTimeSec ended the analysis before the last symbol.
  // startPointers, stopPointers: first sample of the burst and the sample
  //   after it, capture samples (the burst threshold decides both).
  // hhEst: channel estimate, 64 complex bins in FFT order (bin k for
  //   subcarrier k >= 0, bin 64 + k for k < 0), scaled so that the sum of
  //   |hhEst|^2 over the 52 subcarriers is the received power of the long
  //   training in mW; bin 0 holds the carrier leakage (DC) on the same
  //   scale; guard bins 0.
  // plcp: the 24 SIGNAL bits then the 16 descrambled SERVICE bits.
  // codingRate: 0.5, 0.667 or 0.75.
  // freqErr: carrier frequency error, Hz (positive: the packet is above the
  //   analyser's frequency).
  // clockErr: symbol clock error, ppm (positive: the transmitter's clock is
  //   fast), fitted to the phase slope across the subcarriers along the
  //   packet against the points that were sent (the decoded bits encoded
  //   again; the sliced points when the packet was not decoded), with the
  //   long training's channel estimate as a measurement of its own. Its
  //   standard deviation per packet is the Cramer-Rao bound, about
  //   2.8e-3 / sqrt(SNR N^3) for N DATA symbols at an SNR (linear) per
  //   subcarrier: 1.9 ppm for 26 symbols at 20 dB, 0.6 ppm at 30 dB, 2.8 ppm
  //   for 500 octets at 54 Mbit/s at 20 dB. Judge a tolerance on the
  //   average over packets, which divides it by sqrt(packets).
  // ampErr, ampErrDb, phaseErr: transmitter IQ imbalance, for a modulator
  //   that sends gI (I cos(p/2) + Q sin(p/2)) + j gQ (Q cos(p/2) + I sin(p/2)):
  //   gQ / gI - 1, 20 log10(gQ / gI) dB, and p in degrees (the constellation's
  //   I and Q axes stand 90 - p degrees apart).
  // rmsPhaseNoise: the transmitter's RMS phase noise, degrees, between about
  //   1 / (the DATA field's duration) and 125 kHz: each DATA symbol's common
  //   phase error (against the sent points of all 52 subcarriers), the RMS
  //   about its straight-line fit, less the share that the noise on the
  //   subcarriers is expected to add (so a clean transmitter reads near 0).
  //   Slower phase noise is a frequency error; faster phase noise turns the
  //   subcarriers of a symbol against each other and shows in the EVM.
  // rmsPowerNoGap: mean power over the burst, dBm; rmsPower: over the whole
  //   analysed capture, dBm; pkPower: largest sample power, dBm;
  //   rmsMaxAvgPower: largest mean power over 4 us (one OFDM symbol) inside
  //   the burst, dBm.
  // freq_vector: carrier frequency error per DATA symbol (freqErr plus the
  //   drift of the pilots' phase), Hz; freq_vector_time: the middle of each
  //   DATA symbol from the capture's first sample, seconds.
  // evmSymbols: EVM of each DATA symbol over its 52 subcarriers, dB.
  // demodSymbols: the equalised points of the 48 data subcarriers (from
  //   subcarrier -26 up) of the first 64 DATA symbols, symbol after symbol,
  //   complex, on the constellation's scale (its average power is 1).
  // errTxt: null, or a caution about the figures that still came out, such
  //   as "Overrange: ..." when the capture clipped at the analyser's full
  //   scale.
  const char* errTxt = nullptr;
  zrapiMeasurement evmAll, evmData, evmPilot, psdu, startPointers, stopPointers, hhEst, plcp,
      codingRate, freqErr, clockErr, ampErr, ampErrDb, phaseErr, rmsPhaseNoise, rmsPowerNoGap,
      rmsPower, pkPower, rmsMaxAvgPower, freq_vector, freq_vector_time, evmSymbols, demodSymbols;
};

// Result of the 802.11b DSSS/CCK analysis of the first packet of a capture
// (IEEE 802.11 clauses 15 and 16). Scalar figures are one-element
// measurements; a figure the packet cannot give is an empty measurement.
class ZRAPI_API zrapiResult11b : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  // 1: the chip clock error is the one the carrier frequency error implies
  // (transmit frequency and chip clock from one reference, 16.3.7.6);
  // without the carrier frequency in the capture, SERVICE bit b2.
  int lockedClock = 0;
  int plcpCrcFail = 0;   // 1: the PLCP header fails its CRC-16 or names no rate; the PSDU was then not demodulated
  int psduCrcFail = 0;   // 1: the last 4 PSDU octets are not the CRC-32 of the others, or the PSDU was not demodulated whole
  int longPreamble = 0;  // 1: long PLCP preamble (SFD 0xF3A0), 0: short (0x05CF)
  int numPsduBytes = 0;  // PSDU octets from LENGTH and the length-extension bit
  double bitRateInMHz = 0.0;  // the SIGNAL field's rate, Mbit/s (1, 2, 5.5, 11); 0 when unknown
  // errTxt: null, or a caution about figures that came out partial, such as
  //   a PSDU cut by the end of the capture (its CRC-32 then not checked) or
  //   "Overrange: ..." when the capture clipped.
  // evmPk: transmit modulation accuracy of 16.3.7.9, linear: the worst
  //   1000-chip stretch's largest chip error against its mean constellation
  //   point (the standard's limit is 0.35).
  // psdu: the PSDU bits (0 or 1) in transmission order (each octet least
  //   significant bit first), as many as were demodulated.
  // startPointers, stopPointers: first sample of the burst and the sample
  //   after it, capture samples.
  // selectedIndex: where the analysed preamble, the header and the PSDU
  //   begin (their first chip's leading edge), capture samples.
  // eye: the in-phase part of the derotated signal on the ideal chips'
  //   scale, 4 points per chip over the PSDU's first 100 chips (chip
  //   instants at 0, 4, 8, ...), for an eye diagram.
  // scramblerInit: the transmitter's scrambler register before the first
  //   SYNC bit, z1..z7 as z1 * 64 + ... + z7 (16.2.4 seeds: long 0x6C,
  //   short 0x1B), found by running the scrambler back from the SYNC.
  // plcp: the 48 descrambled header bits: SIGNAL, SERVICE, LENGTH (each
  //   least significant bit first), then the CRC (x^15 first).
  // bitRate: Mbit/s, as bitRateInMHz. modType: 1 DBPSK, 2 DQPSK, 3 CCK.
  // evmAll: EVM over every chip analysed (the first and last 2 µs, where
  //   ramps may be, left out), dB: rms (evmMethod 2) or the 16.3.7.9 peak
  //   (evmMethod 1). evmInPreamble, evmInPlcp, evmInPsdu: the same over
  //   SYNC and SFD, over the header, over the PSDU, dB (real parts only).
  //   The error vectors carry the IQ image, phase noise, and the carrier
  //   leakage unless dcRemoval takes it out.
  // evmErr: error vectors of the PSDU's first 1000 chips, complex, on the
  //   ideal chips' scale (unit magnitude).
  // freqErr: carrier frequency error, Hz (positive: the packet is above the
  //   analyser's frequency). freqErrVect: the frequency error over each
  //   20 µs of the packet, Hz; freqErrTimeVect: the middle of each, seconds
  //   from the capture's first sample; maxFreqErr: the element of
  //   freqErrVect furthest from 0.
  // clockErr: chip clock error, ppm (positive: fast), from the chip timing's
  //   drift along the packet.
  // ampErr, ampErrDb, phaseErr: transmitter IQ imbalance in the model of
  //   zrapiResultOFDM (gQ / gI - 1, dB, degrees), from the chips off the
  //   preamble's axis (the preamble's DBPSK taken as the I axis); empty for
  //   a packet that has none (1 Mbit/s with the long preamble).
  // rmsPhaseNoise: RMS of the symbols' carrier phase about its straight
  //   line, degrees.
  // rmsPowerNoGap: mean power over the burst, dBm; rmsPower: over the
  //   capture, dBm; pkPower: largest sample power, dBm; rmsMaxAvgPower:
  //   largest mean power over 1 µs (one Barker symbol) in the burst, dBm.
  // loLeakageDb: carrier leakage (the constant in the chips) against the
  //   burst's mean power, dBc (real part only).
  const char* errTxt = nullptr;
  zrapiMeasurement evmPk, psdu, startPointers, stopPointers, selectedIndex, eye, scramblerInit,
      plcp, bitRate, modType, evmAll, freqErr, clockErr, ampErr, ampErrDb, phaseErr,
      rmsPhaseNoise, rmsPowerNoGap, rmsPower, pkPower, rmsMaxAvgPower, freqErrTimeVect,
      freqErrVect, maxFreqErr, loLeakageDb, evmInPlcp, evmInPreamble, evmInPsdu, evmErr;
};

class ZRAPI_API zrapiResultMimo : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  int packetDetection = 0;
  int acquisition = 0;
  int demodulation = 0;
  int completePacket = 0;
  bool htSigFieldCRC = false;
  bool psduCRC = false;
  const char* errTxt = nullptr;
  const char* rateInfo_modulation = nullptr;
  const char* rateInfo_codingRate = nullptr;
  zrapiMeasurement analyzedRange, idxAnalyzedSigs, channelEst, idxDataTones, idxPilotTones,
      evmAvgAll, evmSymbols, evmTones, freqErrorHz, symClockErrorPpm, PhaseNoiseDeg_RmsAll,
      PhaseNoiseDeg_Symbols, CCDF_xPowerDb, CCDF_yProb, IQImbal_amplDb, IQImbal_phaseDeg,
      demodSymbols, slicedSymbols, psduBits, serviceField, preambleFreqErrorHz,
      preambleFreqErrorTimeUs, legacyBits, legacyLength, legacyRate, htSig1_bits,
      htSig1_mcsIndex, htSig1_bandwidth, htSig1_htLength, htSig2_bits, htSig2_aggregation,
      htSig2_stbc, htSig2_advancedCoding, htSig2_shortGI, htSig2_numHTLF,
      htSig2_soundingPacket, rateInfo_bandwidthMhz, rateInfo_dataRateMbps,
      rateInfo_spatialStreams, rateInfo_spaceTimeStreams, isolationDb, dcLeakageDbc,
      rxRmsPowerDb, mainPathStreamPowerDb;
};

class ZRAPI_API zrapiResultFFT : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  int valid = 0;
  int warning = 0;
  const char* x_string = nullptr;
  const char* y_string = nullptr;
  const char* title = nullptr;
  const char* error = nullptr;
  // x: frequency of each bin relative to the carrier, Hz; y: power per bin, dBm.
  zrapiMeasurement x, y, length, res_bw, noise_bw, video_bw, Freq_start, Freq_stop, Delta_freq;
};

// Result of an FFT of an HT40 capture: one FFT result per sub-spectrum. The
// virtual tester gives exactly one: the three bands stitched into one
// spectrum over the channel and its +-60 MHz mask range (see
// HT40ConcatenateData), because the extension library averages the spectra
// of the packets set by set and verifies one spectrum against a 40 MHz mask.
class ZRAPI_API zrapiResultHT40 : public zrapiResult {
 public:
  int numResults = 0;
  zrapiResultFFT** results = nullptr;  // numResults pointers, owned by this result

  zrapiResultHT40() = default;
  zrapiResultHT40(const zrapiResultHT40&) = delete;
  zrapiResultHT40& operator=(const zrapiResultHT40&) = delete;
  ~zrapiResultHT40() override;
  // Takes ownership of the sub-result (which may be null, for tests).
  void Add(zrapiResultFFT* subResult);

 private:
  std::vector<zrapiResultFFT*> owned_;
};

class ZRAPI_API zrapiResultPower : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  int valid = 0;
  const char* msg = nullptr;
  // Per burst: start/stop in samples and seconds, 1 when the burst lies wholly
  // inside the capture, average and peak power (mW and dBm).
  zrapiMeasurement start_loc, stop_loc, start_sec, stop_sec, complete_burst, P_av_each_burst,
      P_pk_each_burst, P_av_each_burst_dBm, P_pk_each_burst_dBm;
  // Over the whole capture: average, peak, average over the bursts only.
  zrapiMeasurement P_av_all, P_peak_all, P_av_no_gap_all, P_av_all_dBm, P_peak_all_dBm,
      P_av_no_gap_all_dBm;
};

// Result of the 802.11b power ramp: the power-on and power-off transients
// of the first burst against the 2 µs limits of 16.3.7.7.
class ZRAPI_API zrapiResultPowerRamp : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  // on_power_inst, off_power_inst: power averaged over smoothingSec around
  //   each sample, mW, from 2 µs before to 4 µs after the burst's start (on)
  //   and from 4 µs before to 2 µs after its end (off); on_power_peak,
  //   off_power_peak: the largest sample power within the same window, mW;
  //   on_time_vect, off_time_vect: the time of each point, seconds from the
  //   capture's first sample.
  // on_mask_x, on_mask_y, off_mask_x, off_mask_y: the limit lines (seconds,
  //   mW): the 10 % and 90 % levels of the burst's mean power, and the
  //   2 µs allowed between the crossings (on: from the 10 % crossing the
  //   power must reach 90 % within 2 µs; off: from the 90 % crossing it
  //   must fall to 10 % within 2 µs).
  // on_time, off_time: the measured 10 % to 90 % rise and 90 % to 10 % fall
  //   times, seconds.
  zrapiMeasurement on_power_inst, off_power_inst, on_power_peak, off_power_peak, on_time_vect,
      off_time_vect, on_mask_x, off_mask_x, on_mask_y, off_mask_y, on_time, off_time;
};

// Bluetooth: the first burst of the capture that starts inside it, as the
// Bluetooth RF test specifications measure a transmitter (RF.TS for BR/EDR,
// RF-PHY.TS for LE). Frequencies in Hz relative to the analyser's centre
// frequency, powers in dBm, times in seconds from the capture's first
// sample. A member the packet cannot give is left empty (an EDR figure of a
// BR packet, Δf1 without an 11110000 payload, a CRC the capture cut off).
// The analysis refuses with code 50 a capture without a burst or a burst
// without a BR/EDR access code or LE preamble, and with 51 a burst whose
// access code or header the capture cuts; 12 for a dataRateMbps or
// acpRange it does not know.
class ZRAPI_API zrapiResultBluetooth : public zrapiResult {
  ZRAPI_TEXT_SETTER
 public:
  const char* sCaution = nullptr;      // what limits the figures (payload cut, CRC error, overrange), "No message"
  const char* analysisType = nullptr;  // what was found: "BR DH5", "EDR 3-DH5", "EDR packet" (type not named), "LE 1M"
  const char* versionString = nullptr; // the analyser's version
  const char* acpErrMsg = nullptr;     // why there is no adjacent channel power, "No message"
  int acpErrValid = 0;                 // 1: maxPowerAcpDbm holds the channels asked for
  double dataRateDetect = 0.0;         // 1, 2, 3 (BR, EDR 2 and 3 Mbit/s), 1.01 LE 1M, 2.01 LE 2M
  // Per burst of the capture (power bursts 10 dB under their level):
  // P_av_each_burst, P_pk_each_burst average and peak power (dBm);
  // complete_burst 1 when both edges lie inside the capture; start_sec,
  // stop_sec its edges; valid 1 for the burst analysed, 0 for the others.
  zrapiMeasurement P_av_each_burst, P_pk_each_burst, complete_burst, start_sec, stop_sec, valid;
  // freq_est: initial carrier (TRM/CA/08): the carrier of the access code
  // (BR/EDR) or of the preamble (LE), the data's share of each symbol's
  // frequency taken out; freqEstPacketPointer, freqDriftPacketPointer and
  // freqDeviationPointer: the capture sample where the packet's first
  // preamble symbol starts. freq_drift: carrier drift (TRM/CA/09, LE
  // TRM-LE/CA/06): the 10-bit block of the payload furthest from freq_est,
  // minus it; maxfreqDriftRate: the largest change between blocks 50 bits
  // apart, Hz/µs. bandwidth20dB: 20 dB bandwidth (TRM/CA/05), peak hold
  // with about 10 kHz resolution. deltaF1Average (11110000 payloads),
  // deltaF2Max and deltaF2Average (10101010 payloads): modulation
  // characteristics of BR (TRM/CA/07); deltaF2Max is the value 99.9 % of
  // the bits reach, the figure the 115 kHz limit applies to; over the
  // alternating bits of the access code, deltaF2MaxAccess (the smallest)
  // and deltaF2AvAccess. freq_deviation: mean |frequency - carrier| at the
  // symbol centres of the GFSK payload; freq_deviationpktopk: highest minus
  // lowest symbol frequency of the GFSK part. freq_estHeader: carrier of
  // the header (BR/EDR) or the LE PDU header.
  zrapiMeasurement freq_est, freqEstPacketPointer, freq_drift, freqDriftPacketPointer, bandwidth20dB,
      deltaF1Average, deltaF2Max, deltaF2Average, deltaF2MaxAccess, deltaF2AvAccess;
  // EDR (TRM/CA/10, TRM/CA/11): EdrEVMAv RMS DEVM over all 50 µs blocks,
  // EdrEVMpk the largest symbol DEVM, EdrprobEVM99pass the DEVM that 99 %
  // of the symbols stay under, EdrEVMvalid 1 when measured; EdrPowDiffdB
  // the DPSK part's power minus the GFSK part's.
  zrapiMeasurement EdrEVMAv, EdrEVMpk, EdrEVMvalid, EdrPowDiffdB, freq_deviation, freq_deviationpktopk,
      freqDeviationPointer, freq_estHeader;
  // EdrFreqExtremeEdronly: the block frequency of the DPSK part furthest
  // from its first block's; EdrEVMvsTime: each DPSK symbol's DEVM;
  // validInput: 1 (a Bluetooth burst was analysed); EdrFreqvsTime: each
  // block's frequency (ωi + ω0), EdrFreqvsTimeLength their number;
  // maxfreqDriftRate: see freq_drift.
  zrapiMeasurement EdrFreqExtremeEdronly, EdrprobEVM99pass, EdrEVMvsTime, validInput, EdrFreqvsTime,
      maxfreqDriftRate, EdrFreqvsTimeLength;
  // EdrOmegaI: ωi, the carrier of the GFSK header; EdrExtremeOmega0: the
  // block ω0 (relative to ωi) of largest magnitude; EdrExtremeOmegaI0: ωi +
  // ω0 of largest magnitude. payloadErrors: 0 payload CRC good, 1 bad
  // (empty when the capture cut the payload). maxPowerAcpDbm: power in the
  // 1 MHz channels at -acpRange .. +acpRange MHz (TRM/CA/06).
  // maxPowerEdrDbm: peak power of the DPSK part. meanNoGapPowerCenterDbm:
  // mean power within +-0.5 MHz of the carrier over the burst.
  // sequenceDefinition: the packet's start, payload start (EDR: the
  // reference symbol), payload end (or the capture's end) and burst end.
  zrapiMeasurement EdrOmegaI, EdrExtremeOmega0, EdrExtremeOmegaI0, payloadErrors, maxPowerAcpDbm, maxPowerEdrDbm,
      meanNoGapPowerCenterDbm, sequenceDefinition;
  // LE (RF-PHY.TS TRM-LE/CA/05 and /06): leFreqOffset the carrier over the
  // whole packet; leDeltaF1Avg, leDeltaF2Max (99.9 % value), leDeltaF2Avg
  // as for BR; leBelow185F2Max the number of bits under the Δf2max limit
  // (185 kHz on LE 1M, 370 kHz on LE 2M); leFn the 10-bit blocks of the
  // payload (fn), leFnMax the one of largest magnitude, leDeltaF0FnMax the
  // largest |f0 - fn|, leDeltaF1F0 |f1 - f0|, leDeltaFnFn_5Max the largest
  // |fn - fn-5|; leFreqDevSyncAv the mean |frequency - carrier| over the
  // access address; lePduLength from the PDU header; leIsCrcOk 1 when the
  // CRC-24 (CRCInit 0x555555, unwhitened or whitened on any channel)
  // holds, 0 when not, empty when cut; leValid 1; leMaxPowerDbm the
  // burst's peak power.
  zrapiMeasurement leFreqOffset, leDeltaF1Avg, leDeltaF2Max, leDeltaF2Avg, leBelow185F2Max, leFn, leFnMax,
      leDeltaF0FnMax, leDeltaF1F0, leDeltaFnFn_5Max, leFreqDevSyncAv, lePduLength, leIsCrcOk, leValid,
      leMaxPowerDbm;
  const char* leMsg = nullptr;  // LE: as sCaution; "not an LE packet" for BR/EDR
  // The received bits, air order, de-whitened: preamble, access address,
  // PDU header (16), its length field (8), payload, CRC (24).
  zrapiMeasurement lePreambleSeq, leSyncWordSeq, lePduHeaderSeq, lePduLengthSeq, lePayloadSeq, leCrcSeq;
};

#undef ZRAPI_TEXT_SETTER

// ---------------------------------------------------------------------------
// Settings of the analyser (VSA) and the generator (VSG). Ports: 2 and 3 are
// the two RF ports of the tester (2 left, 3 right); 1 is "off".
struct zrapiVsaChannel {
  int port = 2;
  double rfAmplDb = 0.0;  // reference level, dBm: the rms level of a signal that just reaches full scale
};

struct zrapiReceiverSettings {
  double rfFreqHz = 2412e6;
  int triggerType = 1;             // 1 free run, 2 external, 6 signal level (IF) trigger
  double triggerTimeOut = 1.0;     // seconds to wait for a trigger
  double triggerLevelDb = -25.0;   // level trigger: dB relative to the reference level
  int captureSetupFlag = 0;        // 1: the capture settings were set by the caller
  double samplingTimeSec = 1e-3;   // length of a single (non-sequence) capture
  zrapiVsaChannel vsa[2];
};

struct zrapiVsgChannel {
  int port = 3;
  double rfGainDb = -100.0;  // output level, dBm
};

struct zrapiGeneratorSettings {
  double rfFreqHz = 2412e6;
  zrapiVsgChannel vsg[2];
};

// ---------------------------------------------------------------------------
// The instrument handle.
class ZRAPI_API zrapiHndl {
 public:
  char errorText[1024] = {0};  // text of the last failure; empty after a success
  zrapiReceiverSettings receiverSettings;
  zrapiGeneratorSettings generatorSettings;
  zrapiCapture* capturedData = nullptr;    // capture record; owned by the handle
  zrapiAnalysis* currentAnalysis = nullptr;  // not owned
  zrapiResult* currentResult = nullptr;      // owned by the handle, replaced by each analysis

  zrapiHndl();
  zrapiHndl(const zrapiHndl&) = delete;
  zrapiHndl& operator=(const zrapiHndl&) = delete;
  virtual ~zrapiHndl();

  // Connects to a tester. The virtual tester accepts "virtual" (or an empty
  // or null address). Returns 0 or a non-zero code with errorText.
  int ConInit(const char* address);
  int ConClose();
  bool IsConnected() const;
  // Selects the access mode of the API ("ZR6050", "SEQUENCE", ...).
  int SetApiMode(const char* accessString);

  // Validates and applies receiverSettings and generatorSettings. A refused
  // setting returns a non-zero code, explains it in errorText and leaves the
  // applied state as it was.
  int SetTxRx();
  // Runs currentAnalysis on the given capture (or on capturedData) and puts
  // its result in currentResult. Returns 0 or a non-zero code with errorText.
  int Analyze(zrapiCapture* capture);
  int Analyze();
  // Loads a signal file into capturedData.
  int LoadSignalFile(const char* fileName);

  // The virtual tester's state behind this handle.
  zrEmuInstrument* emu = nullptr;
};

// ---------------------------------------------------------------------------
// Library-wide functions.
ZRAPI_API int zrapiInit(bool initialize);

// Side-band centre frequencies of the two extra captures that, with the
// centre capture, cover a 40 MHz channel and its mask range. Hz. The
// virtual tester puts them 40 MHz below and above the centre: with the
// alias-free +-38 MHz of each capture the three cover -78 to +78 MHz.
ZRAPI_API int HT40GetSideBandFrequency(zrapiHndl* hndl, double centerFreqHz,
                                       double* sideBand1FreqHz, double* sideBand2FreqHz);
// Trigger level per packet for the side-band captures, measured on the
// centre capture of captureCount packets: dB relative to the reference level
// of the centre capture, less the handle's receiverSettings.vsa[0].rfAmplDb,
// which the caller adds back before handing the level to a sequence.
ZRAPI_API int HT40GetSideBandTriggerLevel(zrapiHndl* hndl, zrapiCapture* centerCapture,
                                          int captureCount, double* levels, int levelsSize);
// Joins three captures of captureCount packets each into the handle's
// capturedData (capture type 1). Each source capture holds captureCount
// packets of P = numSamples / captureCount - 2 samples back to back (the
// tester's 2 dropped samples per packet make a tail). The joined record holds,
// for packet i, the centre band's packet, then side band 1's, then side band
// 2's (3 x P samples), packets back to back, and numSamples =
// captureCount x (3 x P + 2), so that numSamples / captureCount - 2 = 3 x P
// cuts it on packet starts. Its three frequencies are side band 1, centre,
// side band 2. The FFT and HT40 analyses of such a capture return a
// zrapiResultHT40 with exactly one sub-result: the three bands stitched into
// one spectrum over the 40 MHz channel and its mask range (at least
// +-60 MHz), so that the per-packet spectra can be averaged and verified
// against a 40 MHz mask like a 20 MHz spectrum. A join takes the three
// captures' samples (which they must own) and leaves them empty, so that the
// bands and the joined record are not held twice; a refused join leaves
// them as they were.
ZRAPI_API int HT40ConcatenateData(zrapiHndl* hndl, zrapiCapture* sideBand1,
                                  zrapiCapture* center, zrapiCapture* sideBand2,
                                  int captureCount, double sideBand1FreqHz, double centerFreqHz,
                                  double sideBand2FreqHz);

#endif  // ZRAPI_H
