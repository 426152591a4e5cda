// 802.11a/g measurements end to end, as a test engineer's program makes
// them: the modelled DUT put on the air through the virtual tester's control
// header, then the extension library's exports only (capture, analysis,
// retrieval). Every figure is checked against what theory or IEEE 802.11
// says the DUT's settings must give.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "control/zremu_dut.h"
#include "ofdm/ofdm_test_signals.h"
#include "ofdm_e2e/pa_theory.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

constexpr int kRate54Index = 11;  // data-rate index of 54 Mbit/s (4..11: 6..54 Mbit/s)
constexpr double kFreqMHz = 5200.0;
constexpr double kLevelDbm = -10.0;
constexpr int kPort = 2;
constexpr double kTriggerDb = -25.0;
// Noise bandwidth of the 52 occupied subcarriers (52 x 312.5 kHz): AWGN at
// snrDb in this band has snrDb per subcarrier, the SNR the EVM theory takes.
constexpr double kSubcarrierBandHz = 52 * 312.5e3;
// The analyser's reference level is the rms level given plus the table's
// 10 dB peak-to-average ratio; asking for 3 dB more keeps the packets'
// peaks (OFDM is near Gaussian) below full scale, and the analyser's own
// noise floor 65 dB below the reference then lies 52 dB below the signal
// over 80 MHz: 52 + 10 log10(80 / 16.25) = 58.9 dB below it per subcarrier.
constexpr double kHeadroomDb = 3.0;
constexpr double kAnalyserSnrDb = 65.0 - 10.0 - kHeadroomDb + 6.92;

double Average(const char* name) {
  double average = 0, minimum = 0, maximum = 0;
  EXPECT_EQ(ZR6050EXT_GetDoubleMeasurements(name, &average, &minimum, &maximum), 0) << name << ": "
                                                                                     << ZR6050EXT_GetLastErr();
  return average;
}

int ResultSets(const char* name) {
  int sets = 0;
  ZR6050EXT_GetNumberOfResultSet(name, &sets);
  return sets;
}

double PowerSum(double aDb, double bDb) { return 10 * std::log10(std::pow(10, aDb / 10) + std::pow(10, bDb / 10)); }

class OfdmLibrary : public TesterFixture {
 protected:
  void SetUp() override {
    TesterFixture::SetUp();
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_OFDM_BURST;
    dut.ofdmRateMbps = 54;
    dut.psduLength = 100;
    dut.ofdmScramblerSeed = 0;
    dut.levelDbm = kLevelDbm;
    dut.carrierHz = kFreqMHz * 1e6;
    dut.port = kPort;
    dut.idleUs = 100.0;
  }

  void Transmit(unsigned seed) {
    dut.seed = seed;
    std::printf("DUT seed %u\n", seed);
    ASSERT_EQ(ZREMU_DutSetTransmitter(&dut), 0) << ZREMU_DutLastError();
  }

  void AddNoise(double snrDb) {
    dut.addNoise = 1;
    dut.snrDb = snrDb;
    dut.snrBandwidthHz = kSubcarrierBandHz;
  }

  // captureUs: the packet (16 us preamble and SIGNAL, 4 us per symbol) and
  // a few microseconds on each side.
  void Capture(int packets, int captureUs) {
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(kRate54Index, kFreqMHz, kLevelDbm + kHeadroomDb, captureUs, 0, packets,
                                             kPort, kTriggerDb),
              0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  }

  // Default modes of the instrument's OFDM analysis: phase tracking per
  // symbol, long-training channel estimate, symbol timing correction,
  // short + long training frequency sync, no amplitude tracking.
  int Analyze(int channelEstimate = 1) { return ZR6050EXT_Analyze80211ag(2, channelEstimate, 2, 2, 1); }

  int FlatnessPass() {
    int pass = -1;
    EXPECT_EQ(ZR6050EXT_GetIntMeasurement("SPECTRAL_FLATNESS_PASS", &pass, 0), 0) << LastErr();
    return pass;
  }

  ZREMU_DutTransmitter dut{};
};

