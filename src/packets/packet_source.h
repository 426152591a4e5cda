// The packets of the last capture as the analysis engine takes them, one at
// a time, into one per-packet capture object.
//
// Multi-packet capture (g_captureCnt > 0): count = g_captureCnt packets of
// numSamples / count - 2 samples, packet i from i times that length.
// Multi-analysis capture: the count and capture length (µs) that the lookup
// gives the analysis type; packets of length x 80 - 2 samples placed by the
// capture offsets (PlaceMultiAnalysisPacket, shared with capture access). A
// mask analysis of a table with a MASK_40M entry joins three bands per
// packet (centre, lower and upper side band, JoinThreeBandPacket) into two
// arrays of its own: capture type 1 with the three band frequencies.
#ifndef ZR6050EXT_PACKETS_PACKET_SOURCE_H
#define ZR6050EXT_PACKETS_PACKET_SOURCE_H

#include <vector>

#include "zrapi.h"

namespace zr6050ext {

class PacketSource {
 public:
  // Takes the frequencies, sample rate and capture type of `record` and works
  // out count and length for an analysis of AnalysisEnum `type`. Raises code
  // 9 for a record too short for its packets, or the lookup's failure.
  PacketSource(const zrapiCapture& record, int type);
  PacketSource(const PacketSource&) = delete;
  PacketSource& operator=(const PacketSource&) = delete;
  // Clears the borrowed pointers: the per-packet capture never frees samples.
  ~PacketSource();

  int Count() const { return count_; }
  int Length() const { return length_; }
  zrapiCapture& Packet() { return packet_; }
  // Points the per-packet capture at packet i (0 <= i < Count()). Raises code
  // 9 when the packet does not lie inside the captured data (also when the
  // last run captured it shorter than the analysis now asks), or when the
  // three bands of a 40 MHz mask packet differ in length.
  void PointAt(int i);

 private:
  long long CentreStart(int i) const;
  void Borrow(long long start);

  const zrapiCapture& record_;
  zrapiCapture packet_;
  int count_ = 0;
  int length_ = 0;
  int lengthUs_ = 0;  // capture length of a multi-analysis packet
  bool multiAnalysis_ = false;
  bool threeBand_ = false;
  std::vector<double> bandReal_;
  std::vector<double> bandImag_;
};

}  // namespace zr6050ext

#endif
