/*
 * Answers questions about the multi-analysis table and the last collected run, all read from the
 * shared context that State() returns. Lookups walk the table in order, so the first entry of a
 * type wins, and global packet numbers are mapped to entries by adding up captureCount along the
 * table. LookUpCountAndLength checks an analysis type against the signal's rate family and reports
 * failures through Report, which does not leave the function, so the outputs still get filled.
 * PlaceMultiAnalysisPacket turns a packet index into a sample range of the capture record.
 * CutMultiAnalysisPacket uses that range to hand out either a borrowed slice or, for MASK_40M, a
 * newly allocated three-band join built by JoinThreeBandPacket.
 */
#include "multianalysis/multi_analysis_lookup.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_state.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// Every function here reads the one shared multi-analysis context through this, so they all see
// the same table, offsets and side bands.
MultiAnalysisState& State() { return MultiAnalysisContext(); }

// Records a failure without leaving: the lookup goes on filling its outputs.
int Report(int code, const char* message) {
  SetMessage("%s", message);
  SetErrorCode(code);
  return code;
}

const char* const kRate11agMessage =
    "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched "
    "with the analysis type 11AG\n";
const char* const kRate11nMessage =
    "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched "
    "with the analysis type 11N\n";
const char* const kRate11bMessage =
    "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched "
    "with the analysis type 11B\n";

// A 20 MHz and a 40 MHz mask entry both serve the FFT and mask analyses; whichever comes first in
// the table is taken.
const MultiAnalysisEntry* FirstMaskEntry(const std::vector<MultiAnalysisEntry>& table) {
  for (const auto& entry : table) {
    if (entry.analysisType == MASK_20M || entry.analysisType == MASK_40M) return &entry;
  }
  return nullptr;
}

// Copies `count` samples (zeros where the source has no array).
void CopySamples(double* to, const double* from, long long start, int count) {
  // A missing source array gives zeros instead of a read, and `start` is used only when there is a
  // source.
  if (from == nullptr) {
    std::memset(to, 0, sizeof(double) * static_cast<std::size_t>(count));
  } else {
    std::memcpy(to, from + start, sizeof(double) * static_cast<std::size_t>(count));
  }
}

}  // namespace

// These accessors return views of the shared state as it stands, so a later New, add, Finish or
// AdoptCollectedRun changes what a held reference shows.
const std::vector<MultiAnalysisEntry>& MultiAnalysisTable() { return State().table; }

const MultiAnalysisSettings& MultiAnalysisSignal() { return State().settings; }

int MultiAnalysisPacketCount() { return State().captureCount; }

const std::vector<int>& MultiAnalysisPacketOffsets() { return State().captureOffsets; }

double LowerSideBandHz() { return State().sideBands.lowerHz; }

double UpperSideBandHz() { return State().sideBands.upperHz; }

const zrapiCapture* LowerSideBandCapture() { return State().sideBands.lower.get(); }

const zrapiCapture* UpperSideBandCapture() { return State().sideBands.upper.get(); }

bool ContainsAnalysisType(int analysisType) { return FirstEntryOfType(analysisType) != nullptr; }

const MultiAnalysisEntry* FirstEntryOfType(int analysisType) {
  return FirstEntryOfType(State().table, analysisType);
}

const MultiAnalysisEntry* FirstEntryOfType(const std::vector<MultiAnalysisEntry>& table,
                                           int analysisType) {
  for (const auto& entry : table) {
    if (entry.analysisType == analysisType) return &entry;
  }
  return nullptr;
}

int TotalPacketCount() {
  int total = 0;
  for (const auto& entry : State().table) total += entry.captureCount;
  return total;
}