// Twenty packets at 54 Mbit/s and 35 dB: EVM as the noise and the two-symbol
// channel estimate predict, the configured carrier offset, 54 Mbit/s in
// every result set, a flat transmitter.
TEST_F(OfdmLibrary, MultiPacketCaptureMeasuresWhatTheDutSends) {
  AddNoise(35.0);
  dut.cfoHz = 37e3;
  Transmit(1301);
  Capture(20, 45);
  ASSERT_EQ(Analyze(), 0) << LastErr();
  ASSERT_EQ(ResultSets("evmAll"), 20);
  // The DUT's noise and the analyser's floor add per subcarrier.
  const double snrDb = -PowerSum(-35.0, -kAnalyserSnrDb);
  const double theoryDb = ofdm_test::LtfEstimateEvmTheory(snrDb).all;
  const double evmDb = Average("evmAll");
  std::printf("evmAll %.2f dB over 20 packets, theory %.2f dB at %.2f dB per subcarrier\n", evmDb, theoryDb, snrDb);
  EXPECT_NEAR(evmDb, theoryDb, 0.7);
  double average = 0, minimum = 0, maximum = 0;
  ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements("freqErr", &average, &minimum, &maximum), 0);
  EXPECT_NEAR(minimum, 37e3, 1e3);
  EXPECT_NEAR(maximum, 37e3, 1e3);
  for (int i = 0; i < 20; ++i) {
    int rate = 0;
    ASSERT_EQ(ZR6050EXT_GetIntMeasurement("dataRate", &rate, i), 0) << LastErr();
    EXPECT_EQ(rate, 54) << "result set " << i;
  }
  EXPECT_EQ(FlatnessPass(), 1);
}

// A clean DUT reads the carrier it was given on every channel, and a
// configured offset reads back as itself. The fine estimate (the phase of the
// long training correlated with itself 64 samples later, N = 64 products)
// has a standard deviation per packet of
//   sigma_f = 20 MHz / (2 pi 64) / sqrt(N SNR_t),
// with SNR_t the per-sample SNR at 20 MS/s: the analyser's floor, kAnalyserSnrDb
// per subcarrier, over 64 bins against 52 subcarriers: 58.0 dB, so
// sigma_f = 7.9 Hz per packet and 2.5 Hz over the mean of 10. Four of those
// plus 10 Hz for the two band-limiting filters on the way (the DUT's
// 20 -> 80 MS/s interpolator and the analyser's decimator: their echoes,
// about -80 dB, turn a 64-sample correlation by up to 1e-4 rad, 5 Hz each)
// give 20 Hz. The trigger sits 20 dB below the reference level, as in the
// example program, where a fine-estimate window that ran to the last sample
// of the long training (into the SIGNAL symbol the filters smear over it)
// read a clean DUT 139 Hz low with 500-octet packets and 372 Hz high with
// these.
TEST_F(OfdmLibrary, CarrierReadsBackOnEveryChannel) {
  constexpr double kTriggerAsTheExampleDb = -20.0;
  constexpr int kPackets = 10;
  const double snrT = std::pow(10.0, kAnalyserSnrDb / 10.0) * 52.0 / 64.0;
  const double sigmaHz = 20e6 / (2.0 * std::numbers::pi * 64.0) / std::sqrt(64.0 * snrT);
  const double toleranceHz = 4.0 * sigmaHz / std::sqrt(kPackets) + 10.0;
  const struct {
    double freqMHz;
    double cfoHz;
  } cases[] = {{2412.0, 0.0}, {2484.0, 0.0}, {5180.0, 0.0}, {5825.0, 0.0}, {2437.0, 25e3}, {5745.0, -150e3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freqMHz << " MHz, offset " << c.cfoHz << " Hz");
    dut.carrierHz = c.freqMHz * 1e6;
    dut.cfoHz = c.cfoHz;
    Transmit(1310);
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(kRate54Index, c.freqMHz, kLevelDbm + kHeadroomDb, 45, 0, kPackets,
                                             kPort, kTriggerAsTheExampleDb),
              0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
    ASSERT_EQ(Analyze(), 0) << LastErr();
    ASSERT_EQ(ResultSets("freqErr"), kPackets);
    const double errorHz = Average("freqErr") - c.cfoHz;
    std::printf("%.0f MHz, offset %.0f Hz: freqErr off by %.2f Hz (tolerance %.1f Hz)\n", c.freqMHz, c.cfoHz,
                errorHz, toleranceHz);
    EXPECT_LT(std::abs(errorHz), toleranceHz);
  }
}

