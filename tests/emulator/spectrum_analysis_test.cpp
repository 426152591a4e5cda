// Spectrum (FFT) and HT40 analyses of the virtual tester.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "analysis_bench.h"
#include "dsp/ht40_stitch.h"
#include "dsp/spectrum_analysis.h"
#include "dsp/window.h"

namespace {

using namespace analysis_bench;

// Largest value of the trace within +-halfWidthHz of freqHz.
double PeakNear(const zrapiResultFFT& r, double freqHz, double halfWidthHz) {
  double best = -1e9;
  for (int i = 0; i < r.x.length; ++i) {
    if (std::fabs(r.x.real[i] - freqHz) <= halfWidthHz) best = std::max(best, r.y.real[i]);
  }
  return best;
}

double MeanLinearDbm(const zrapiResultFFT& r, double fromHz, double toHz) {
  double sum = 0.0;
  int n = 0;
  for (int i = 0; i < r.x.length; ++i) {
    if (r.x.real[i] >= fromHz && r.x.real[i] <= toHz) {
      sum += DbmToMw(r.y.real[i]);
      ++n;
    }
  }
  return 10.0 * std::log10(sum / n);
}

double StdDevDb(const zrapiResultFFT& r, double fromHz, double toHz) {
  std::vector<double> v;
  for (int i = 0; i < r.x.length; ++i) {
    if (r.x.real[i] >= fromHz && r.x.real[i] <= toHz) v.push_back(r.y.real[i]);
  }
  const double mean = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
  double sq = 0.0;
  for (double y : v) sq += (y - mean) * (y - mean);
  return std::sqrt(sq / v.size());
}

// Textbook figures of the windows (equivalent noise bandwidth and 3 dB
// bandwidth in bins): they fix the coefficients and the analyser's
// bandwidth reports.
struct WindowCase {
  emu::dsp::WindowType type;
  double noiseBins;
  double halfPowerBins;
};

TEST(Windows, BandwidthsMatchTheirTextbookValues) {
  const WindowCase cases[] = {{emu::dsp::WindowType::Rectangular, 1.00, 0.886},
                              {emu::dsp::WindowType::Hann, 1.50, 1.44},
                              {emu::dsp::WindowType::BlackmanHarris, 2.00, 1.90},
                              {emu::dsp::WindowType::FlatTop, 3.77, 3.72}};
  for (const WindowCase& c : cases) {
    const emu::dsp::Window w = emu::dsp::MakeWindow(c.type, 2048);
    EXPECT_NEAR(w.noiseBandwidthBins, c.noiseBins, 0.01 * c.noiseBins) << static_cast<int>(c.type);
    EXPECT_NEAR(w.halfPowerBandwidthBins, c.halfPowerBins, 0.01 * c.halfPowerBins)
        << static_cast<int>(c.type);
  }
}

struct ToneCase {
  int window;
  double freqHz;
  double dbm;
};
void PrintTo(const ToneCase& c, std::ostream* os) {
  *os << "window " << c.window << ", " << c.freqHz / 1e6 << " MHz, " << c.dbm << " dBm";
}

class ToneReading : public AnalysisBench, public ::testing::WithParamInterface<ToneCase> {};

// Whatever the window and wherever the tone falls between bins, its peak in
// the spectrum is its power, and agrees with the power analysis.
TEST_P(ToneReading, PeakEqualsTonePowerAndPowerAnalysis) {
  const ToneCase c = GetParam();
  Samples s(16000);
  AddTone(s, c.freqHz, c.dbm);
  AddNoise(s, c.dbm - 70.0, 3u);
  zrapiCapture capture;
  Fill(capture, s);

  zrapiAnalysisFFT fft;
  fft.windowType = c.window;
  auto* r = Run<zrapiResultFFT>(fft, capture);
  ASSERT_NE(r, nullptr);
  ASSERT_GT(r->y.length, 0);
  const int peak = static_cast<int>(std::max_element(r->y.real, r->y.real + r->y.length) - r->y.real);
  EXPECT_NEAR(r->y.real[peak], c.dbm, 0.2);
  EXPECT_NEAR(r->x.real[peak], c.freqHz, r->res_bw.real[0] / 2);
  const double spectrumPeak = r->y.real[peak];

  zrapiAnalysisPower power;
  auto* p = Run<zrapiResultPower>(power, capture);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(spectrumPeak, p->P_av_all_dBm.real[0], 0.2);
}

// Frequencies on a bin, half-way between bins and anywhere.
INSTANTIATE_TEST_SUITE_P(WindowsAndOffsets, ToneReading,
                         ::testing::Values(ToneCase{0, 0.0, 0.0}, ToneCase{0, 1.0e6 + 4882.8125, -20.0},
                                           ToneCase{0, -13.3377e6, 5.0}, ToneCase{1, 2.0e6, 0.0},
                                           ToneCase{1, 2.0e6 + 4882.8125, -30.0},
                                           ToneCase{1, -7.777e6, 0.0}, ToneCase{2, 3.21e6, -10.0},
                                           ToneCase{3, -25.4321e6, 0.0}, ToneCase{3, 9.9e6, -45.0}));

struct NoiseCase {
  int window;
  double resBwHz;
};
void PrintTo(const NoiseCase& c, std::ostream* os) { *os << "window " << c.window << ", RBW " << c.resBwHz / 1e3 << " kHz"; }

class NoiseReading : public AnalysisBench, public ::testing::WithParamInterface<NoiseCase> {};

// White noise reads its density times the noise bandwidth; the reported
// bandwidths follow the window and the resolution bandwidth asked for.
TEST_P(NoiseReading, NoiseReadsDensityTimesNoiseBandwidth) {
  const NoiseCase c = GetParam();
  const double totalDbm = -30.0;
  Samples s(160000);
  AddNoise(s, totalDbm, 42u);
  zrapiCapture capture;
  Fill(capture, s);
  zrapiAnalysisFFT fft;
  fft.windowType = c.window;
  fft.resBwHz = c.resBwHz;
  auto* r = Run<zrapiResultFFT>(fft, capture);
  ASSERT_NE(r, nullptr);

  const double resBw = r->res_bw.real[0];
  const double noiseBw = r->noise_bw.real[0];
  EXPECT_NEAR(resBw, c.resBwHz, 0.03 * c.resBwHz);
  const auto type = static_cast<emu::dsp::WindowType>(c.window);
  const emu::dsp::Window w = emu::dsp::MakeWindow(type, 4096);
  EXPECT_NEAR(noiseBw / resBw, w.noiseBandwidthBins / w.halfPowerBandwidthBins, 0.01);
  const double densityDbmPerHz = totalDbm - 10.0 * std::log10(kSampleRate);
  EXPECT_NEAR(MeanLinearDbm(*r, -30e6, 30e6), densityDbmPerHz + 10.0 * std::log10(noiseBw), 0.3);
  EXPECT_EQ(r->warning, 0);
}

INSTANTIATE_TEST_SUITE_P(WindowsAndBandwidths, NoiseReading,
                         ::testing::Values(NoiseCase{0, 100e3}, NoiseCase{1, 100e3}, NoiseCase{2, 300e3},
                                           NoiseCase{3, 100e3}, NoiseCase{0, 1e6}, NoiseCase{0, 30e3}));

TEST_F(AnalysisBench, FrequencyAxisCoversCapturedBandwidth) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 8000, 1e6, 0.0);
  zrapiAnalysisFFT fft;
  auto* r = Run<zrapiResultFFT>(fft, capture);
  ASSERT_NE(r, nullptr);
  const int n = r->x.length;
  ASSERT_EQ(r->y.length, n);
  EXPECT_EQ(r->length.real[0], n);
  EXPECT_EQ(r->valid, 1);
  EXPECT_DOUBLE_EQ(r->x.real[0], -kSampleRate / 2);
  EXPECT_DOUBLE_EQ(r->Freq_start.real[0], r->x.real[0]);
  EXPECT_DOUBLE_EQ(r->Freq_stop.real[0], r->x.real[n - 1]);
  EXPECT_DOUBLE_EQ(r->Delta_freq.real[0], kSampleRate / n);
  for (int i = 1; i < n; ++i) ASSERT_NEAR(r->x.real[i] - r->x.real[i - 1], r->Delta_freq.real[0], 1e-6);
  // The bins must be fine enough to resolve the resolution bandwidth.
  EXPECT_LT(r->Delta_freq.real[0], r->res_bw.real[0] / 2);
  EXPECT_STREQ(r->x_string, "Frequency (Hz)");
  EXPECT_EQ(r->error, nullptr);
}

