// The fixed Bluetooth LE dirty-packet sequence of the tester's generator: a
// prepared waveform of 20 packet segments and one closing segment, and a step
// table that plays the packet segments in turn, each followed by the closing
// segment.
#ifndef ZR6050EXT_WAVEFORM_DIRTY_PACKET_PLAYBACK_H
#define ZR6050EXT_WAVEFORM_DIRTY_PACKET_PLAYBACK_H

#include <string>
#include <vector>

namespace zr6050ext {

inline constexpr int kDirtyPacketSegments = 20;
inline constexpr int kDirtyPacketMaxSteps = 62;

// The marker file of the dirty-packet waveform: 43 lines, layout 1.
std::string DirtyPacketMarkerText();

// The default waveform file and the names the waveform list is refilled
// with, using the platform's path separator.
std::string DirtyPacketDefaultWaveFile();
std::string DirtyPacketListName(int k);

// The six parallel arrays that ZREXT_MpsRxPer_PB takes, one entry per step.
struct PlaybackSteps {
  std::vector<int> waveformIndex;
  std::vector<double> startLevelDbm;
  std::vector<double> stopLevelDbm;
  std::vector<double> stepDb;
  std::vector<int> packetCount;
  std::vector<int> vsgPort;
  int Size() const { return static_cast<int>(waveformIndex.size()); }
};

// Fills the step table for packetSegments packet segments (the closing
// segment follows them); false when it would need more than 62 steps.
bool BuildDirtyPacketSteps(int packetSegments, double powerDbm, int vsgPort, PlaybackSteps& steps);

}  // namespace zr6050ext

#endif
