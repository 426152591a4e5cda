/*
 * Serves the packets of the capture record one at a time through a single reusable capture object
 * whose sample pointers are moved on each call. The constructor fixes count and length from either
 * g_captureCnt or the multi-analysis lookup. PointAt then either points into the record or, for a
 * 40 MHz mask, copies three bands into arrays owned here. The per-packet object starts with the
 * record's frequencies and capture type, which the three-band case overrides. The record is held
 * by reference and must outlive this object.
 */
#include "analysis/packet_source.h"

#include <algorithm>
#include <new>

#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "frame/library_context.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {
namespace {

// A negative length gives an empty array, and an allocation failure becomes code 1 instead of
// escaping as bad_alloc.
std::vector<double> BandArray(int length) {
  try {
    return std::vector<double>(static_cast<std::size_t>(std::max(length, 0)), 0.0);
  } catch (const std::bad_alloc&) {
    Raise(1, "Error: Fails to create an data capture object\n");
  }
}

}  // namespace

PacketSource::PacketSource(const zrapiCapture& record, int type) : record_(record) {
  packet_.sampleRate = record.sampleRate;
  packet_.freqSide1Hz = record.freqSide1Hz;
  packet_.freqCenterHz = record.freqCenterHz;
  packet_.freqSide2Hz = record.freqSide2Hz;
  packet_.SetCaptureType(record.GetCaptureType());

  if (g_captureCnt > 0) {
    count_ = g_captureCnt;
    // Example: 8000 samples in 4 packets gives 8000 / 4 - 2 = 1998 samples per packet.
    length_ = record.numSamples / count_ - kDroppedSamplesPerPacket;
    // A record with fewer samples than packets, or about two per packet, leaves no usable length
    // and is refused here, before any packet is pointed at.
    if (length_ < 1) {
      Raise(9, "Error: Invalid data capture. Capture data length %d is too short for %d packets\n",
            record.numSamples, count_);
    }
    return;
  }
  int lengthUs = 0;
  Propagate(GetAnalysisCountAndLength(type, &count_, &lengthUs));
  multiAnalysis_ = true;
  // Example: a 100 µs capture length gives 100 * 80 - 2 = 7998 samples per packet.
  length_ = lengthUs * kSamplesPerUs - kDroppedSamplesPerPacket;
  if (type == ANALYSIS_MASK && ContainsAnalysisType(MASK_40M)) {
    const MultiAnalysisState& state = Context().multiAnalysis;
    threeBand_ = true;
    // The length covers all three bands: 3 * 7998 = 23994 samples for a 100 µs entry.
    length_ = 3 * (lengthUs * kSamplesPerUs - kDroppedSamplesPerPacket);
    packet_.freqSide1Hz = state.lowerSideBandHz;
    packet_.freqCenterHz = state.settings.freqMHz * 1e6;
    packet_.freqSide2Hz = state.upperSideBandHz;
    // Capture type 1 is what UnpackResult files as an HT40 result, one sub-spectrum per result
    // set.
    packet_.SetCaptureType(1);
    bandReal_ = BandArray(length_);
    bandImag_ = BandArray(length_);
  }
}

PacketSource::~PacketSource() {
  packet_.realSamples = nullptr;
  packet_.imagSamples = nullptr;
  packet_.numSamples = 0;
}

void PacketSource::PointAt(int i) {
  if (threeBand_) {
    JoinBands(i);
  } else {
    Borrow(multiAnalysis_ ? CentreStart(i) : static_cast<long long>(i) * length_);
  }
}

long long PacketSource::CentreStart(int i) const {
  const std::vector<int>& offsets = Context().multiAnalysis.captureOffsets;
  const int centreLength = threeBand_ ? length_ / 3 : length_;
  long long start = -1;
  if (i >= 0 && i < static_cast<int>(offsets.size())) {
    // Example: offset 16000 for packet 2 starts at 16000 - 2 * 2 = 15996.
    start = static_cast<long long>(offsets[static_cast<std::size_t>(i)])
            - static_cast<long long>(kDroppedSamplesPerPacket) * i;
  }
  // The whole centre slice must fit in the record, so a bad offset raises code 9 instead of
  // pointing past the samples.
  if (centreLength < 1 || start < 0 || start + centreLength > record_.numSamples) {
    Raise(9, "Error: Invalid data capture. Packet %d is not in the captured data\n", i);
  }
  return start;
}

void PacketSource::Borrow(long long start) {
  packet_.numSamples = length_;
  packet_.realSamples = record_.realSamples + start;
  // A record without an imaginary part leaves the packet's imaginary pointer null.
  packet_.imagSamples = record_.imagSamples != nullptr ? record_.imagSamples + start : nullptr;
}

void PacketSource::JoinBands(int i) {
  const MultiAnalysisState& state = Context().multiAnalysis;
  const int lowerSamples = state.lowerSideBand ? state.lowerSideBand->numSamples : 0;
  const int upperSamples = state.upperSideBand ? state.upperSideBand->numSamples : 0;
  const int a = lowerSamples / count_ - kDroppedSamplesPerPacket;
  const int b = upperSamples / count_ - kDroppedSamplesPerPacket;
  const int c = length_ / 3;
  if (a != b || b != c) Raise(9, "Error: HT40 capture length are not matched\n");
  const long long centre = CentreStart(i);
  const long long side = static_cast<long long>(a) * i;
  // Joined layout: centre at 0, lower side band at c, upper side band at 2c, each c samples long.
  CopyBand(0, record_, centre, c);
  CopyBand(c, *state.lowerSideBand, side, a);
  CopyBand(2 * c, *state.upperSideBand, side, b);
  packet_.numSamples = length_;
  packet_.realSamples = bandReal_.data();
  packet_.imagSamples = bandImag_.data();
}

void PacketSource::CopyBand(int to, const zrapiCapture& from, long long start, int count) {
  std::copy_n(from.realSamples + start, count, bandReal_.begin() + to);
  if (from.imagSamples != nullptr) {
    std::copy_n(from.imagSamples + start, count, bandImag_.begin() + to);
  } else {
    // A band without imaginary samples contributes zeros, so the joined imaginary array is fully
    // written for every packet.
    std::fill_n(bandImag_.begin() + to, count, 0.0);
  }
}

}  // namespace zr6050ext
