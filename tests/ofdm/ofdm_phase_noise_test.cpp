// rmsPhaseNoise against the phase noise a packet was given, at several
// SNRs: the receiver's reading against the same phase sequence taken
// through the definition of wlan/ofdm/ofdm_phase_noise.h (the mean over
// each DATA symbol's useful 3.2 us, the RMS about the straight line
// through them).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "dut/random_source.h"
#include "ofdm/ofdm_test_signals.h"

namespace {

using namespace ofdm_test;

constexpr double kDegrees = 180.0 / std::numbers::pi;

// RMS (degrees) about their least-squares line of the mean phases over the
// useful part of each DATA symbol (64 samples after the 16-sample guard) of
// a packet at 20 MS/s whose phase at sample i is phase[i].
double InBandRmsDeg(const std::vector<double>& phase, int numDataSymbols) {
  const int firstData = 320 + 80;  // preamble and SIGNAL
  std::vector<double> mean(static_cast<std::size_t>(numDataSymbols));
  for (int n = 0; n < numDataSymbols; ++n) {
    Complex sum = 0.0;
    for (int i = 0; i < 64; ++i) sum += std::polar(1.0, phase[static_cast<std::size_t>(firstData + 80 * n + 16 + i)]);
    mean[static_cast<std::size_t>(n)] = std::arg(sum);
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double count = numDataSymbols;
  for (int n = 0; n < numDataSymbols; ++n) {
    sx += n;
    sy += mean[static_cast<std::size_t>(n)];
    sxx += 1.0 * n * n;
    sxy += n * mean[static_cast<std::size_t>(n)];
  }
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  const double intercept = (sy - slope * sx) / count;
  double sum = 0;
  for (int n = 0; n < numDataSymbols; ++n) {
    const double r = mean[static_cast<std::size_t>(n)] - intercept - slope * n;
    sum += r * r;
  }
  return std::sqrt(sum / count) * kDegrees;
}

// 1500-octet packets at 54 Mbit/s (56 symbols, 224 us) at 30 and 40 dB and
// 500 octets at 12 Mbit/s (84 symbols) at 20 dB, a phase noise of 0, 1 and
// 3 degrees rms with a 20 kHz corner (first-order, as the DUT model's).
// What is left of the estimation noise is judged in the square: of variance
// E = sigma^2 / (2 x 52) per symbol (white noise, all 52 subcarriers), the
// square of the reading spreads by sqrt(2 E^2 / (N - 2) + 4 t^2 E / N) about
// t^2 (t the in-band truth, N symbols); four of those and 5 % of t^2 for the
// FFT window's place (8 samples early) bound it. Without phase noise the
// pilots' estimation noise read 1.9 degrees at 20 dB and 0.6 at 30 dB
// before, which added to the truth in the square.
TEST(PhaseNoise, ReadsTheInBandPhaseNoiseAtEverySnr) {
  const struct {
    int rateMbps, octets;
    double snrDb;
  } packets[] = {{54, 1500, 30.0}, {54, 1500, 40.0}, {12, 500, 20.0}};
  for (const auto& p : packets) {
    for (const double rmsDeg : {0.0, 1.0, 3.0}) {
      for (unsigned seed = 60; seed < 62; ++seed) {
        const auto tx = MakePacket(p.rateMbps, p.octets, seed);
        Samples noisy = tx.samples;
        std::vector<double> phase(noisy.size(), 0.0);
        if (rmsDeg > 0.0) {
          emu::RandomSource random(seed), same(seed);
          emu::ApplyPhaseNoise(noisy, rmsDeg, 20e3, kCoreRate, random);
          Samples ones(noisy.size(), Complex(1.0, 0.0));
          emu::ApplyPhaseNoise(ones, rmsDeg, 20e3, kCoreRate, same);
          for (std::size_t i = 0; i < ones.size(); ++i) phase[i] = std::arg(ones[i]);
        }
        const auto r = emu::dsp::ofdm::AnalyzePacket(Impair(noisy, {.snrDb = p.snrDb}, seed + 7u), kCoreRate, {});
        ASSERT_TRUE(r.fcsOk);
        const double truth = InBandRmsDeg(phase, r.numDataSymbols);
        std::printf("%d Mbit/s %d octets, %.0f dB, %.0f deg over the band (seed %u): in band %.3f deg, read %.3f deg\n",
                    p.rateMbps, p.octets, p.snrDb, rmsDeg, seed, truth, r.rmsPhaseNoiseDeg);
        const double e = std::pow(10.0, -p.snrDb / 10.0) / 104.0 * kDegrees * kDegrees;  // deg^2
        const double n = r.numDataSymbols;
        const double bound = 4.0 * std::sqrt(2.0 * e * e / (n - 2.0) + 4.0 * truth * truth * e / n) +
                             0.05 * truth * truth;
        EXPECT_NEAR(r.rmsPhaseNoiseDeg * r.rmsPhaseNoiseDeg, truth * truth, bound)
            << p.rateMbps << " Mbit/s, " << p.snrDb << " dB, " << rmsDeg << " deg, seed " << seed;
      }
    }
  }
}

}  // namespace