// Walks the table with `first` as the global number of the entry's first packet. Example with
// captureCounts 2 and 3: packet 3 fails 3 < 2, then first becomes 2 and 3 < 5 holds, so the second
// entry is returned with index 1. Packet 5 falls through and gives null.
const MultiAnalysisEntry* EntryOfPacket(int packet, int* indexInEntry) {
  if (packet < 0) return nullptr;
  int first = 0;
  for (const auto& entry : State().table) {
    if (packet < first + entry.captureCount) {
      if (indexInEntry != nullptr) *indexInEntry = packet - first;
      return &entry;
    }
    first += entry.captureCount;
  }
  return nullptr;
}

bool PacketBelongsToType(int packet, int analysisType) {
  const MultiAnalysisEntry* entry = EntryOfPacket(packet);
  return entry != nullptr && entry->analysisType == analysisType;
}

int GetAnalysisCountAndLength(int analysisType, int* captureCount, int* captureLength) {
  const MultiAnalysisState& state = State();
  return LookUpCountAndLength(state.table, state.settings.dataRate, analysisType, captureCount,
                              captureLength);
}

int LookUpCountAndLength(const std::vector<MultiAnalysisEntry>& table, int dataRate,
                         int analysisType, int* captureCount, int* captureLength) {
  // Clearing first means the checks at the end see only errors raised by this lookup.
  ClearError();
  if (captureCount == nullptr || captureLength == nullptr) {
    return Report(1, "Error: GetAnalysisCountAndLength() => output is null pointer\n");
  }
  *captureCount = 0;
  *captureLength = 0;
  if (table.empty()) {
    return Report(12, "Error: GetAnalysisCountAndLength() => multi step table size is empty\n");
  }
  const RateFamily family = FamilyOfRate(dataRate);
  const MultiAnalysisEntry* entry = nullptr;
  switch (analysisType) {
    // The three modulation analyses all read the EVM entry; the only thing that tells them apart
    // is which rate family they accept.
    case ANALYSIS_11AG:
      if (family != RateFamily::kOfdm11ag) return Report(12, kRate11agMessage);
      entry = FirstEntryOfType(table, EVM);
      break;
    case ANALYSIS_11N:
      if (family != RateFamily::kOfdm11n) return Report(12, kRate11nMessage);
      entry = FirstEntryOfType(table, EVM);
      break;
    case ANALYSIS_11B:
      if (family != RateFamily::kDsssCck) return Report(12, kRate11bMessage);
      entry = FirstEntryOfType(table, EVM);
      break;
    case ANALYSIS_FFT:
    case ANALYSIS_MASK:
      entry = FirstMaskEntry(table);
      break;
    case ANALYSIS_POWER:
      entry = FirstEntryOfType(table, POWER);
      break;
    // This case reports the error but does not return, so its entry is still looked up and
    // LastErrorCode() still returns 12.
    case ANALYSIS_POWER_LTS:
      // Reported, but the entry is still looked up.
      if (family == RateFamily::kDsssCck || IsBluetoothFamily(family)) {
        Report(12,
               "Error: GetAnalysisCountAndLength() => data rate specified during capture is not "
               "supported in power LTS\n");
      }
      entry = FirstEntryOfType(table, POWER_LTS);
      break;
    case ANALYSIS_POWER_RAMP_11B:
      entry = FirstEntryOfType(table, POWER_RAMP);
      break;
    case ANALYSIS_SPECTRAL_11AG:
      if (family != RateFamily::kOfdm11ag) return Report(12, kRate11agMessage);
      entry = FirstEntryOfType(table, SPECTRUM);
      break;
    case ANALYSIS_SPECTRAL_11N_20M:
    case ANALYSIS_SPECTRAL_11N_40M:
    case ANALYSIS_SPECTRAL_11N_AUTO:
      if (family != RateFamily::kOfdm11n) return Report(12, kRate11nMessage);
      entry = FirstEntryOfType(table, SPECTRUM);
      break;
    // No entry is looked up, so the count stays 0 and the length ends as just the margin.
    default:
      Report(12, "Error: GetAnalysisCountAndLength() => not valid analysis type\n");
      break;
  }
  int lengthUs = 0;
  if (entry != nullptr) {
    *captureCount = entry->captureCount;
    lengthUs = entry->captureTime;
  }
  // The count and length checks run only when nothing has been reported yet, so an earlier message
  // is never overwritten by one of these.
  if (LastErrorCode() == 0) {
    if (*captureCount <= 0) Report(12, "Error: GetAnalysisCountAndLength() => invalid capture count\n");
    if (lengthUs <= 0) Report(12, "Error: GetAnalysisCountAndLength() => invalid capture length\n");
  }
  *captureLength = lengthUs + kCaptureMarginUs;
  return LastErrorCode();
}