// The DUT's noise at an SNR has one density whatever the carrier offset:
// the analyser sees an offset transmitter shifted and band-limited, and the
// noise that comes with it stays white at the same level. Twenty 1500-octet
// packets (56 DATA symbols) at 25 dB with the refined channel estimate: the
// EVM of each is the mean of 2 912 squared errors (0.08 dB of spread), of
// the twenty 0.02 dB; with and without a 1 kHz offset they agree within
// 0.1 dB and with the noise theory. Scaling the noise by the analyser's pass
// band whenever an offset was set made 1 kHz read 0.22 dB better.
TEST_F(OfdmLibrary, CarrierOffsetLeavesTheSnrAsConfigured) {
  constexpr int kPackets = 20;
  AddNoise(25.0);
  dut.psduLength = 1500;
  const double snrDb = -PowerSum(-25.0, -kAnalyserSnrDb);
  const double theoryDb = ofdm_test::RefinedEstimateEvmTheory(snrDb, 56).all;
  double evmDb[2] = {};
  for (const int withOffset : {0, 1}) {
    dut.cfoHz = withOffset != 0 ? 1e3 : 0.0;
    Transmit(1306);
    Capture(kPackets, 250);
    ASSERT_EQ(Analyze(2), 0) << LastErr();
    ASSERT_EQ(ResultSets("evmAll"), kPackets);
    evmDb[withOffset] = Average("evmAll");
  }
  std::printf("evmAll without offset %.3f dB, with 1 kHz %.3f dB, theory %.2f dB\n", evmDb[0], evmDb[1], theoryDb);
  EXPECT_NEAR(evmDb[1], evmDb[0], 0.1);
  EXPECT_NEAR(evmDb[0], theoryDb, 0.5);
  EXPECT_NEAR(evmDb[1], theoryDb, 0.5);
}

// A linear-in-dB tilt of T dB per 20 MHz gives subcarrier k (312.5 kHz
// apart) the gain T k / 64 dB. Flatness measures each subcarrier against the
// mean power of subcarriers +-1..16; IEEE 802.11-2016 17.3.9.7 lets the outer
// ones (+-17..26) lie at most 4 dB above that mean, the 802.11a limits the
// verdict applies at most 2 dB. Subcarrier 26 of a 3 dB tilt lies 1.2 dB up
// (passes both); of +-14 dB, 5.2 dB up at the raised edge (fails both).
TEST_F(OfdmLibrary, SpectralTiltBeyondTheLimitFailsFlatness) {
  const struct {
    double tiltDb;
    int pass;
    const char* worstName;  // the outer section of the raised edge
  } cases[] = {{0.0, 1, "VALUE_DB_UP_B_VSA1"}, {3.0, 1, "VALUE_DB_UP_B_VSA1"},
               {14.0, 0, "VALUE_DB_UP_B_VSA1"}, {-14.0, 0, "VALUE_DB_LO_B_VSA1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "tilt " << c.tiltDb << " dB");
    dut.tiltDb = c.tiltDb;
    Transmit(1302);
    Capture(2, 45);
    ASSERT_EQ(Analyze(), 0) << LastErr();  // a failed verdict is a result, not an error
    EXPECT_EQ(FlatnessPass(), c.pass);
    // Deviation of the edge subcarrier from the inner mean (linear power mean).
    double inner = 0.0;
    for (int k = 1; k <= 16; ++k) inner += std::pow(10, c.tiltDb * k / 640) + std::pow(10, -c.tiltDb * k / 640);
    const double edgeDb = std::abs(c.tiltDb) * 26 / 64 - 10 * std::log10(inner / 32);
    double value = 0.0, unusedMin = 0.0, unusedMax = 0.0;
    ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements(c.worstName, &value, &unusedMin, &unusedMax), 0) << LastErr();
    std::printf("tilt %.0f dB: %s %.2f dB (theory %.2f dB)\n", c.tiltDb, c.worstName, value, edgeDb);
    if (c.tiltDb != 0.0) {
      EXPECT_NEAR(value, edgeDb, 0.3);
    }
  }
}