// A tone half-way between bins leaks far into the spectrum through a
// rectangular window, much less through the tapered ones.
TEST_F(AnalysisBench, WindowSettingShapesLeakage) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 16000, 2.0e6 + 56e3, 0.0);
  const std::pair<int, double> limits[] = {{1, -70.0}, {0, -100.0}, {3, -90.0}};
  double leakage[4] = {};
  for (const auto& [window, limit] : limits) {
    zrapiAnalysisFFT fft;
    fft.windowType = window;
    auto* r = Run<zrapiResultFFT>(fft, capture);
    ASSERT_NE(r, nullptr);
    leakage[window] = PeakNear(*r, 7.0e6, 0.5e6);
  }
  EXPECT_GT(leakage[1], -70.0);
  EXPECT_LT(leakage[0], -100.0);
  EXPECT_LT(leakage[3], -90.0);
}

// One periodogram of noise scatters by about 5.6 dB; averaging brings the
// trace together. A video bandwidth sets the averaging time 1 / (2 VBW)
// (here 100 us, about 13 segments) and reads back as the bandwidth in force.
TEST_F(AnalysisBench, AveragesAndVideoBandwidthSteadyTheTrace) {
  Samples s(160000);
  AddNoise(s, -20.0, 99u);
  AddTone(s, 12.5e6, -10.0);
  zrapiCapture capture;
  analysis_bench::Fill(capture, s);
  struct Setting {
    int averages;
    double videoBwHz;
  };
  const Setting settings[] = {{1, 0.0}, {0, 5e3}, {0, 0.0}};
  double spread[3] = {};
  double videoBw[3] = {};
  for (int i = 0; i < 3; ++i) {
    zrapiAnalysisFFT fft;
    fft.averages = settings[i].averages;
    fft.videoBwHz = settings[i].videoBwHz;
    auto* r = Run<zrapiResultFFT>(fft, capture);
    ASSERT_NE(r, nullptr);
    spread[i] = StdDevDb(*r, -10e6, 10e6);
    videoBw[i] = r->video_bw.real[0];
    EXPECT_NEAR(PeakNear(*r, 12.5e6, 200e3), -10.0, 0.2) << i;
    EXPECT_EQ(r->warning, 0);
  }
  EXPECT_NEAR(spread[0], 5.6, 0.8);
  EXPECT_LT(spread[1], spread[0] / 2);
  EXPECT_GT(spread[1], spread[2] * 2);
  EXPECT_LT(spread[2], 1.0);
  EXPECT_NEAR(videoBw[0], 80e6 / (2 * 1152), 0.01 * 34722);  // one Hann window for 100 kHz
  EXPECT_NEAR(videoBw[1], 5e3, 0.05 * 5e3);
  EXPECT_NEAR(videoBw[2], 80e6 / (2 * 160000.0), 0.02 * 250.0);
}

