/*
 * Gives the analysis engine the packets of the last capture one at a time, through a single
 * reusable capture object. The constructor fixes the packet count and length once, from the record
 * and the lookup. PointAt then repoints that object for each packet, either borrowing the record's
 * samples or filling two owned arrays that each call overwrites. Only a reference to the record is
 * kept, so the record must outlive the source.
 */
#include "packets/packet_source.h"

#include <algorithm>
#include <new>

#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {
namespace {

// Returns a zero-filled array; a negative length gives an empty one, and a failed allocation
// raises code 1.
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
    // This is integer division: 1000 samples in 3 packets gives 333 - 2 = 331 samples per packet.
    length_ = record.numSamples / count_ - kDroppedSamplesPerPacket;
    if (length_ < 1) {
      Raise(9, "Error: Invalid data capture. Capture data length %d is too short for %d packets\n",
            record.numSamples, count_);
    }
    return;
  }
  Propagate(GetAnalysisCountAndLength(type, &count_, &lengthUs_));
  multiAnalysis_ = true;
  // For example, 100 µs gives 100 x 80 - 2 = 7998 samples.
  length_ = lengthUs_ * kSamplesPerUs - kDroppedSamplesPerPacket;
  if (type == ANALYSIS_MASK && ContainsAnalysisType(MASK_40M)) {
    threeBand_ = true;
    // The three bands lie side by side, so each band is length_ / 3 samples when PointAt joins
    // them.
    length_ *= 3;
    packet_.freqSide1Hz = LowerSideBandHz();
    packet_.freqCenterHz = MultiAnalysisSignal().freqMHz * 1e6;
    packet_.freqSide2Hz = UpperSideBandHz();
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
  if (!multiAnalysis_) {
    // The product is taken in long long so that i x length cannot overflow int on long records.
    Borrow(static_cast<long long>(i) * length_);
    return;
  }
  const long long start = CentreStart(i);
  if (!threeBand_) {
    Borrow(start);
    return;
  }
  // This overwrites the owned arrays, so the samples of the previously pointed packet are gone.
  JoinThreeBandPacket(record_, start, length_ / 3, i, count_, bandReal_.data(), bandImag_.data());
  packet_.numSamples = length_;
  packet_.realSamples = bandReal_.data();
  packet_.imagSamples = bandImag_.data();
}

long long PacketSource::CentreStart(int i) const {
  const MultiAnalysisPacketPlace place = PlaceMultiAnalysisPacket(record_, i, lengthUs_);
  if (place.fault != PacketPlaceFault::kNone) {
    Raise(9, "Error: Invalid data capture. Packet %d is not in the captured data\n", i);
  }
  return place.start;
}

void PacketSource::Borrow(long long start) {
  packet_.numSamples = length_;
  // Nothing is copied: the packet points straight into the record's arrays.
  packet_.realSamples = record_.realSamples + start;
  packet_.imagSamples = record_.imagSamples != nullptr ? record_.imagSamples + start : nullptr;
}

}  // namespace zr6050ext
