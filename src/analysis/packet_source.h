// The packets of the last capture as the analysis engine takes them, one at
// a time, into one per-packet capture object.
//
// Multi-packet capture (g_captureCnt > 0): count = g_captureCnt packets of
// numSamples / count - 2 samples, packet i from i times that length.
// Multi-analysis capture: the count and capture length (µs) that the lookup
// gives the analysis type; packets of length x 80 - 2 samples, packet i from
// capture offset i - 2 i. A mask analysis of a table with a MASK_40M entry
// joins three bands per packet (centre, lower and upper side band, each
// length x 80 - 2 samples) into two arrays of its own: capture type 1 with
// the three band frequencies. The side-band captures are plain captures of
// `count` packets, so their packet i starts at i times their packet length.
#ifndef ZR6050EXT_ANALYSIS_PACKET_SOURCE_H
#define ZR6050EXT_ANALYSIS_PACKET_SOURCE_H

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
  // 9 when the packet does not lie inside the captured data, or when the
  // three bands of a 40 MHz mask packet differ in length.
  void PointAt(int i);

 private:
  long long CentreStart(int i) const;
  void Borrow(long long start);
  void JoinBands(int i);
  void CopyBand(int to, const zrapiCapture& from, long long start, int count);

  const zrapiCapture& record_;
  zrapiCapture packet_;
  int count_ = 0;
  int length_ = 0;
  bool multiAnalysis_ = false;
  bool threeBand_ = false;
  std::vector<double> bandReal_;
  std::vector<double> bandImag_;
};

}  // namespace zr6050ext

#endif
