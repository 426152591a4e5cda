// The waveform list and its exports: ZR6050EXT_NewMultiSegmentWaveform,
// ZR6050EXT_AddWaveform, ZR6050EXT_ClearAllWaveform and
// ZR6050EXT_FinalizeMultiSegmentWaveform.
#include "waveform/waveform_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "waveform/single_segment_playback.h"
#include "frame/call_frame.h"
#include "waveform/waveform_state.h"
#include "waveform/waveform_generator.h"
#include "zr6050ext/zr6050ext.h"
#include "zrcommon/bounded_format.h"

namespace zr6050ext {
namespace {

// Every helper below reaches the single process-wide list through this accessor, so all list
// operations share one message, one code and the same parallel vectors.
WaveformListState& List() { return WaveformListContext(); }

// Run first by each list operation, so a failure's message and code survive only until the next
// list operation, and a success leaves code 0 and an empty message.
void BeginListOperation() {
  WaveformListState& list = List();
  std::memset(list.listMessage, 0, sizeof list.listMessage);
  list.listErrorCode = 0;
}

// The format attribute lets the compiler check each caller's arguments against its printf format,
// such as the %d index and count in the getters' messages.
int ListFail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats into the fixed-size message buffer, bounded by its size, then records the code and
// returns it so a caller can write return ListFail(...).
int ListFail(int code, const char* format, ...) {
  WaveformListState& list = List();
  va_list args;
  va_start(args, format);
  zrcommon::FormatIntoV(list.listMessage, sizeof list.listMessage, format, args);
  va_end(args);
  list.listErrorCode = code;
  return code;
}

// Getters compare the index as an unsigned number, so a negative index is
// out of range too.
bool Holds(int index, std::size_t count) { return static_cast<unsigned>(index) < count; }

// The three vectors grow and shrink together, so the name vector's size is the entry count of all
// three; it never exceeds 32, so the cast to int cannot overflow.
int HeldCount() { return static_cast<int>(List().waveformFiles.size()); }

// snprintf bounds the copy to the 260-byte buffer, so a longer name keeps its first 259 characters
// and its terminator.
void CopyName(char (&target)[kListFileNameSize], const char* name) {
  std::snprintf(target, sizeof target, "%s", name);
}

}  // namespace

// Checks run in order (null name, null index, full list), each refused with code 12 and the list
// left unchanged. A name already held is accepted again as a new entry. The new entry's index is
// the old count, e.g. the third add returns 2.
int ListAdd(const char* fileName, double peakAlignmentDb, double peakToAverageDb, int* index) {
  BeginListOperation();
  if (fileName == nullptr) return ListFail(12, "Error: waveform file name is null\n");
  if (index == nullptr) return ListFail(12, "Error: indexWaveform parameter is null\n");
  WaveformListState& list = List();
  // With >= the 32nd add is still accepted and the 33rd is refused.
  if (list.waveformFiles.size() >= kListMaxWaveforms) {
    return ListFail(12, "Error: The maximum number of wave form can be added is 32\n");
  }
  list.waveformFiles.emplace_back(fileName);
  list.peakAlignments.push_back(peakAlignmentDb);
  list.peakToAverages.push_back(peakToAverageDb);
  *index = HeldCount() - 1;
  return 0;
}

// On success the pointer refers to the list's own string. On failure *fileName is left untouched
// and the message reports the index as given, e.g. index 5 with 3 held reads "(5) ... (3)", and
// index -1 reads "(-1)".
int ListFileName(int index, const char** fileName) {
  BeginListOperation();
  if (!Holds(index, List().waveformFiles.size())) {
    return ListFail(12, "Error: The file name index (%d) exceeds the number of file (%d) stored\n", index,
                    HeldCount());
  }
  *fileName = List().waveformFiles[static_cast<std::size_t>(index)].c_str();
  return 0;
}

// Same check and failure pattern as the name getter, but bounded by this vector's own size.
int ListPeakAlignment(int index, double* peakAlignmentDb) {
  BeginListOperation();
  const auto& values = List().peakAlignments;
  if (!Holds(index, values.size())) {
    return ListFail(12, "Error: The index (%d) exceeds the number of element for peak alignment (%d) stored\n",
                    index, static_cast<int>(values.size()));
  }
  *peakAlignmentDb = values[static_cast<std::size_t>(index)];
  return 0;
}

int ListPeakToAverage(int index, double* peakToAverageDb) {
  BeginListOperation();
  const auto& values = List().peakToAverages;
  if (!Holds(index, values.size())) {
    return ListFail(12,
                    "Error: The index (%d) exceeds the number of element for peak to Average ratio (%d) stored\n",
                    index, static_cast<int>(values.size()));
  }
  *peakToAverageDb = values[static_cast<std::size_t>(index)];
  return 0;
}

const std::vector<std::string>& ListFiles() { return List().waveformFiles; }

const std::vector<double>& ListPeakAlignments() { return List().peakAlignments; }

const std::vector<double>& ListPeakToAverages() { return List().peakToAverages; }

int ListErrorCode() { return List().listErrorCode; }

const char* ListMessage() { return List().listMessage; }

// Set by ZR6050EXT_NewMultiSegmentWaveform, zeroed at the end of a successful finalisation and
// left as they are when a finalisation raises.
const char* ListModFile() { return List().waveformModFile; }

const char* ListMarkerFile() { return List().waveformMarkerFile; }

// Clears the entries and the error but keeps the ".mod" and marker file names.
void ListClear() {
  BeginListOperation();
  WaveformListState& list = List();
  list.waveformFiles.clear();
  list.peakAlignments.clear();
  list.peakToAverages.clear();
}

// Meant to run right after a list operation returned non-zero, so the export leaves with that
// operation's code and text.
void RaiseListFailure() { RaiseText(List().listErrorCode, List().listMessage); }

}  // namespace zr6050ext

