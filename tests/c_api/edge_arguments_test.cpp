// Edge arguments, export family by export family: frequencies, levels and
// times that are not finite numbers, counts and times whose product would
// not fit an int, indexes beyond every array and negative sizes. Each is
// refused with the code the header gives for a bad argument and a message,
// and nothing is armed, filed or read on the way. Several of these inputs
// were found by the fuzz targets (fuzz/), where they reached undefined
// behaviour (an infinite frequency converted to int, a code overflowing
// when its offset was added).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "control/zremu_control.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct EdgeCase {
  const char* what;
  std::function<int()> call;
  int code;
};

class EdgeArgumentsTest : public CaptureFixture {
 protected:
  void SetUp() override {
    CaptureFixture::SetUp();
    Transmit();
  }

  // Each call returns its code, and the last error says why.
  template <std::size_t N>
  void Expect(const EdgeCase (&cases)[N]) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(c.call(), c.code) << LastErr();
      EXPECT_NE(LastErr(), "") << "a refusal says why";
    }
  }

  static int Initiate(int rate, double freqMHz, double level, int timeUs, int count, double trigger) {
    return ZR6050EXT_InitiateMultiCapture(rate, freqMHz, level, timeUs, 0, count, 2, trigger);
  }
  // A plain capture of three 100 µs packets with their power analysed.
  static void CaptureAndAnalyse() {
    ASSERT_EQ(Initiate(4, 2412, 0, 100, 3, -25), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();
  }
};

TEST_F(EdgeArgumentsTest, MultiPacketCapture) {
  const EdgeCase cases[] = {
      {"frequency NaN", [] { return Initiate(4, kNan, 0, 100, 3, -25); }, 12},
      {"frequency +inf", [] { return Initiate(4, kInf, 0, 100, 3, -25); }, 12},
      {"frequency -inf", [] { return Initiate(4, -kInf, 0, 100, 3, -25); }, 12},
      {"frequency beyond an int of MHz", [] { return Initiate(4, 3e9, 0, 100, 3, -25); }, 12},
      {"level NaN", [] { return Initiate(4, 2412, kNan, 100, 3, -25); }, 12},
      {"level -inf", [] { return Initiate(4, 2412, -kInf, 100, 3, -25); }, 12},
      {"trigger NaN", [] { return Initiate(4, 2412, 0, 100, 3, kNan); }, 12},
      {"trigger +inf", [] { return Initiate(4, 2412, 0, 100, 3, kInf); }, 12},
      {"capture time INT_MAX", [] { return Initiate(4, 2412, 0, INT_MAX, 3, -25); }, 12},
      {"capture time INT_MIN", [] { return Initiate(4, 2412, 0, INT_MIN, 3, -25); }, 12},
      {"count INT_MAX", [] { return Initiate(4, 2412, 0, 100, INT_MAX, -25); }, 12},
      {"longest time x most packets", [] { return Initiate(4, 2412, 0, 1020, 255, -25); }, 20},
      {"skip INT_MIN", [] { return ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, INT_MIN, 3, 2, -25); }, 12},
  };
  Expect(cases);
  EXPECT_NE(ZR6050EXT_FinishMultiCapture(), 0) << "nothing was armed";
  EXPECT_EQ(g_captureCnt, 0);
}