MultiAnalysisPacketPlace PlaceMultiAnalysisPacket(const zrapiCapture& record, int index,
                                                  int lengthUs) {
  return PlaceMultiAnalysisPacket(State().captureOffsets, record, index, lengthUs);
}

MultiAnalysisPacketPlace PlaceMultiAnalysisPacket(const std::vector<int>& offsets,
                                                  const zrapiCapture& record, int index,
                                                  int lengthUs) {
  MultiAnalysisPacketPlace place;
  // The length is set before the range check, so callers can still print it for kNotInRun.
  // Example: lengthUs 103 gives 103 x 80 - 2 = 8238 samples.
  place.length = lengthUs * kSamplesPerUs - kDroppedSamplesPerPacket;
  if (index < 0 || index >= static_cast<int>(offsets.size())) {
    place.fault = PacketPlaceFault::kNotInRun;
    return place;
  }
  const std::size_t i = static_cast<std::size_t>(index);
  // Each packet before this one lost two samples in the record, so the start moves back by 2 x
  // index. Example: offset 16480 at index 1 gives 16478.
  place.start = static_cast<long long>(offsets[i]) - static_cast<long long>(kDroppedSamplesPerPacket) * index;
  // This check applies only when a next packet exists, and it uses integer microseconds, so a gap
  // of 8200 samples reports 102 µs. The last packet is checked only against the end of the record
  // below.
  if (i + 1 < offsets.size() && offsets[i + 1] - offsets[i] < lengthUs * kSamplesPerUs) {
    place.fault = PacketPlaceFault::kCapturedShorter;
    place.capturedUs = (offsets[i + 1] - offsets[i]) / kSamplesPerUs;
    return place;
  }
  // A non-positive length, a negative start, a range past numSamples or a record with no real
  // samples all give kOutsideRecord.
  if (place.length < 1 || place.start < 0 || place.start + place.length > record.numSamples ||
      record.realSamples == nullptr) {
    place.fault = PacketPlaceFault::kOutsideRecord;
  }
  return place;
}

void JoinThreeBandPacket(const zrapiCapture& record, long long centreStart, int length, int index,
                         int packets, double* re, double* im) {
  const MultiAnalysisState& state = State();
  // Raise is relied on to leave the function here, because the side-band captures are dereferenced
  // right after.
  if (!state.sideBands.lower || !state.sideBands.upper || state.sideBands.lower->realSamples == nullptr ||
      state.sideBands.upper->realSamples == nullptr) {
    Raise(9, "Error: No side-band capture found for MASK_40M. Call "
             "ZR6050EXT_FinishMultiAnalysisCapture() first\n");
  }
  const zrapiCapture& lower = *state.sideBands.lower;
  const zrapiCapture& upper = *state.sideBands.upper;
  // Each side-band capture must split into `packets` equal packets that lose the same two samples.
  // Example: 16480 samples over 2 packets gives 8240 - 2 = 8238, which must equal `length`.
  const int lowerLength = lower.numSamples / packets - kDroppedSamplesPerPacket;
  const int upperLength = upper.numSamples / packets - kDroppedSamplesPerPacket;
  if (lowerLength != upperLength || upperLength != length) {
    Raise(9, "Error: HT40 capture length are not matched\n");
  }
  if (index < 0 || index >= packets) {
    Raise(9, "Error: Packet %d is not in the side-band captures of MASK_40M (%d packets)\n", index,
          packets);
  }
  // Side-band packet i lies at i x its packet length: the side-band
  // captures hold their packets back to back, `length` samples apart.
  const long long sideStart = static_cast<long long>(length) * index;
  // The output is laid out as the centre band in [0, length), then the lower band in [length, 2 x
  // length), then the upper band in [2 x length, 3 x length).
  CopySamples(re, record.realSamples, centreStart, length);
  CopySamples(im, record.imagSamples, centreStart, length);
  CopySamples(re + length, lower.realSamples, sideStart, length);
  CopySamples(im + length, lower.imagSamples, sideStart, length);
  CopySamples(re + 2 * length, upper.realSamples, sideStart, length);
  CopySamples(im + 2 * length, upper.imagSamples, sideStart, length);
}