using namespace zr6050ext;

// Sets the relative output names a later finalisation writes and loads, then empties both the list
// and the generator's store. Without this call the names stay empty, as they are after a
// successful finalisation.
extern "C" ZR6050EXT_API int ZR6050EXT_NewMultiSegmentWaveform(void) {
  return RunExport([] {
    CopyName(List().waveformModFile, "multiSegmentWaveform.mod");
    CopyName(List().waveformMarkerFile, "multiSegmentWaveform.txt");
    ListClear();
    ClearGeneratorStore();
  });
}

// The generator loads, checks and stores the file first, and only a success is added to the list,
// with power adjustment 0 and the measured first-burst peak-to-average ratio. A generator code rc
// leaves as 3000 + rc, e.g. a load failure (3) gives 3003. The more-than-one-stream code (4) gives
// 3004 with its own text.
extern "C" ZR6050EXT_API int ZR6050EXT_AddWaveform(const char* waveformFileName, int* indexWaveform) {
  return RunExport([&] {
    if (waveformFileName == nullptr) Raise(12, "Error: waveform file name is null\n");
    AddedWaveform measured;
    if (int rc = AddGeneratorWaveform(waveformFileName, measured)) {
      if (rc == kMswfMoreThanOneStream) {
        Raise(3000 + rc,
              "Error: The data rate ( not supported data rate MCS8-MCS31 ) for the wave file '%s' is not supported "
              "in ZR6050\n",
              waveformFileName);
      }
      RaiseKeep(3000 + rc);
    }
    if (ListAdd(waveformFileName, 0.0, measured.burstPeakToAverageDb, indexWaveform) != 0) RaiseListFailure();
  });
}

// Empties the list and the store together but keeps the output names, so a new round of adds can
// still be finalised.
extern "C" ZR6050EXT_API int ZR6050EXT_ClearAllWaveform(void) {
  return RunExport([] {
    ListClear();
    ClearGeneratorStore();
  });
}

// Needs an initialised library and at least one added file. It generates the ".mod" and marker
// files from the list in added order, then loads them. The marker file is deleted after the load
// in both outcomes. The ".mod" file stays on disk.
extern "C" ZR6050EXT_API int ZR6050EXT_FinalizeMultiSegmentWaveform(void) {
  return RunExport([] {
    RequireInitialised();
    const int count = HeldCount();
    if (count == 0) Raise(12, "Error: No input file. Need to add wave file by using ZR6050EXT_AddWaveform(...)\n");
    std::vector<const char*> names(static_cast<std::size_t>(count));
    std::vector<double> alignments(static_cast<std::size_t>(count));
    // Every segment is handed an overlap of 0 us.
    const std::vector<int> overlaps(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // The getters re-check each index, so a failing one leaves with the list's own code and
      // message. The pointers stay valid because nothing changes the list before the generator
      // call.
      if (ListFileName(i, &names[at]) != 0 || ListPeakAlignment(i, &alignments[at]) != 0) RaiseListFailure();
    }
    WaveformListState& list = List();
    int totalLengthUs = 0;
    int remainingUs = 0;
    // A marker file that could not be written would leave an older one, or
    // none, beside the new ".mod" file: the generator must not load that.
    bool markerWritten = false;
    // Code 14 covers both a generator failure and a marker file that was not written, so a stale
    // or missing marker file never reaches the load.
    if (GenerateMultiSegmentWaveform(list.waveformModFile, count, names.data(), alignments.data(), overlaps.data(),
                                     &totalLengthUs, &remainingUs, 1, &markerWritten) != 0 ||
        !markerWritten) {
      Raise(14, "Error: Fail to generate multi segment waveform file and marker file\n");
    }
    try {
      LoadMultiSegmentWaveFile(list.waveformModFile, list.waveformMarkerFile);
    } catch (const Failure&) {
      std::remove(list.waveformMarkerFile);
      throw;
    }
    std::remove(list.waveformMarkerFile);
    // Only the output names are zeroed; the list entries and the stored records remain for another
    // round.
    std::memset(list.waveformModFile, 0, sizeof list.waveformModFile);
    std::memset(list.waveformMarkerFile, 0, sizeof list.waveformMarkerFile);
  });
}
