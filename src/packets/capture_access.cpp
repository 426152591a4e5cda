#include "packets/capture_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// The file-name buffers of a saved capture: the part of the caller's name
// before the first "." and the whole name. Names are checked against these
// before anything is written, so no file of a set is left half-named.
constexpr std::size_t kMaxNamePrefix = 254;
constexpr std::size_t kMaxFileName = 1000;

const char* const kIndexMessage =
    "Error: Specific capture index (%d) is greater than or equal to the total capture count (%d)\n";

// Packet i of a plain capture of C packets in a record of N samples: every
// packet occupies N / C - 2 samples, back to back from the record's start.
void CutPlainPacket(const zrapiCapture& record, int index, zrapiCapture& out) {
  const int length = record.numSamples / g_captureCnt - kDroppedSamplesPerPacket;
  if (length < 1) {
    Raise(9, "Error: The capture record (%d samples) is too short for %d packets\n",
          record.numSamples, g_captureCnt);
  }
  const long long start = static_cast<long long>(index) * length;
  out.numSamples = length;
  out.realSamples = record.realSamples + start;
  out.imagSamples = record.imagSamples != nullptr ? record.imagSamples + start : nullptr;
}

void RequireFileNameFits(const char* fileName) {
  const std::size_t prefix = std::strcspn(fileName, ".");
  const std::size_t whole = std::strlen(fileName);
  if (prefix > kMaxNamePrefix || whole > kMaxFileName) {
    Raise(12,
          "Error: fileName is too long. The part before the first '.' may have at most %d "
          "characters and the whole name at most %d\n",
          static_cast<int>(kMaxNamePrefix), static_cast<int>(kMaxFileName));
  }
}

// Saves the packet now in `packet` and gives its arrays back: a three-band
// packet's own arrays are freed, borrowed ones only detached.
void SavePacket(zrapiCapture& packet, bool ownsArrays, const std::string& name) {
  const int rc = packet.Save(name.c_str());
  if (ownsArrays) {
    std::free(packet.realSamples);
    std::free(packet.imagSamples);
  }
  packet.realSamples = nullptr;
  packet.imagSamples = nullptr;
  packet.numSamples = 0;
  if (rc != 0) Raise(OffsetCode(rc, kInstrumentCodeOffset), "Error: Fail to save the capture to the file '%s'\n", name.c_str());
}

// Cuts a packet and saves it; frees what the cut allocated even when the
// cut fails half-way.
void CutAndSave(int packet, zrapiCapture& capture, const std::string& name) {
  ZR6050EXT_FLAG threeBand = 0;
  const int rc = RunExport([&] { GetSpecificCapture(packet, &capture, &threeBand); });
  if (rc != 0) {
    if (threeBand != 0) {
      std::free(capture.realSamples);
      std::free(capture.imagSamples);
    }
    capture.realSamples = nullptr;
    capture.imagSamples = nullptr;
    RaiseKeep(rc);
  }
  SavePacket(capture, threeBand != 0, name);
}

}  // namespace

void GetSpecificCapture(int captureIndex, zrapiCapture* out, ZR6050EXT_FLAG* isHT40Capture) {
  if (isHT40Capture == nullptr) {
    Raise(12, "Error: isHT40Capture is null. Need to provide a flag for the HT40 capture\n");
  }
  *isHT40Capture = 0;
  if (out == nullptr) Raise(12, "Error: dataOnSpecificSegment is null. Need to create this object\n");
  const MultiAnalysisEntry* entry = nullptr;
  int indexInEntry = 0;
  if (g_captureCnt > 0) {
    if (captureIndex < 0 || captureIndex >= g_captureCnt) Raise(12, kIndexMessage, captureIndex, g_captureCnt);
  } else {
    if (TotalPacketCount() < 1) Raise(9, "Error: Invalid data capture. Capture count is 0\n");
    entry = EntryOfPacket(captureIndex, &indexInEntry);
    if (entry == nullptr) Raise(12, kIndexMessage, captureIndex, MultiAnalysisPacketCount());
  }
  RequireCaptureRecord();
  const zrapiCapture* record = BoundHandle().capturedData;
  if (record == nullptr || record->realSamples == nullptr) Raise(9, "Error: data is null\n");
  if (record->numSamples < 1) Raise(9, "Error: Invalid data capture. Capture data length is 0\n");

  out->freqSide1Hz = record->freqSide1Hz;
  out->freqCenterHz = record->freqCenterHz;
  out->freqSide2Hz = record->freqSide2Hz;
  out->sampleRate = record->sampleRate;
  out->SetCaptureType(record->GetCaptureType());
  if (entry == nullptr) {
    CutPlainPacket(*record, captureIndex, *out);
    return;
  }
  bool threeBand = false;
  struct FlagOnExit {
    bool& from;
    ZR6050EXT_FLAG* to;
    ~FlagOnExit() { *to = from ? 1 : 0; }
  } flag{threeBand, isHT40Capture};
  CutMultiAnalysisPacket(*entry, indexInEntry, *out, threeBand);
}