TEST_F(AnalysisBench, ShortCaptureWidensResolutionWithWarning) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 400, 5e6, 0.0);
  zrapiAnalysisFFT fft;
  fft.averages = 4;
  auto* r = Run<zrapiResultFFT>(fft, capture);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->warning, 1);
  ASSERT_NE(r->error, nullptr);
  EXPECT_GT(std::string(r->error).size(), 0u);
  EXPECT_GT(r->res_bw.real[0], 2 * 100e3);
  EXPECT_NEAR(PeakNear(*r, 5e6, 1e6), 0.0, 0.2);
}

// A resolution bandwidth far finer than the capture allows (a window of
// more samples than an int holds) is analysed over the whole capture, with a
// warning, not with some other window length.
TEST_F(AnalysisBench, FinerResolutionThanCaptureUsesWholeCaptureWithWarning) {
  constexpr int kSamples = 8000;
  zrapiCapture capture;
  analysis_bench::FillTone(capture, kSamples, 5e6, -3.0);
  for (const double resBwHz : {1e-3, 1e3}) {
    zrapiAnalysisFFT fft;
    fft.resBwHz = resBwHz;
    auto* r = Run<zrapiResultFFT>(fft, capture);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->warning, 1) << resBwHz;
    ASSERT_NE(r->error, nullptr) << resBwHz;
    const double hannBins = emu::dsp::MakeWindow(emu::dsp::WindowType::Hann, kSamples).halfPowerBandwidthBins;
    EXPECT_NEAR(r->res_bw.real[0], hannBins * kSampleRate / kSamples, 1.0) << resBwHz;
    EXPECT_NEAR(PeakNear(*r, 5e6, 50e3), -3.0, 0.1) << resBwHz;
  }
}

