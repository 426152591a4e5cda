// The waveform list behind the exported waveform exports: the ".mod" files a
// caller adds, in order, each with its power adjustment and measured
// peak-to-average ratio. Each operation clears the list's own error first
// and, on failure, writes listMessage and listErrorCode and returns the code.
#ifndef ZR6050EXT_WAVEFORM_WAVEFORM_LIST_H
#define ZR6050EXT_WAVEFORM_WAVEFORM_LIST_H

#include <string>
#include <vector>

namespace zr6050ext {

int ListAdd(const char* fileName, double peakAlignmentDb, double peakToAverageDb, int* index);
// The held name stays valid until the list changes.
int ListFileName(int index, const char** fileName);
int ListPeakAlignment(int index, double* peakAlignmentDb);
int ListPeakToAverage(int index, double* peakToAverageDb);
void ListClear();

// The list as its readers see it: the added names in order with their power
// adjustments (dB) and peak-to-average ratios (dB), the code and message of
// the last list operation (0 and empty after a success), and the files the
// last finalisation generated (empty until one, or after it failed).
const std::vector<std::string>& ListFiles();
const std::vector<double>& ListPeakAlignments();
const std::vector<double>& ListPeakToAverages();
int ListErrorCode();
const char* ListMessage();
const char* ListModFile();
const char* ListMarkerFile();

// Leaves the current export with the list's code and message.
[[noreturn]] void RaiseListFailure();

}  // namespace zr6050ext

#endif