void CutMultiAnalysisPacket(const MultiAnalysisEntry& entry, int index, zrapiCapture& out,
                            bool& threeBand) {
  threeBand = false;
  const zrapiCapture* record = BoundHandle().capturedData;
  if (record == nullptr || record->realSamples == nullptr) Raise(9, "Error: data is null\n");
  // Uses the entry's current captureTime, so the kCapturedShorter check catches a table edited
  // after the run was captured.
  const int lengthUs = entry.captureTime + kCaptureMarginUs;
  const MultiAnalysisPacketPlace place = PlaceMultiAnalysisPacket(*record, index, lengthUs);
  // Each fault case calls Raise, which throws, so no case falls through to the slicing below.
  switch (place.fault) {
    case PacketPlaceFault::kNone:
      break;
    case PacketPlaceFault::kNotInRun:
      Raise(9, "Error: Packet %d is not in the last multi-analysis capture (%d packets)\n", index,
            static_cast<int>(State().captureOffsets.size()));
    case PacketPlaceFault::kCapturedShorter:
      Raise(9,
            "Error: Packet %d of the last multi-analysis capture is %d us long, shorter than the %d "
            "us its entry asks for. Capture again\n",
            index, place.capturedUs, lengthUs);
    case PacketPlaceFault::kOutsideRecord:
      Raise(9, "Error: Packet %d does not lie in the capture record (%d samples)\n", index,
            record->numSamples);
  }
  // Every type except MASK_40M only points into the record. The record keeps owning the arrays,
  // and the imaginary pointer stays null when the record has none.
  if (entry.analysisType != MASK_40M) {
    out.numSamples = place.length;
    out.realSamples = record->realSamples + place.start;
    out.imagSamples = record->imagSamples != nullptr ? record->imagSamples + place.start : nullptr;
    return;
  }
  const int total = 3 * place.length;
  // calloc zero-fills the buffers, so any band that CopySamples cannot fill still holds defined
  // values.
  auto* re = static_cast<double*>(std::calloc(static_cast<std::size_t>(total), sizeof(double)));
  auto* im = static_cast<double*>(std::calloc(static_cast<std::size_t>(total), sizeof(double)));
  // Frees whichever of the two allocations succeeded before raising, so nothing is left for the
  // caller to free.
  if (re == nullptr || im == nullptr) {
    std::free(re);
    std::free(im);
    Raise(1, "Error: Fails to create an data capture object\n");
  }
  // From here on the arrays are the caller's, whatever the join finds.
  out.numSamples = total;
  out.realSamples = re;
  out.imagSamples = im;
  threeBand = true;
  const MultiAnalysisState& state = State();
  out.freqSide1Hz = state.sideBands.lowerHz;
  // The centre carrier comes from the signal's MHz setting, while the side-band carriers are
  // already stored in Hz.
  out.freqCenterHz = state.settings.freqMHz * 1e6;
  out.freqSide2Hz = state.sideBands.upperHz;
  out.SetCaptureType(1);
  // entry.captureCount is the packet count the side-band captures were taken with, which is what
  // the join divides their length by.
  JoinThreeBandPacket(*record, place.start, place.length, index, entry.captureCount, re, im);
}

}  // namespace zr6050ext
