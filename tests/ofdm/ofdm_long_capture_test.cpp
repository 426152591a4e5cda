// The first packet of a capture that holds many: the analysis reads it as it
// reads the packet alone, and what it keeps between packets does not grow
// with the capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>
#include <vector>

#include "emulator/analysis_bench.h"
#include "instrument/ofdm_result.h"
#include "wlan/ofdm/ofdm_burst_scan.h"
#include "ofdm/ofdm_test_signals.h"

namespace {

using namespace ofdm_test;

namespace rx = emu::dsp::ofdm;

// Packets of 300 octets at 24 Mbit/s, 30 dB SNR, each with its 4 us of
// silence and noise on either side, at 80 MS/s.
Samples PacketAlone(unsigned seed) {
  return Impair(MakePacket(24, 300, seed).samples, {.snrDb = 30, .cfoHz = 15e3}, seed, kTesterRate);
}

// A packet followed by many others (a train of some 60 packets, 8 ms): the
// first packet's figures are those of the packet alone, but for the power
// of the whole capture.
TEST(OfdmLongCapture, TheFirstPacketOfATrainReadsAsItDoesAlone) {
  const Samples first = PacketAlone(5);
  const Samples others[] = {PacketAlone(6), PacketAlone(7)};
  Samples train = first;
  while (train.size() < 8e-3 * kTesterRate) {
    for (const Samples& next : others) train.insert(train.end(), next.begin(), next.end());
  }
  const rx::RxSettings settings;
  const rx::PacketAnalysis alone = rx::AnalyzePacket(first, kTesterRate, settings);
  const rx::PacketAnalysis inTrain = rx::AnalyzePacket(train, kTesterRate, settings);
  ASSERT_TRUE(alone.fcsOk);
  EXPECT_TRUE(inTrain.fcsOk);
  EXPECT_EQ(inTrain.psduOctets, alone.psduOctets);
  EXPECT_EQ(inTrain.burstStart, alone.burstStart);
  EXPECT_EQ(inTrain.burstStop, alone.burstStop);
  EXPECT_EQ(inTrain.numAnalysedSymbols, alone.numAnalysedSymbols);
  EXPECT_DOUBLE_EQ(inTrain.evmAll, alone.evmAll);
  EXPECT_DOUBLE_EQ(inTrain.freqErrHz, alone.freqErrHz);
  EXPECT_DOUBLE_EQ(inTrain.clockErrPpm, alone.clockErrPpm);
  EXPECT_DOUBLE_EQ(inTrain.rmsPowerNoGapDbm, alone.rmsPowerNoGapDbm);
  EXPECT_DOUBLE_EQ(inTrain.maxAvgPowerDbm, alone.maxAvgPowerDbm);
  EXPECT_GE(inTrain.peakPowerDbm, alone.peakPowerDbm);  // the largest sample of the whole capture
}

// The scan a block at a time against the whole capture at once: bursts of
// noise that straddle the scan's block boundaries, gaps shorter and longer
// than 0.8 us, and a burst reaching the capture's end.
TEST(OfdmLongCapture, BlockScanFindsWhatTheWholeCaptureShows) {
  constexpr double kRate = 80e6;
  constexpr std::size_t kWindow = 64;  // 0.8 us
  const std::size_t block = rx::kScanBlock;
  struct Stretch {
    std::size_t start, stop;
    double dbm;
  };
  const Stretch stretches[] = {{block - 5000, block + 7000, 0.0},      // across the first boundary
                               {block + 7040, block + 9000, -3.0},     // after a gap shorter than 0.8 us
                               {2 * block - 30, 2 * block + 40, 0.0},  // across the second, after a long gap
                               {3 * block - 500, 3 * block + 300, 0.0}};
  Samples s(3 * block + 300);
  analysis_bench::AddNoise(s, -60.0, 3u);
  for (const Stretch& b : stretches) {
    analysis_bench::AddNoise(s, b.dbm, static_cast<unsigned>(b.start), static_cast<int>(b.start), static_cast<int>(b.stop));
  }
  const double thresholdDb = 20.0;

  // The reference: every 0.8 us average of the capture at once.
  std::vector<double> power(s.size()), energy;
  for (std::size_t n = 0; n < s.size(); ++n) power[n] = std::norm(s[n]);
  const double peak = rx::SlidingSums(power, kWindow, energy);
  const double level = peak * std::pow(10.0, -thresholdDb / 10.0);
  std::vector<rx::BurstSpan> expected;
  for (std::size_t n = 0; n < energy.size();) {
    if (energy[n] < level) {
      ++n;
      continue;
    }
    const std::size_t start = n;
    std::size_t last = n;
    for (; n < energy.size() && n - last <= kWindow; ++n) {
      if (!(energy[n] < level)) last = n;
    }
    expected.push_back({start, last + kWindow});
    n = last + 1;
  }

  rx::BurstScan scan(emu::dsp::CaptureSamples(s), kRate, thresholdDb);
  std::vector<rx::BurstSpan> found;
  for (rx::BurstSpan burst; scan.Next(burst);) found.push_back(burst);
  ASSERT_EQ(found.size(), 3u);  // the first two stretches make one burst
  ASSERT_EQ(expected.size(), found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].start, expected[i].start) << i;
    EXPECT_EQ(found[i].stop, expected[i].stop) << i;
  }
  EXPECT_LT(stretches[0].start - found[0].start, kWindow);
  EXPECT_EQ(found[2].stop, s.size());

  // Power of the first burst against the same sums over the whole capture.
  const rx::BurstPower p = scan.PowerOf(found[0], 320);
  double total = 0.0, largest = 0.0, inBurst = 0.0;
  for (double v : power) {
    total += v;
    largest = std::max(largest, v);
  }
  const std::span<const double> burstPower = std::span(power).subspan(found[0].start, found[0].stop - found[0].start);
  for (double v : burstPower) inBurst += v;
  EXPECT_NEAR(p.averageMw, total / static_cast<double>(s.size()), 1e-9 * p.averageMw);
  EXPECT_EQ(p.peakMw, largest);
  EXPECT_NEAR(p.averageNoGapMw, inBurst / static_cast<double>(burstPower.size()), 1e-9 * p.averageNoGapMw);
  EXPECT_NEAR(p.maxWindowMw, rx::LargestSlidingSum(burstPower, 320) / 320.0, 1e-9 * p.maxWindowMw);
}