TEST_F(EdgeArgumentsTest, MultiAnalysisTable) {
  const auto newTable = [](double freqMHz, double level, double trigger, int skip = 0) {
    return ZR6050EXT_NewMultiAnalysisCapture(4, freqMHz, level, skip, 2, trigger);
  };
  const EdgeCase tables[] = {
      {"skip 256", [&] { return newTable(2412, 0, -25, 256); }, 12},
      {"skip -1", [&] { return newTable(2412, 0, -25, -1); }, 12},
      {"skip INT_MIN", [&] { return newTable(2412, 0, -25, INT_MIN); }, 12},
      {"frequency NaN", [&] { return newTable(kNan, 0, -25); }, 12},
      {"frequency +inf", [&] { return newTable(kInf, 0, -25); }, 12},
      {"frequency beyond an int of MHz", [&] { return newTable(-3e9, 0, -25); }, 12},
      {"level +inf", [&] { return newTable(2412, kInf, -25); }, 12},
      {"trigger NaN", [&] { return newTable(2412, 0, kNan); }, 12},
  };
  for (const auto& c : tables) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(newTable(2412, 0, -25), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER, 100, 2), 0) << LastErr();
    EXPECT_EQ(c.call(), c.code) << LastErr();
    EXPECT_NE(LastErr(), "");
    EXPECT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 12) << "the refused table is empty: " << LastErr();
  }
  ASSERT_EQ(newTable(2412, 0, -25, 255), 0) << "the most a step can skip: " << LastErr();
  ASSERT_EQ(newTable(2412, 0, -25), 0) << LastErr();
  const EdgeCase entries[] = {
      {"capture time INT_MAX", [] { return ZR6050EXT_AddMultiAnalysisCapture(POWER, INT_MAX, 2); }, 12},
      {"capture time 0", [] { return ZR6050EXT_AddMultiAnalysisCapture(POWER, 0, 2); }, 12},
      {"count INT_MAX", [] { return ZR6050EXT_AddMultiAnalysisCapture(POWER, 100, INT_MAX); }, 12},
      {"count INT_MIN", [] { return ZR6050EXT_AddMultiAnalysisCapture(POWER, 100, INT_MIN); }, 12},
      {"longest time x most packets", [] { return ZR6050EXT_AddMultiAnalysisCapture(POWER, 1020, 255); }, 20},
  };
  Expect(entries);
}

TEST_F(EdgeArgumentsTest, CaptureAccessAndTimeOut) {
  CaptureAndAnalyse();
  zrapiCapture packet;
  ZR6050EXT_FLAG allocated = 0;
  const EdgeCase cases[] = {
      {"packet INT_MAX", [&] { return ZR6050EXT_GetSpecificCapture(INT_MAX, &packet, &allocated); }, 12},
      {"packet 3 of 3", [&] { return ZR6050EXT_GetSpecificCapture(3, &packet, &allocated); }, 12},
      {"packet -1", [&] { return ZR6050EXT_GetSpecificCapture(-1, &packet, &allocated); }, 12},
      {"packet INT_MIN", [&] { return ZR6050EXT_GetSpecificCapture(INT_MIN, &packet, &allocated); }, 12},
      {"save packet INT_MAX", [] { return ZR6050EXT_SaveCapture("edge.sig", INT_MAX); }, 9},
      // The time-out goes to the instrument, whose settings check refuses
      // it (code 3, passed on without an offset).
      {"time-out NaN", [] { return ZR6050EXT_SetCaptureTimeOut(kNan); }, 3},
      {"time-out +inf", [] { return ZR6050EXT_SetCaptureTimeOut(kInf); }, 3},
      {"time-out negative", [] { return ZR6050EXT_SetCaptureTimeOut(-1.0); }, 3},
  };
  Expect(cases);
  EXPECT_EQ(packet.realSamples, nullptr) << "nothing was handed out";
}

TEST_F(EdgeArgumentsTest, PerSweepAndPlayback) {
  const auto per = [](double freqMHz, double start, double stop, double step, double vsaLevel) {
    return ZR6050EXT_RxPer(0, freqMHz, start, stop, step, 100, 3, vsaLevel, 0);
  };
  const EdgeCase cases[] = {
      {"PER frequency NaN", [&] { return per(kNan, -80, -70, 1, 0); }, 12},
      {"PER start NaN", [&] { return per(2412, kNan, -70, 1, 0); }, 12},
      {"PER stop -inf", [&] { return per(2412, -80, -kInf, 1, 0); }, 12},
      {"PER step NaN", [&] { return per(2412, -80, -70, kNan, 0); }, 12},
      {"PER step too fine for an int of levels", [&] { return per(2412, -80, -70, 1e-300, 0); }, 12},
      {"PER analyser level +inf", [&] { return per(2412, -80, -70, 1, kInf); }, 12},
      {"play frequency +inf", [] { return ZR6050EXT_VsgSingleSegmentPlay(0, 1, kInf, -10, 3); }, 12},
      {"play level NaN", [] { return ZR6050EXT_VsgSingleSegmentPlay(0, 1, 2412, kNan, 3); }, 12},
      {"dirty packet frequency NaN", [] { return ZR6050EXT_VsgPlayBluetoothDirtyPacket(kNan, -10, 3, nullptr); }, 12},
      {"dirty packet level -inf", [] { return ZR6050EXT_VsgPlayBluetoothDirtyPacket(2402, -kInf, 3, nullptr); }, 12},
  };
  Expect(cases);
}

