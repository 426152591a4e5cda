#include "wlan/ofdm/ofdm_burst_scan.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace emu::dsp::ofdm {
namespace {

// The block's sample powers and window energies, kept from one packet to
// the next: at most kScanBlock + one window of each.
struct ScanBuffers {
  std::vector<double> power;
  std::vector<double> energy;
};

ScanBuffers& Buffers() {
  thread_local ScanBuffers buffers;
  return buffers;
}

}  // namespace

BurstScan::BurstScan(const CaptureSamples& capture, double sampleRate, double thresholdDb)
    : capture_(capture),
      window_(std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(0.8e-6 * sampleRate)))) {
  if (capture_.size() < window_) throw AnalysisFailure(kNoPacket, "the capture is shorter than 0.8 us");
  count_ = capture_.size() - window_ + 1;
  const std::size_t blocks = (count_ + kScanBlock - 1) / kScanBlock;
  blockPeaks_.resize(blocks);
  double peak = 0.0;
  double total = 0.0;
  for (std::size_t b = 0; b < blocks; ++b) {
    Load(b);
    // Each sample counted once: up to the next block's first sample, or
    // the capture's last for the last block.
    const std::size_t own = b + 1 < blocks ? kScanBlock : capture_.size() - powerBegin_;
    const MaxAndSum part = LargestAndTotal(std::span(Buffers().power).first(own));
    total += part.sum;
    whole_.max = b == 0 ? part.max : std::max(whole_.max, part.max);
    peak = std::max(peak, blockPeaks_[b]);
  }
  whole_.sum = total;
  if (!(peak > 0.0)) throw AnalysisFailure(kNoPacket, "no burst: the capture holds only zeros");
  level_ = peak * std::pow(10.0, -thresholdDb / 10.0);
}

void BurstScan::Load(std::size_t block) {
  if (block == loaded_) return;
  ScanBuffers& buffers = Buffers();
  energyBegin_ = block * kScanBlock;
  energyEnd_ = std::min(energyBegin_ + kScanBlock, count_);
  powerBegin_ = energyBegin_;
  const std::size_t powers = energyEnd_ - energyBegin_ + window_ - 1;
  buffers.power.resize(powers);
  capture_.Power(powerBegin_, powers, buffers.power.data());
  blockPeaks_[block] = SlidingSums(buffers.power, window_, buffers.energy);
  loaded_ = block;
}

bool BurstScan::Next(BurstSpan& burst) {
  std::size_t n = next_;
  // The start: blocks whose largest average stays below the level are
  // passed over without being worked out again.
  while (n < count_) {
    const std::size_t block = n / kScanBlock;
    if (blockPeaks_[block] < level_) {
      n = std::min((block + 1) * kScanBlock, count_);
      continue;
    }
    Load(block);
    // Locals, so that the loops keep them in registers.
    const double* energy = Buffers().energy.data();
    const std::size_t base = energyBegin_, end = energyEnd_;
    const double level = level_;
    while (n < end && energy[n - base] < level) ++n;
    if (n < end) break;
  }
  if (n >= count_) {
    next_ = count_;
    return false;
  }
  const std::size_t start = n;
  std::size_t last = n;  // the last position at or above the level
  while (n < count_ && n - last <= window_) {
    Load(n / kScanBlock);
    const double* energy = Buffers().energy.data();
    const std::size_t base = energyBegin_, end = energyEnd_, window = window_;
    const double level = level_;
    for (; n < end && n - last <= window; ++n) {
      if (!(energy[n - base] < level)) last = n;
    }
  }
  burst = {start, last + window_};
  next_ = last + 1;
  return true;
}

BurstPower BurstScan::PowerOf(const BurstSpan& burst, std::size_t window) {
  BurstPower result;
  result.averageMw = whole_.sum / static_cast<double>(capture_.size());
  result.peakMw = whole_.max;
  const std::size_t stop = std::min(burst.stop, capture_.size());
  if (stop <= burst.start) return result;
  const std::size_t length = stop - burst.start;
  window = std::clamp<std::size_t>(window, 1, length);
  ScanBuffers& buffers = Buffers();
  double sum = 0.0;
  double largest = 0.0;
  // Stretches of kScanBlock windows, each with the window - 1 samples the
  // next one starts with; the burst is usually inside the loaded block.
  for (std::size_t from = burst.start; from < stop; from += kScanBlock) {
    const std::size_t powers = std::min(kScanBlock + window - 1, stop - from);
    std::span<const double> power;
    if (loaded_ != static_cast<std::size_t>(-1) && from >= powerBegin_ &&
        from + powers <= powerBegin_ + buffers.power.size()) {
      power = std::span<const double>(buffers.power).subspan(from - powerBegin_, powers);
    } else {
      loaded_ = static_cast<std::size_t>(-1);
      buffers.power.resize(powers);
      capture_.Power(from, powers, buffers.power.data());
      power = buffers.power;
    }
    sum += LargestAndTotal(power.first(std::min(kScanBlock, stop - from))).sum;
    largest = std::max(largest, LargestSlidingSum(power, window));  // 0 for a stretch shorter than the window
  }
  result.averageNoGapMw = sum / static_cast<double>(length);
  result.maxWindowMw = largest / static_cast<double>(window);
  return result;
}

}  // namespace emu::dsp::ofdm