// "_" + part, built by appending: GCC 12 at -O3 warns falsely (-Wrestrict)
// on the inlined operator+ of a literal and a temporary string.
namespace {
std::string Underscored(const std::string& part) {
  std::string suffix = "_";
  suffix += part;
  return suffix;
}
}  // namespace

std::string CaptureFileName(const char* fileName, const std::string& suffix) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on the
  // inlined operator+ chain of temporaries.
  const char* dot = std::strchr(fileName, '.');
  std::string name = dot == nullptr ? std::string(fileName)
                                    : std::string(fileName, static_cast<std::size_t>(dot - fileName));
  name += suffix;
  name += dot == nullptr ? ".sig" : dot;
  return name;
}

std::string MultiAnalysisStem(int analysisType, int packetIndex) {
  static const char* const kStems[] = {"evm_%d",   "mask_20m_%d",   "mask_40m_%d", "power_%d",
                                       "power_ramp_%d", "power_lts_%d", "spectrum_%d"};
  char stem[32];
  if (analysisType >= 0 && analysisType < static_cast<int>(std::size(kStems))) {
    std::snprintf(stem, sizeof stem, kStems[analysisType], packetIndex);
  } else {
    // Entries of an unknown kind are kept by the table; name them by number.
    std::snprintf(stem, sizeof stem, "type%d_%d", analysisType, packetIndex);
  }
  return stem;
}

void SaveCapture(const char* fileName, int captureIndex) {
  if (fileName == nullptr) {
    Raise(12, "Error: fileName is null. Need to provide file name to save the captured data\n");
  }
  RequireFileNameFits(fileName);
  const bool plain = g_captureCnt > 0;
  const int captured = plain ? g_captureCnt : MultiAnalysisPacketCount();
  int first = captureIndex;
  int last = captureIndex;
  if (captureIndex < 0) {
    if (captured <= 0) Raise(9, "Error: No capture found\n");
    first = 0;
    last = captured - 1;
  } else if (captureIndex >= captured) {
    Raise(9, "Error: The specified capture index (%d) is greater than the captured number\n",
          captureIndex);
  }
  zrapiCapture capture;
  for (int k = first; k <= last; ++k) {
    if (plain) {
      CutAndSave(k, capture, CaptureFileName(fileName, Underscored(std::to_string(k))));
      continue;
    }
    // One file per entry that has a packet k, cut to that entry's length.
    int entryFirst = 0;
    for (const auto& entry : MultiAnalysisTable()) {
      if (entry.captureCount > k) {
        CutAndSave(entryFirst + k, capture,
                   CaptureFileName(fileName, Underscored(MultiAnalysisStem(entry.analysisType, k))));
      }
      entryFirst += entry.captureCount;
    }
  }
}

}  // namespace zr6050ext

extern "C" ZR6050EXT_API int ZR6050EXT_GetSpecificCapture(int captureIndex,
                                                          zrapiCapture* dataOnSpecificSegment,
                                                          ZR6050EXT_FLAG* isHT40Capture) {
  return zr6050ext::RunExport([&] {
    zr6050ext::RequireInitialised();
    zr6050ext::GetSpecificCapture(captureIndex, dataOnSpecificSegment, isHT40Capture);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_SaveCapture(const char* fileName, int captureIndex) {
  return zr6050ext::RunExport([&] {
    zr6050ext::RequireInitialised();
    zr6050ext::SaveCapture(fileName, captureIndex);
  });
}