TEST_F(EdgeArgumentsTest, AnalysesAndRetrieval) {
  CaptureAndAnalyse();
  double values[4] = {};
  double imag[4] = {};
  char text[8] = {};
  int size = -7;
  int number = -7;
  const char* vector = "P_av_all_dBm";
  const EdgeCase cases[] = {
      {"mask type 99", [] { return ZR6050EXT_AnalyzeMaskMeasurement(99, 0.99); }, 1},
      {"mask type INT_MIN", [] { return ZR6050EXT_AnalyzeMaskMeasurement(INT_MIN, 0.99); }, 1},
      {"occupied share NaN", [] { return ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, kNan); }, 12},
      {"occupied share 2", [] { return ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 2.0); }, 12},
      {"vector set INT_MAX", [&] { return ZR6050EXT_GetVectorMeasurement(vector, values, 4, &size, INT_MAX); }, 11},
      {"vector set 3 of 3", [&] { return ZR6050EXT_GetVectorMeasurement(vector, values, 4, &size, 3); }, 11},
      {"vector buffer 0", [&] { return ZR6050EXT_GetVectorMeasurement(vector, values, 0, &size, 0); }, 12},
      {"vector buffer INT_MIN", [&] { return ZR6050EXT_GetVectorMeasurement(vector, values, INT_MIN, &size, 0); }, 12},
      {"complex buffer -1",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement(vector, values, imag, -1, &size, 0); }, 12},
      {"complex set INT_MAX",
       [&] { return ZR6050EXT_GetComplexVectorMeasurement(vector, values, imag, 4, &size, INT_MAX); }, 11},
      {"text buffer 0", [&] { return ZR6050EXT_GetStringMeasurement("msg", text, 0, 0); }, 12},
      {"text buffer INT_MIN", [&] { return ZR6050EXT_GetStringMeasurement("msg", text, INT_MIN, 0); }, 12},
      {"int set INT_MAX", [&] { return ZR6050EXT_GetIntMeasurement("valid", &number, INT_MAX); }, 11},
      {"elements of set INT_MAX",
       [&] { return ZR6050EXT_GetNumberOfMeasurementElements(vector, INT_MAX, &number); }, 11},
      {"elements of set INT_MIN",
       [&] { return ZR6050EXT_GetNumberOfMeasurementElements(vector, INT_MIN, &number); }, 11},
  };
  Expect(cases);
  for (double v : values) EXPECT_EQ(v, 0.0) << "no refused call wrote a value";
}

// The flatness routines' output arrays must hold the four sections; a size
// below that, or a mode or stream that does not exist, is refused before
// any output is written.
TEST_F(EdgeArgumentsTest, FlatnessRoutines) {
  dut.waveform = ZREMU_DUT_OFDM_BURST;  // channel estimates to judge
  Transmit();
  ASSERT_EQ(Initiate(4, 2412, 0, 100, 3, -25), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1), 0) << LastErr();
  int carrierNo[4] = {7, 7, 7, 7};
  double margin[4] = {7, 7, 7, 7};
  double value[4] = {7, 7, 7, 7};
  double centre = 7, average = 7, leakage = 7;
  ZR6050EXT_FLAG pass = 7;
  const auto ag = [&](int carrierSize, int marginSize, int valueSize, int index) {
    return LoResultSpectralFlatness11AG(carrierNo, carrierSize, margin, marginSize, value, valueSize, &centre,
                                        &average, &leakage, &pass, index);
  };
  const auto n = [&](int wifiMode, int carrierSize, int marginSize, int valueSize, int stream) {
    return LoResultSpectralFlatness11N(wifiMode, carrierNo, carrierSize, margin, marginSize, value, valueSize,
                                       &centre, &average, &leakage, &pass, stream, -1);
  };
  const EdgeCase sizes[] = {
      {"11ag carrierNoSize 3", [&] { return ag(3, 4, 4, -1); }, 99},
      {"11ag marginSize 0", [&] { return ag(4, 0, 4, -1); }, 99},
      {"11ag valueSize -1", [&] { return ag(4, 4, -1, -1); }, 99},
      {"11ag carrierNoSize INT_MIN", [&] { return ag(INT_MIN, 4, 4, -1); }, 99},
      {"11n carrierNoSize 0", [&] { return n(0, 0, 4, 4, 0); }, 99},
      {"11n marginSize INT_MIN", [&] { return n(0, 4, INT_MIN, 4, 0); }, 99},
      {"11n valueSize 3", [&] { return n(0, 4, 4, 3, 0); }, 99},
  };
  Expect(sizes);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(carrierNo[i], 7) << "a size refusal writes no section";
    EXPECT_EQ(margin[i], 7.0);
  }
  EXPECT_EQ(average, 7.0);
  EXPECT_EQ(pass, 0) << "the verdict flag alone reads fail";
  // Beyond the sizes: a result set, a mode or a stream that does not exist.
  const EdgeCase choices[] = {
      {"11ag result set INT_MAX", [&] { return ag(4, 4, 4, INT_MAX); }, 12},
      {"11n wifiMode 3", [&] { return n(3, 4, 4, 4, 0); }, 12},
      {"11n wifiMode INT_MIN", [&] { return n(INT_MIN, 4, 4, 4, 0); }, 12},
      {"11n stream -1", [&] { return n(0, 4, 4, 4, -1); }, 12},
  };
  Expect(choices);
  EXPECT_EQ(average, 7.0) << "no refusal wrote a power";
}