// Past the analyser's longest window (2^20 samples) the capture is long
// enough, but the analyser is not: it analyses at its finest bandwidth and
// says so.
TEST(SpectrumEstimate, ResolutionFinerThanTheAnalyserIsClampedWithWarning) {
  constexpr int kSamples = (1 << 20) + 4096;
  std::vector<double> re(kSamples), im(kSamples);
  for (int n = 0; n < kSamples; ++n) {
    const double angle = 2.0 * std::numbers::pi * 1e6 * n / kSampleRate;
    re[static_cast<std::size_t>(n)] = std::cos(angle);
    im[static_cast<std::size_t>(n)] = std::sin(angle);
  }
  emu::dsp::SpectrumSettings settings;
  settings.resBwHz = 1.0;
  emu::dsp::Spectrum spectrum;
  std::string error;
  ASSERT_EQ(emu::dsp::EstimateSpectrum(re.data(), im.data(), kSamples, kSampleRate, settings, spectrum, error), 0);
  EXPECT_TRUE(spectrum.warning);
  EXPECT_NE(spectrum.note.find("finer than the analyser's finest"), std::string::npos) << spectrum.note;
  const double finest = emu::dsp::NominalHalfPowerBandwidthBins(emu::dsp::WindowType::Hann) * kSampleRate / (1 << 20);
  EXPECT_NEAR(spectrum.resBwHz, finest, 0.01 * finest);
  EXPECT_NEAR(*std::max_element(spectrum.powerDbm.begin(), spectrum.powerDbm.end()), 0.0, 0.1);
}

TEST_F(AnalysisBench, SpectrumRefusals) {
  struct Case {
    int samples;
    int window;
    int code;
  };
  for (const Case c : {Case{10, 0, 9}, Case{4000, 4, 12}, Case{4000, -1, 12}}) {
    zrapiCapture capture;
    analysis_bench::FillTone(capture, c.samples, 1e6, 0.0);
    zrapiAnalysisFFT fft;
    fft.windowType = c.window;
    hndl->currentAnalysis = &fft;
    EXPECT_EQ(hndl->Analyze(&capture), c.code) << c.samples << " " << c.window;
    EXPECT_NE(hndl->errorText[0], '\0');
    EXPECT_EQ(hndl->currentResult, nullptr);
  }
}

// ---- HT40 ----

constexpr double kSideOffsetHz = 40e6;

struct Tone {
  double freqHz;  // from the channel centre
  double dbm;
};

// One packet of an HT40 capture: the centre band, side band 1 (below) and
// side band 2 (above), each seeing the tones that fall inside its 80 MHz.
void FillHt40(zrapiCapture& capture, const std::vector<Tone>& tones, int bandSamples,
              const std::vector<Tone>& centreOnly = {}) {
  const double offsets[3] = {0.0, -kSideOffsetHz, kSideOffsetHz};
  Samples all;
  for (int b = 0; b < 3; ++b) {
    Samples band(static_cast<std::size_t>(bandSamples));
    AddNoise(band, -80.0, 5u + b);
    for (const Tone& t : tones) {
      const double f = t.freqHz - offsets[b];
      if (std::fabs(f) < 38e6) AddTone(band, f, t.dbm);
    }
    if (b == 0) {
      for (const Tone& t : centreOnly) AddTone(band, t.freqHz, t.dbm);
    }
    all.insert(all.end(), band.begin(), band.end());
  }
  Fill(capture, all, 1);
  capture.freqCenterHz = 5190e6;
  capture.freqSide1Hz = 5190e6 - kSideOffsetHz;
  capture.freqSide2Hz = 5190e6 + kSideOffsetHz;
}

class Ht40Stitching : public AnalysisBench, public ::testing::WithParamInterface<bool> {};

// Tones across +-60 MHz read their power at their frequency in one stitched
// spectrum; a tone that only the centre band shows far from its own centre
// (where a side band is nearer) is not taken.
TEST_P(Ht40Stitching, StitchedSpectrumCoversChannelAndMaskRange) {
  const std::vector<Tone> tones = {{-55e6, -20.0}, {-25e6, -30.0}, {5e6, -10.0}, {15e6, -12.0},
                                   {30e6, -25.0}, {57e6, -15.0}};
  zrapiCapture capture;
  FillHt40(capture, tones, 8000, {{-30e6, -20.0}});

  zrapiAnalysisFFT fft;
  zrapiAnalysisHT40 ht40;
  zrapiAnalysis& analysis = GetParam() ? static_cast<zrapiAnalysis&>(ht40) : fft;
  auto* r = Run<zrapiResultHT40>(analysis, capture);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->numResults, 1);
  const zrapiResultFFT& s = *r->results[0];
  ASSERT_GT(s.x.length, 0);
  EXPECT_LE(s.x.real[0], -60e6);
  EXPECT_GE(s.x.real[s.x.length - 1], 60e6);
  EXPECT_DOUBLE_EQ(s.Freq_start.real[0], s.x.real[0]);
  for (int i = 1; i < s.x.length; ++i) ASSERT_NEAR(s.x.real[i] - s.x.real[i - 1], s.Delta_freq.real[0], 1e-3);

  for (const Tone& t : tones) EXPECT_NEAR(PeakNear(s, t.freqHz, 200e3), t.dbm, 0.2) << t.freqHz;
  EXPECT_LT(PeakNear(s, -30e6, 200e3), -60.0);
}