// Resident memory of this process, bytes (Linux), or -1.
double ResidentBytes() {
#if defined(__linux__)
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1.0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? 4096.0 * static_cast<double>(resident) : -1.0;
#else
  return -1.0;
#endif
}

// The first packet of a capture of 2^22 samples (52 ms, some 160 packets)
// through the instrument's analysis: once the capture is freed, resident
// memory is back within what the analysis keeps for the next packet, a few
// MB of blocks, not buffers the size of the capture (which came to 160 MB
// for this one).
TEST(OfdmLongCapture, WhatTheAnalysisKeepsDoesNotGrowWithTheCapture) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer holds freed memory in quarantine";
#endif
  if (ResidentBytes() < 0.0) GTEST_SKIP() << "resident memory is read from /proc/self/statm";
  const Samples period = PacketAlone(9);
  // A short capture first, so the buffers a packet needs are already there.
  zrapiAnalysisOFDM analysis;
  {
    zrapiCapture capture;
    analysis_bench::Fill(capture, period);
    ASSERT_EQ(rx::AnalyzeOfdmCapture(capture, analysis)->psduCrcFail, 0);
  }
  const double before = ResidentBytes();
  {
    zrapiCapture capture;
    {
      Samples samples(std::size_t{1} << 22);
      for (std::size_t n = 0; n < samples.size(); ++n) samples[n] = period[n % period.size()];
      analysis_bench::Fill(capture, samples);
    }
    const auto result = rx::AnalyzeOfdmCapture(capture, analysis);
    EXPECT_EQ(result->psduCrcFail, 0);
  }
  const double kept = ResidentBytes() - before;
  EXPECT_LT(kept, 32e6) << "resident memory grew by " << kept / 1e6 << " MB";
}

}  // namespace