TEST_F(EdgeArgumentsTest, MasksAndWaveforms) {
  const double freq[3] = {-1e6, 0.0, 1e6};
  const double power[3] = {-40.0, 0.0, -40.0};
  const double freqNan[3] = {-1e6, kNan, 1e6};
  const double powerInf[3] = {-40.0, kInf, -40.0};
  double violation = 0, obw = 0, start = 0, stop = 0;
  ZR6050EXT_FLAG pass = 0;
  const auto verify = [&](const double* f, const double* p, int count, double centre, double share) {
    return ZR6050EXT_VerifyPowerMaskByData(f, p, count, MASK_11AG, centre, share, &violation, &obw, &pass,
                                           &start, &stop);
  };
  const char* names[1] = {"none.mod"};
  const double adjustNan[1] = {kNan};
  const int overlap[1] = {0};
  int total = 0, remaining = 0;
  const EdgeCase cases[] = {
      {"mask point frequency NaN",
       [] { return ZR6050EXT_AddUserDefinedUpperSegmentsMask(0, kNan, -20, 11, -28, 20, -40, 30, -50); }, 12},
      {"mask point level -inf",
       [] { return ZR6050EXT_AddUserDefinedLowerSegmentsMask(1, -9, -20, -11, -kInf, -20, -40, -30, -50); }, 12},
      {"spectrum frequency NaN", [&] { return verify(freqNan, power, 3, 2412e6, 0.99); }, 12},
      {"spectrum level +inf", [&] { return verify(freq, powerInf, 3, 2412e6, 0.99); }, 12},
      {"spectrum count -1", [&] { return verify(freq, power, -1, 2412e6, 0.99); }, 12},
      {"spectrum count INT_MIN", [&] { return verify(freq, power, INT_MIN, 2412e6, 0.99); }, 12},
      {"centre NaN", [&] { return verify(freq, power, 3, kNan, 0.99); }, 12},
      {"occupied share NaN", [&] { return verify(freq, power, 3, 2412e6, kNan); }, 12},
      {"stored spectrum, centre +inf",
       [&] {
         return ZR6050EXT_VerifyPowerMask("a", "b", MASK_11AG, kInf, 0.99, 0, &violation, &obw, &pass, &start, &stop);
       },
       12},
  };
  Expect(cases);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform("edge.mod", -1, names, adjustNan, overlap, &total, &remaining, 0),
            MSWF_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform("edge.mod", INT_MIN, names, adjustNan, overlap, &total, &remaining, 0),
            MSWF_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(MSWF_GenerateMultiSegmentWaveform("edge.mod", 1, names, adjustNan, overlap, &total, &remaining, 0),
            MSWF_ERR_INVALID_ARGUMENT)
      << "a power adjustment that is not a number";
}

}  // namespace