INSTANTIATE_TEST_SUITE_P(FftAndHt40Classes, Ht40Stitching, ::testing::Bool());

// The result class follows the capture: a plain capture gives one FFT
// result whichever spectrum class is selected.
TEST_F(AnalysisBench, Ht40AnalysisOfPlainCaptureGivesFftResult) {
  zrapiCapture capture;
  analysis_bench::FillTone(capture, 8000, 3e6, -5.0);
  zrapiAnalysisHT40 ht40;
  auto* r = Run<zrapiResultFFT>(ht40, capture);
  ASSERT_NE(r, nullptr);
  EXPECT_NEAR(PeakNear(*r, 3e6, 200e3), -5.0, 0.2);
}

TEST_F(AnalysisBench, Ht40CaptureWithoutSideBandFrequenciesIsRefused) {
  zrapiCapture capture;
  FillHt40(capture, {{0.0, 0.0}}, 4000);
  capture.freqSide1Hz = 0.0;
  capture.freqSide2Hz = 0.0;
  zrapiAnalysisFFT fft;
  hndl->currentAnalysis = &fft;
  EXPECT_EQ(hndl->Analyze(&capture), 12);
  EXPECT_NE(std::string(hndl->errorText).find("side band"), std::string::npos);
}

}  // namespace

namespace {

// A flat trace of `level` dBm over +-40 MHz in 1 MHz bins, or none.
emu::dsp::Spectrum FlatBand(double level) {
  emu::dsp::Spectrum band;
  band.binSpacingHz = 1e6;
  band.segments = 3;
  for (int i = -40; i <= 40; ++i) {
    band.freqHz.push_back(i * 1e6);
    band.powerDbm.push_back(level);
  }
  return band;
}

double LevelAt(const emu::dsp::Spectrum& s, double freqHz) {
  for (std::size_t i = 0; i < s.freqHz.size(); ++i) {
    if (std::fabs(s.freqHz[i] - freqHz) < 1.0) return s.powerDbm[i];
  }
  return NAN;
}

// A band that analysed to nothing leaves the join to the others: the join
// spans the bands that have a trace, each point from the nearest of them.
TEST(Ht40Stitch, EmptyBandsAreLeftOut) {
  const double offsets[3] = {0.0, -40e6, 40e6};
  const emu::dsp::Spectrum none;
  struct Case {
    bool present[3];
    double firstHz, lastHz;
    std::vector<std::pair<double, double>> levels;  // frequency, expected dBm
  };
  const Case cases[] = {
      {{false, true, true}, -80e6, 80e6, {{-60e6, -20.0}, {-5e6, -20.0}, {5e6, -30.0}, {70e6, -30.0}}},
      {{true, false, true}, -40e6, 80e6, {{-40e6, -10.0}, {15e6, -10.0}, {25e6, -30.0}, {80e6, -30.0}}},
      {{true, true, false}, -80e6, 40e6, {{-70e6, -20.0}, {-10e6, -10.0}, {40e6, -10.0}}},
  };
  for (const Case& c : cases) {
    emu::dsp::Spectrum bands[3];
    const double level[3] = {-10.0, -20.0, -30.0};
    for (int b = 0; b < 3; ++b) bands[b] = c.present[b] ? FlatBand(level[b]) : none;
    const emu::dsp::Spectrum joined = emu::dsp::StitchBands(bands, offsets, 3);
    ASSERT_FALSE(joined.freqHz.empty()) << c.present[0] << c.present[1] << c.present[2];
    EXPECT_DOUBLE_EQ(joined.freqHz.front(), c.firstHz);
    EXPECT_DOUBLE_EQ(joined.freqHz.back(), c.lastHz);
    EXPECT_EQ(joined.binSpacingHz, 1e6);
    for (const auto& [f, dbm] : c.levels) EXPECT_EQ(LevelAt(joined, f), dbm) << f;
  }
  const emu::dsp::Spectrum allEmpty[3];
  EXPECT_TRUE(emu::dsp::StitchBands(allEmpty, offsets, 3).freqHz.empty());
}

}  // namespace
