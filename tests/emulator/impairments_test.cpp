// Transmitter impairments against their closed-form effect on tones and
// constant signals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "dut/impairments.h"
#include "support/tone_measure.h"

namespace {

using emu::Complex;
constexpr double kRate = 80e6;
constexpr double kDeg = std::numbers::pi / 180.0;

TEST(IqImbalance, ImageRejectionFollowsGainAndPhaseError) {
  // y = mu s + nu s*: a tone at +f leaves an image at -f with
  // |mu|^2 / |nu|^2 = (1 + G^2 + 2 G cos phi) / (1 + G^2 - 2 G cos phi),
  // G the amplitude ratio of the branches.
  struct Case {
    double gainDb;
    double phaseDeg;
  };
  for (const Case c : {Case{0.5, 0.0}, Case{0.0, 2.0}, Case{1.0, -3.0}, Case{-0.3, 5.0}, Case{0.05, 0.5}}) {
    std::vector<Complex> x = ToneAt(3e6, kRate, 8000);
    emu::ApplyIqImbalance(x, c.gainDb, c.phaseDeg);
    const double wanted = std::abs(ComponentAt(x, kRate, 3e6, 0, 8000));
    const double image = std::abs(ComponentAt(x, kRate, -3e6, 0, 8000));
    const double g = std::pow(10.0, c.gainDb / 20.0);
    const double cosPhi = std::cos(c.phaseDeg * kDeg);
    const double expectedDb = 10.0 * std::log10((1 + g * g + 2 * g * cosPhi) / (1 + g * g - 2 * g * cosPhi));
    EXPECT_NEAR(AmplitudeDb(wanted / image), expectedDb, 0.01) << c.gainDb << " dB, " << c.phaseDeg << " deg";
  }
}

TEST(IqImbalance, BranchesDifferByTheGainAndSkewByThePhase) {
  // A real input (I only) comes out on Q as sin(phi/2) of it; a pure Q
  // input on I likewise: the two branches' LOs are phi apart from 90 degrees.
  std::vector<Complex> x = {{1.0, 0.0}, {0.0, 1.0}};
  emu::ApplyIqImbalance(x, 1.0, 4.0);
  const double gI = std::pow(10.0, -1.0 / 40.0);
  const double gQ = std::pow(10.0, 1.0 / 40.0);
  EXPECT_NEAR(x[0].real(), gI * std::cos(2.0 * kDeg), 1e-12);
  EXPECT_NEAR(x[0].imag(), gQ * std::sin(2.0 * kDeg), 1e-12);
  EXPECT_NEAR(x[1].imag() / x[0].real(), gQ / gI, 1e-12);  // 1 dB between the branches
}

TEST(PhaseNoise, VarianceAndCorrelationTimeAreThoseOfTheProcess) {
  const double rmsDeg = 2.0;
  const double cornerHz = 100e3;
  std::vector<Complex> x(800000, Complex(1.0, 0.0));
  emu::RandomSource random(11);
  emu::ApplyPhaseNoise(x, rmsDeg, cornerHz, kRate, random);
  double variance = 0.0;
  double worstAmplitudeError = 0.0;
  for (const auto& s : x) {
    variance += std::arg(s) * std::arg(s);
    worstAmplitudeError = std::max(worstAmplitudeError, std::fabs(std::abs(s) - 1.0));
  }
  variance /= static_cast<double>(x.size());
  EXPECT_NEAR(std::sqrt(variance) / kDeg, rmsDeg, 0.1 * rmsDeg);
  EXPECT_LT(worstAmplitudeError, 1e-12);  // phase only
  // Autocorrelation e^{-2 pi fc |tau|}: at tau = 1 / (2 pi fc) it is 1/e.
  const auto lag = static_cast<std::size_t>(std::lround(kRate / (2.0 * std::numbers::pi * cornerHz)));
  double correlation = 0.0;
  for (std::size_t n = 0; n + lag < x.size(); ++n) correlation += std::arg(x[n]) * std::arg(x[n + lag]);
  correlation /= static_cast<double>(x.size() - lag);
  EXPECT_NEAR(correlation / variance, std::exp(-1.0), 0.08);
}

TEST(PaCompression, RappCurveAtSaturationAndFarBelowIt) {
  // At the saturation amplitude the Rapp output is Asat / 2^(1/(2p)); 30 dB
  // below it the gain error is (r^(2p)) / (2p) with r = 10^(-1.5); the
  // output never exceeds Asat and the phase is untouched.
  for (const double p : {1.0, 2.0, 3.0}) {
    const double aSat = std::sqrt(2.0);  // reference 0.5 mW, back-off 6.02 dB
    std::vector<Complex> x = {std::polar(aSat, 0.7), std::polar(aSat * std::pow(10.0, -1.5), -1.2),
                              std::polar(100.0 * aSat, 2.0)};
    emu::ApplyPaCompression(x, 0.5, 10.0 * std::log10(4.0), p);
    EXPECT_NEAR(std::abs(x[0]), aSat * std::pow(2.0, -1.0 / (2.0 * p)), 1e-9) << "p = " << p;
    EXPECT_NEAR(std::arg(x[0]), 0.7, 1e-12);
    const double r = std::pow(10.0, -1.5);
    // First order in r^(2p); the next term is of order r^(4p).
    EXPECT_NEAR(std::abs(x[1]) / (aSat * r), 1.0 - std::pow(r, 2.0 * p) / (2.0 * p), std::pow(r, 4.0 * p) + 1e-12)
        << "p = " << p;
    EXPECT_LT(std::abs(x[2]), aSat);
    EXPECT_GT(std::abs(x[2]), 0.99 * aSat);
  }
}

TEST(Impairments, LevelAndLoLeakageRelativeToIt) {
  // A 5 MHz tone with 10 samples of silence on each side: the active part
  // is brought to 2 mW, and the leakage sits 25 dB below that at DC.
  std::vector<Complex> burst(8020);
  const auto tone = ToneAt(5e6, kRate, 8000);
  std::copy(tone.begin(), tone.end(), burst.begin() + 10);
  emu::Impairments impairments;
  impairments.levelMw = 2.0;
  impairments.dcOffset = true;
  impairments.dcOffsetDbc = -25.0;
  emu::RandomSource random(1);
  const auto out = emu::ApplyImpairments(burst, 10, 8010, impairments, kRate, random);
  ASSERT_EQ(out.size(), burst.size());
  const double tonePower = std::norm(ComponentAt(out, kRate, 5e6, 10, 8000));
  const double dcPower = std::norm(ComponentAt(out, kRate, 0.0, 10, 8000));
  EXPECT_NEAR(10.0 * std::log10(tonePower), 10.0 * std::log10(2.0), 0.01);
  EXPECT_NEAR(10.0 * std::log10(dcPower / tonePower), -25.0, 0.01);
  EXPECT_EQ(out[0], Complex());  // no leakage while the transmitter is off
}

// The LO leaks in at the modulator, before the PA: a tone A e^{j w t} and
// the leakage L through an AM/AM curve g(r) = r G(r) come out as
// A G + L (G + A G' / 2) at DC and L A G' / 2 at 2w (the intermodulation of
// the two), to first order in L / A. Rapp p = 2 at 0 dB back-off (a
// constant envelope at saturation: G = 2^(-1/4), A G' = -2^(-5/4)) puts DC
// at 0.75 L / A (2.5 dB below the leakage set) and 2w at L / (4 A) (12 dB
// below): -22.5 and -32 dBc for -20 dBc. Leakage added after the PA, as
// before, gave -20 dBc at DC and nothing at 2w.
TEST(Impairments, LoLeakagePassesThroughThePa) {
  std::vector<Complex> burst(8020);
  const auto tone = ToneAt(5e6, kRate, 8000);
  std::copy(tone.begin(), tone.end(), burst.begin() + 10);
  emu::Impairments impairments;
  impairments.dcOffset = true;
  impairments.dcOffsetDbc = -20.0;
  impairments.paCompression = true;
  impairments.paBackoffDb = 0.0;
  impairments.paSmoothness = 2.0;
  emu::RandomSource random(1);
  const auto out = emu::ApplyImpairments(burst, 10, 8010, impairments, kRate, random);
  const double tonePower = std::norm(ComponentAt(out, kRate, 5e6, 10, 8000));
  const double dcDbc = 10.0 * std::log10(std::norm(ComponentAt(out, kRate, 0.0, 10, 8000)) / tonePower);
  const double intermodDbc = 10.0 * std::log10(std::norm(ComponentAt(out, kRate, 10e6, 10, 8000)) / tonePower);
  EXPECT_NEAR(dcDbc, -20.0 + 20.0 * std::log10(0.75), 0.3);
  EXPECT_NEAR(intermodDbc, -20.0 - 20.0 * std::log10(4.0), 0.3);
}

TEST(Channel, MultipathResponseIsTheSumOfDelayedPaths) {
  // H(f) = sum g_k e^{-j 2 pi f tau_k}.
  const std::vector<emu::PathTap> paths = {
      {0.0, 1.0}, {25e-9, std::polar(0.5, 60.0 * kDeg)}, {100e-9, Complex(0.0, 0.2)}};
  const auto taps = emu::ChannelTaps(paths, 0.0, kRate);
  ASSERT_EQ(taps.size(), 9u);  // 100 ns is 8 samples at 80 MS/s
  for (const double f : {-8e6, -3e6, 2e6, 7e6}) {
    const auto y = emu::Convolve(ToneAt(f, kRate, 8000), taps);
    Complex expected = 0.0;
    for (const auto& p : paths) expected += p.gain * std::polar(1.0, -2.0 * std::numbers::pi * f * p.delaySeconds);
    const Complex measured = ComponentAt(y, kRate, f, 100, 7000);
    EXPECT_NEAR(std::abs(measured - expected), 0.0, 1e-4) << f << " Hz";
  }
}

TEST(Channel, TiltRisesLinearlyInDecibelsWithFrequency) {
  const double tiltDb = 4.0;  // per 20 MHz
  const auto taps = emu::ChannelTaps({}, tiltDb, kRate);
  for (const double f : {-9e6, -5e6, 0.0, 3e6, 8.3e6}) {
    const auto y = emu::Convolve(ToneAt(f, kRate, 8000), taps);
    const double gainDb = AmplitudeDb(std::abs(ComponentAt(y, kRate, f, 200, 7000)));
    EXPECT_NEAR(gainDb, tiltDb * f / 20e6, 0.05) << f << " Hz";
  }
}

TEST(ClockOffset, StretchesTimeAndScalesEveryFrequency) {
  // A clock fast by 100 ppm plays a tone meant for f at f (1 + 1e-4) and
  // takes 1 / (1 + 1e-4) of the time.
  const double ppm = 100.0;
  const double f = 5e6;
  const auto y = emu::ApplyClockOffset(ToneAt(f, kRate, 80000), ppm, kRate);
  EXPECT_NEAR(static_cast<double>(y.size()), 80000.0 / (1.0 + ppm * 1e-6), 1.0);
  // Frequency from the phase advance between two 8000-sample blocks 60000 apart.
  const Complex early = ComponentAt(y, kRate, f, 2000, 8000);
  const Complex late = ComponentAt(y, kRate, f, 62000, 8000);
  const double offsetHz = std::arg(late / early) / (2.0 * std::numbers::pi * 60000.0 / kRate);
  EXPECT_NEAR(offsetHz, f * ppm * 1e-6, 5.0);
}

}  // namespace
