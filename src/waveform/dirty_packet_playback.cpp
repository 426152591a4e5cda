// ZR6050EXT_VsgPlayBluetoothDirtyPacket.
#include "waveform/dirty_packet_playback.h"

#include <cstdio>
#include <filesystem>

#include "ZRapiExt.h"
#include "waveform/single_segment_playback.h"
#include "frame/call_frame.h"
#include "waveform/waveform_generator.h"
#include "waveform/waveform_list.h"
#include "zr6050ext/zr6050ext.h"
#include "zrcommon/whole_file_writer.h"

namespace zr6050ext {
namespace {

// Written to the working directory under this relative name before the load, and removed again
// once the playback function is left.
constexpr const char* kMarkerFile = "BT_LE_DirtyPacket.txt";
constexpr const char* kWaveformFolder = "Waveforms_ZR6050Ext";

// Packet segment k starts at 100000·k samples; the generator plays 99917 of
// them, and the I14 marker spans the segment less 80 samples at the start.
constexpr int kSegmentPitch = 100000;
constexpr int kPacketMarkerLength = 99757;
constexpr int kPacketSegmentLength = 99917;
constexpr int kClosingMarkerLength = 48648;
constexpr int kClosingSegmentLength = 48800;
constexpr int kMarkerOffset = 80;

// Each packet segment is played 25 times and the closing segment once; the
// table ends when the packet segments have been played for 1500 packets.
constexpr int kPacketsPerSegment = 25;
// Each packet step spends kBudgetPerSegmentStep, so 1500 / 50 = 30 packet steps are played in all.
constexpr int kStepBudget = 1500;
constexpr int kBudgetPerSegmentStep = 50;

// Arguments of the playback sweep: ACK time-out in µs, DUT answers counted,
// no PER results kept.
constexpr double kAckTimeoutUs = 50.0;
constexpr int kCountAcks = 1;
constexpr int kPlaybackOnly = 1;

char PathSeparator() { return static_cast<char>(std::filesystem::path::preferred_separator); }

void AppendSegment(std::string& text, int k, int markerLength, int segmentLength) {
  char line[128];
  // For k = 2 the lines are L2_TX_MARKER_SET_I14=200080,99757 and
  // L1_VSG_REG_PRS_MLT_SET=0x7E08,0x00030D40,0x0001864D,0x00000100,0x00000000; each segment takes
  // the next register, four apart from 0x7E00.
  std::snprintf(line, sizeof line, "L2_TX_MARKER_SET_I14=%d,%d\n", kSegmentPitch * k + kMarkerOffset, markerLength);
  text += line;
  std::snprintf(line, sizeof line, "L1_VSG_REG_PRS_MLT_SET=0x%4X,0x%08X,0x%08X,0x%08X,0x%08X\n",
                static_cast<unsigned>(0x7E00 + 4 * k), static_cast<unsigned>(kSegmentPitch * k),
                static_cast<unsigned>(segmentLength), 0x100u, 0u);
  text += line;
}

// Start and stop levels are both powerDbm with a 0 dB step, so each step plays its waveform count
// times at one fixed level.
void AppendStep(PlaybackSteps& steps, int index, double powerDbm, int count, int vsgPort) {
  steps.waveformIndex.push_back(index);
  steps.startLevelDbm.push_back(powerDbm);
  steps.stopLevelDbm.push_back(powerDbm);
  steps.stepDb.push_back(0.0);
  steps.packetCount.push_back(count);
  steps.vsgPort.push_back(vsgPort);
}

// The marker file appears under its name only when whole; a failed write
// leaves a previous file of that name as it was.
void WriteMarkerFile() {
  zrcommon::WholeFileWriter marker;
  std::string reason;
  const std::string text = DirtyPacketMarkerText();
  // A failure to open, write or commit raises code 14.
  if (!marker.Open(kMarkerFile, reason, zrcommon::WholeFileWriter::Mode::kText) ||
      std::fputs(text.c_str(), marker.File()) < 0 || !marker.Commit(reason)) {
    Raise(14, "Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() Fails to create multi segment information file\n");
  }
}

void PlayDirtyPacket(double rfFreqMHz, double powerDbm, int vsgPort, const char* waveFileName) {
  RequireInitialised();
  // A null name falls back to BT_LE_DirtyPacket.mod in the waveform folder, relative to the
  // working directory.
  const std::string waveFile = waveFileName != nullptr ? waveFileName : DirtyPacketDefaultWaveFile();
  // Port 1 is rejected with code 16 before the frequency and power are checked.
  if (vsgPort == 1) {
    Raise(16,
          "Error: For using this function (ZR6050EXT_VsgPlayBluetoothDirtyPacket), VSG have to be on left port or "
          "right port\n");
  }
  RequireFinite(rfFreqMHz, "rfFreqMHz");
  RequireFinite(powerDbm, "powerDbm");
  // Settings are applied before the marker file, list and waveform are prepared, so a later
  // failure leaves them applied.
  ApplyGeneratorSettings(rfFreqMHz, powerDbm, vsgPort);

  WriteMarkerFile();
  // The marker file is only needed while the generator loads it.
  struct RemoveMarker {
    // Runs on any exit after the file was written, whether by return or by exception.
    ~RemoveMarker() { std::remove(kMarkerFile); }
  } removeMarker;
  ListClear();
  ClearGeneratorStore();
  int added = 0;
  // Two passes over names 1 to 10 add each name twice; when every add succeeds, added is 20 and is
  // passed on as the number of packet segments.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 1; k <= 10; ++k) {
      int index = 0;
      if (ListAdd(DirtyPacketListName(k).c_str(), 0.0, 0.0, &index) != 0) {
        RaiseKeep(ListErrorCode());
      }
      ++added;
    }
  }
  // A Failure from the load is raised again through RaiseKeep(1).
  try {
    LoadMultiSegmentWaveFile(waveFile.c_str(), kMarkerFile);
  } catch (const Failure&) {
    RaiseKeep(1);
  }

