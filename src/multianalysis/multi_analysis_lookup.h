// The multi-analysis table as the rest of the library sees it: which entry
// owns a packet, which packets an analysis type takes, and where a packet of
// the last multi-analysis capture lies in the capture record.
//
// Packets of a table are numbered globally one entry after the other in
// table order (entry 0's packets first); packet i of an entry is packet i of
// the captured sequence, cut to the entry's own capture length.
#ifndef ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_LOOKUP_H
#define ZR6050EXT_MULTIANALYSIS_MULTI_ANALYSIS_LOOKUP_H

#include <vector>

class zrapiCapture;

namespace zr6050ext {

// One declared analysis: its MULTI_ANALYSIS_TYPE, the capture time of one
// packet in µs (captured 3 µs longer) and the packets it needs.
struct MultiAnalysisEntry {
  int analysisType = 0;
  int captureTime = 0;
  int captureCount = 0;
};

// The signal all entries share, as given to ZR6050EXT_NewMultiAnalysisCapture.
struct MultiAnalysisSettings {
  int dataRate = 0;
  double freqMHz = 0.0;
  double rmsPowerLevel = 0.0;
  int skipPktCnt = 0;
  int rfPort = 0;
  double triggerLevel = 0.0;
};


// The table in the order the entries were added, and the signal they share,
// as the last ZR6050EXT_NewMultiAnalysisCapture and the adds after it left them.
const std::vector<MultiAnalysisEntry>& MultiAnalysisTable();
const MultiAnalysisSettings& MultiAnalysisSignal();
// Packets of the last run: those the last Initiate armed, then those its
// Finish collected; 0 when there is none.
int MultiAnalysisPacketCount();
// Where the packets of the last collected run start in the capture record,
// one sample offset per packet (see PlaceMultiAnalysisPacket).
const std::vector<int>& MultiAnalysisPacketOffsets();
// Carrier frequencies (Hz) of the side-band captures a MASK_40M entry took:
// lower and upper; 0 before the side-band procedure has run.
double LowerSideBandHz();
double UpperSideBandHz();
// The side-band captures themselves, or null before the procedure took them.
const zrapiCapture* LowerSideBandCapture();
const zrapiCapture* UpperSideBandCapture();

// True when an entry of this MULTI_ANALYSIS_TYPE is in the table.
bool ContainsAnalysisType(int analysisType);
// First entry of the type in table order, or null.
const MultiAnalysisEntry* FirstEntryOfType(int analysisType);
const MultiAnalysisEntry* FirstEntryOfType(const std::vector<MultiAnalysisEntry>& table,
                                           int analysisType);
// Sum of captureCount over the table (0 when empty).
int TotalPacketCount();
// The entry that owns global packet `packet` and the packet's index within
// it; null for a negative packet or one at or beyond the total.
const MultiAnalysisEntry* EntryOfPacket(int packet, int* indexInEntry = nullptr);
// True when global packet `packet` belongs to an entry of this type.
bool PacketBelongsToType(int packet, int analysisType);

// For an analysis of AnalysisEnum type: the number of packets to analyse and
// their capture length in µs (captureTime + 3). Clears the error state first;
// returns 0, or 12 with its message in the context (without throwing). The
// outputs are filled as far as the rules allow even when 12 is returned (a
// power-on-LTS lookup at a wrong data rate still finds its entry).
int GetAnalysisCountAndLength(int analysisType, int* captureCount, int* captureLength);
// The same rules for any table and signal rate: GetAnalysisCountAndLength
// asks them for the table and rate of the last New.
int LookUpCountAndLength(const std::vector<MultiAnalysisEntry>& table, int dataRate,
                         int analysisType, int* captureCount, int* captureLength);

// Where packet `index` of the last collected multi-analysis sequence lies
// in the capture record when cut to a capture length of lengthUs µs: from
// sample offsets[index] - 2 x index, lengthUs x 80 - 2 samples. A packet
// reaches up to the start of the next one (the last one up to the end of
// the record); a cut longer than that would take samples of another packet
// or read past the record. Shared by the analysis engine and capture access,
// which each report a fault in their own words.
enum class PacketPlaceFault {
  kNone,
  kNotInRun,         // index outside the packets of the last run
  kCapturedShorter,  // captured shorter than lengthUs (a table changed since)
  kOutsideRecord,    // the cut does not lie inside the record
};
struct MultiAnalysisPacketPlace {
  PacketPlaceFault fault = PacketPlaceFault::kNone;
  long long start = 0;  // first sample in the record
  int length = 0;       // samples of the cut
  int capturedUs = 0;   // how long the packet was captured (kCapturedShorter)
};
MultiAnalysisPacketPlace PlaceMultiAnalysisPacket(const zrapiCapture& record, int index,
                                                  int lengthUs);
// The same for the packet offsets of any run.
MultiAnalysisPacketPlace PlaceMultiAnalysisPacket(const std::vector<int>& offsets,
                                                  const zrapiCapture& record, int index,
                                                  int lengthUs);

// Joins the three bands of a 40 MHz mask packet into re and im (3 x length
// samples each): `length` samples of the record from centreStart, then
// packet `index` of the lower and of the upper side-band capture. The
// side-band captures are plain captures of `packets` packets back to back,
// so their packet i starts at i x their packet length. Fails with 9 when
// there are no side-band captures or their packets are not `length` samples
// long ("Error: HT40 capture length are not matched\n").
void JoinThreeBandPacket(const zrapiCapture& record, long long centreStart, int length, int index,
                         int packets, double* re, double* im);

// Packet `index` of an entry of the last collected multi-analysis capture,
// cut to the entry's capture length ((captureTime + 3) x 80 - 2 samples).
// Any entry but MASK_40M: `out` borrows the record's arrays (set its pointers
// to null before destroying it). MASK_40M: `out` gets two malloc'd arrays of
// three bands (centre, lower, upper side band) that the caller frees, capture
// type 1 and the three band frequencies, and threeBand is set; threeBand is
// set exactly when the arrays were allocated, also when the join then fails.
// Fails (throws, message and code in the context) when the packet is not in
// the record: an index beyond the last run, a record that is shorter, or a
// packet captured shorter than the entry now asks.
void CutMultiAnalysisPacket(const MultiAnalysisEntry& entry, int index, zrapiCapture& out,
                            bool& threeBand);

}  // namespace zr6050ext

#endif