// Rapp compression at 6 dB back-off (p = 2). With a Gaussian input (OFDM of
// 52 subcarriers is near Gaussian) the output splits into a scaled input
// and distortion terms uncorrelated with it whose spectra are the 3-, 5-,
// ... fold convolutions of the signal's (pa_theory.h). The in-band share
// is the EVM, the rest spreads out to +-1.5 and more bandwidths and eats the
// mask margin. Channel estimate mode 2 takes the gain the data symbols see
// (the training symbols, of lower peak-to-average ratio, are compressed
// less); the four pilots' common phase then adds an eighth of the
// distortion's power.
TEST_F(OfdmLibrary, PaCompressionRaisesEvmAndLowersMaskMargin) {
  const pa_theory::RappDistortion theory = pa_theory::Analyse(6.0, 2.0);
  const double evmTheoryDb = 10 * std::log10(theory.inBand * 9.0 / 8.0);
  const double regrowthTheoryDb = 10 * std::log10(theory.RelativeDensity(15e6 / kSubcarrierBandHz));
  std::printf("theory: EVM %.2f dB, spectrum at 15 MHz %.2f dB below the in-band level\n", evmTheoryDb,
              -regrowthTheoryDb);

  struct Measured {
    double evmDb, marginDb, regrowthDb;
  };
  const auto measure = [&](bool compressed) {
    dut.addPaCompression = compressed ? 1 : 0;
    dut.paBackoffDb = 6.0;
    dut.paSmoothness = 2.0;
    dut.psduLength = 400;
    Transmit(1303);
    Capture(5, 90);
    Measured m{};
    EXPECT_EQ(Analyze(2), 0) << LastErr();
    m.evmDb = Average("evmAll");
    EXPECT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), 0) << LastErr();
    m.marginDb = std::max(Average("MARGIN_DB_UP_B_VSA1"), Average("MARGIN_DB_LO_B_VSA1"));
    // The averaged spectrum: 14 to 16 MHz from the carrier against the
    // middle of the channel (both sides, linear power means).
    std::vector<double> x(70000), y(70000);
    int n = 0, ny = 0;
    EXPECT_EQ(ZR6050EXT_GetVectorMeasurement("x", x.data(), static_cast<int>(x.size()), &n, 0), 0);
    EXPECT_EQ(ZR6050EXT_GetVectorMeasurement("y", y.data(), static_cast<int>(y.size()), &ny, 0), 0);
    double inBand = 0, outBand = 0;
    int inCount = 0, outCount = 0;
    for (int i = 0; i < std::min(n, ny); ++i) {
      const double f = std::abs(x[static_cast<std::size_t>(i)]);  // Hz from the carrier
      const double p = std::pow(10, y[static_cast<std::size_t>(i)] / 10);
      if (f > 1e6 && f < 6e6) {
        inBand += p;
        ++inCount;
      }
      if (f > 14e6 && f < 16e6) {
        outBand += p;
        ++outCount;
      }
    }
    m.regrowthDb = 10 * std::log10((outBand / outCount) / (inBand / inCount));
    return m;
  };
  const Measured clean = measure(false);
  const Measured pa = measure(true);
  std::printf("clean: EVM %.2f dB, margin %.2f dB, 15 MHz %.2f dB; PA: EVM %.2f dB, margin %.2f dB, 15 MHz %.2f dB\n",
              clean.evmDb, clean.marginDb, clean.regrowthDb, pa.evmDb, pa.marginDb, pa.regrowthDb);
  EXPECT_LT(clean.evmDb, evmTheoryDb - 15.0);
  EXPECT_NEAR(pa.evmDb, evmTheoryDb, 1.0);
  EXPECT_LT(clean.regrowthDb, regrowthTheoryDb - 10.0);
  EXPECT_NEAR(pa.regrowthDb, regrowthTheoryDb, 2.0);
  // The mask at 11 to 20 MHz lies 20 to 28 dB below the peak; the margin
  // (spectrum minus mask, positive beyond it) comes up by about as much as
  // the spectrum there did: the headroom to the mask shrinks.
  EXPECT_GT(pa.marginDb, clean.marginDb + 5.0);
}