  PlaybackSteps steps;
  if (!BuildDirtyPacketSteps(added, powerDbm, vsgPort, steps)) {
    Raise(12, "Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() : Step number used is greater than the total step "
              "number\n");
  }
  if (int rc = ZREXT_MpsRxPer_PB(steps.waveformIndex.data(), steps.startLevelDbm.data(), steps.stopLevelDbm.data(),
                                 steps.stepDb.data(), steps.packetCount.data(), steps.vsgPort.data(), steps.Size(),
                                 kAckTimeoutUs, kCountAcks, kPlaybackOnly)) {
    // A nonzero return is offset by kExtensionCodeOffset and reported with the extension's last
    // error text.
    Raise(OffsetCode(rc, kExtensionCodeOffset),
          "[ZRapiExt] Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() fails to transmit the desired bluetooth dirty "
          "packet\nlastErr: %s\n",
          ZREXT_GetLastErr());
  }
}

}  // namespace

std::string DirtyPacketMarkerText() {
  std::string text = "L2_TX_MARKER_CLR_I14\n";
  // After the clear line, segments 0 to kDirtyPacketSegments - 1 are packets and the closing
  // segment follows at index kDirtyPacketSegments.
  for (int k = 0; k < kDirtyPacketSegments; ++k) AppendSegment(text, k, kPacketMarkerLength, kPacketSegmentLength);
  AppendSegment(text, kDirtyPacketSegments, kClosingMarkerLength, kClosingSegmentLength);
  return text;
}

std::string DirtyPacketDefaultWaveFile() {
  return (std::filesystem::path(kWaveformFolder) / "BT_LE_DirtyPacket.mod").string();
}

// With / as the separator, k = 3 gives ../Waveforms_ZR6050Ext/LETestRun3ab.mod.
std::string DirtyPacketListName(int k) {
  char name[128];
  std::snprintf(name, sizeof name, "..%c%s%cLETestRun%dab.mod", PathSeparator(), kWaveformFolder, PathSeparator(),
                k);
  return name;
}

bool BuildDirtyPacketSteps(int packetSegments, double powerDbm, int vsgPort, PlaybackSteps& steps) {
  steps = PlaybackSteps();
  if (packetSegments <= 0) return false;  // the budget would never be spent
  int budget = 0;
  // Each packet step is followed by one closing step at index packetSegments, except the step that
  // spends the last of the budget. With 20 segments the first pass adds 40 steps and reaches 1000;
  // the second stops after packet 9 at 1500, giving 30 packet and 29 closing steps, 59 in all.
  while (budget < kStepBudget) {
    for (int j = 0; j < packetSegments; ++j) {
      AppendStep(steps, j, powerDbm, kPacketsPerSegment, vsgPort);
      budget += kBudgetPerSegmentStep;
      if (budget >= kStepBudget) return true;
      AppendStep(steps, packetSegments, powerDbm, 1, vsgPort);
    }
    // The limit is checked only after a full pass, so one pass may go past kDirtyPacketMaxSteps
    // before this returns false; an early return on the budget skips the check.
    if (steps.Size() > kDirtyPacketMaxSteps) return false;
  }
  return true;
}

}  // namespace zr6050ext

extern "C" ZR6050EXT_API int ZR6050EXT_VsgPlayBluetoothDirtyPacket(double rfFreqMHz, double powerDbm, int vsgPort,
                                                                   const char* waveFileName) {
  return zr6050ext::RunExport([&] { zr6050ext::PlayDirtyPacket(rfFreqMHz, powerDbm, vsgPort, waveFileName); });
}
