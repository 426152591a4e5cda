// Burst detection over a capture of any length, a block at a time: the
// power of the capture's samples and their 0.8 us averages are worked out
// for one block of kScanBlock samples at once, so the memory the scan holds
// (and keeps for the next packet) does not grow with the capture, and a
// packet's bursts are found without converting the rest of the capture.
#ifndef ZREMU_WLAN_OFDM_OFDM_BURST_SCAN_H
#define ZREMU_WLAN_OFDM_OFDM_BURST_SCAN_H

#include <cstddef>
#include <vector>

#include "dsp/capture_samples.h"
#include "wlan/ofdm/ofdm_detect.h"
#include "wlan/ofdm/ofdm_metrics.h"

namespace emu::dsp::ofdm {

// Samples of a block: 3.3 ms at 80 MS/s, so one block holds a whole
// capture of a 1500-octet packet at 6 Mbit/s with its gaps.
inline constexpr std::size_t kScanBlock = std::size_t{1} << 18;

class BurstScan {
 public:
  // One pass over the capture: the total and the largest of its sample
  // powers, and the largest 0.8 us average (a guard interval, one short
  // training period) that the burst threshold is taken below. Throws
  // AnalysisFailure (kNoPacket) for a capture shorter than 0.8 us or one
  // that holds only zeros.
  BurstScan(const CaptureSamples& capture, double sampleRate, double thresholdDb);

  // The next burst, after the last one found (the first on the first call):
  // it starts where the 0.8 us average reaches the threshold and ends where
  // that average falls below it for longer than 0.8 us (so a silence of
  // about 1.6 us or more separates two bursts; a packet's own fluctuations
  // do not). False when the capture holds no further burst.
  bool Next(BurstSpan& burst);

  // Power of the capture and of a burst it holds: the mean over every
  // sample, the largest sample, the mean over [start, stop) and the largest
  // mean over `window` consecutive samples inside it (mW).
  BurstPower PowerOf(const BurstSpan& burst, std::size_t window);

 private:
  // Works out block `block` (the 0.8 us averages from block * kScanBlock
  // on) unless it is the loaded one.
  void Load(std::size_t block);

  CaptureSamples capture_;
  std::size_t window_ = 1;
  std::size_t count_ = 0;       // 0.8 us averages (positions of a whole window)
  double level_ = 0.0;          // window energy at the threshold
  MaxAndSum whole_;
  std::vector<double> blockPeaks_;  // largest window energy of each block
  std::size_t next_ = 0;            // where Next goes on
  // The loaded block: powers of samples [powerBegin_, powerBegin_ +
  // power.size()), window energies of positions [energyBegin_, energyEnd_).
  std::size_t loaded_ = static_cast<std::size_t>(-1);
  std::size_t powerBegin_ = 0, energyBegin_ = 0, energyEnd_ = 0;
};

}  // namespace emu::dsp::ofdm

#endif