// An analyser driven above its reference level clips the packet's peaks:
// the analysis still measures and decodes it, and its result says why the
// figures are off, as a real analyser's overload indicator does.
TEST_F(OfdmLibrary, ClippedCaptureStillMeasuresAndSaysOverrange) {
  const struct {
    double headroomDb;  // reference level above the peak-to-average table's
    bool clipped;
  } cases[] = {{kHeadroomDb, false}, {-6.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "headroom " << c.headroomDb << " dB");
    Transmit(1305);
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(kRate54Index, kFreqMHz, kLevelDbm + c.headroomDb, 45, 0, 2, kPort,
                                             kTriggerDb),
              0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
    ASSERT_EQ(Analyze(), 0) << LastErr();
    EXPECT_EQ(ResultSets("evmAll"), 2);
    // Through the retrieval calls: one caution per packet, "No Error" for a
    // packet that did not clip (as the 802.11n result's errTxt).
    ASSERT_EQ(ResultSets("errTxt"), 2);
    for (int set = 0; set < 2; ++set) {
      char text[256] = {};
      ASSERT_EQ(ZR6050EXT_GetStringMeasurement("errTxt", text, sizeof text, set), 0) << LastErr();
      if (c.clipped) {
        EXPECT_EQ(std::string(text).rfind("Overrange: ", 0), 0u) << text;
      } else {
        EXPECT_STREQ(text, "No Error");
      }
    }

    // The same packet through the instrument API, as the library hands it over.
    zrapiCapture packet;
    ZR6050EXT_FLAG isHt40 = 0;
    ASSERT_EQ(ZR6050EXT_GetSpecificCapture(1, &packet, &isHt40), 0) << LastErr();
    zrapiAnalysisOFDM analysis;
    hndl->currentAnalysis = &analysis;
    ASSERT_EQ(hndl->Analyze(&packet), 0) << hndl->errorText;
    hndl->currentAnalysis = nullptr;
    packet.realSamples = nullptr;  // borrowed from the record
    packet.imagSamples = nullptr;
    const auto* result = dynamic_cast<const zrapiResultOFDM*>(hndl->currentResult);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->psduCrcFail, 0);
    ASSERT_EQ(result->evmAll.length, 1);
    std::printf("headroom %.0f dB: evmAll %.2f dB\n", c.headroomDb, result->evmAll.real[0]);
    // I and Q clip at 2.2 sigma 6 dB below the table's level: a distortion
    // about 23 dB below the signal (Bussgang), against the -50 dB of a clean
    // capture.
    EXPECT_EQ(result->evmAll.real[0] > -40.0, c.clipped);
    if (c.clipped) {
      ASSERT_NE(result->errTxt, nullptr);
      EXPECT_EQ(std::string(result->errTxt).rfind("Overrange: ", 0), 0u) << result->errTxt;
    } else {
      EXPECT_EQ(result->errTxt, nullptr) << result->errTxt;
    }
  }
}

// One multi-analysis capture with EVM, mask and power entries: each analysis
// takes its entry's packets and files its results beside the others'; the
// power on the long training symbols is the DUT's level (the long training
// has the mean power of the packet: 52 unit subcarriers, as every symbol).
TEST_F(OfdmLibrary, MultiAnalysisTableRunsAndFilesEveryEntry) {
  AddNoise(40.0);
  Transmit(1304);
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(kRate54Index, kFreqMHz, kLevelDbm + kHeadroomDb, 0, kPort, kTriggerDb),
            0)
      << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 45, 3), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(MASK_20M, 45, 2), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER, 45, 4), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << LastErr();

  ASSERT_EQ(Analyze(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();

  EXPECT_EQ(ResultSets("evmAll"), 3);
  EXPECT_NEAR(Average("evmAll"), ofdm_test::LtfEstimateEvmTheory(40.0).all, 1.0);
  EXPECT_EQ(ResultSets("y"), 1);  // the averaged spectrum
  EXPECT_EQ(ResultSets("MASK_PASS"), 1);
  int maskPass = -1;
  EXPECT_EQ(ZR6050EXT_GetIntMeasurement("MASK_PASS", &maskPass, 0), 0) << LastErr();
  EXPECT_EQ(maskPass, 1);
  EXPECT_EQ(ResultSets("P_av_no_gap_all_dBm"), 4);
  EXPECT_NEAR(Average("P_av_no_gap_all_dBm"), kLevelDbm, 0.5);
  ASSERT_EQ(ResultSets("POWER_LTS_RMS_DBM"), 4);
  EXPECT_NEAR(Average("POWER_LTS_RMS_DBM"), kLevelDbm, 0.5);
}

}  // namespace
