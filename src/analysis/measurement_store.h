// The measurement store: every named result since it was last emptied, one
// element per result set, in four maps keyed by case-sensitive name.
#ifndef ZR6050EXT_ANALYSIS_MEASUREMENT_STORE_H
#define ZR6050EXT_ANALYSIS_MEASUREMENT_STORE_H

#include <map>
#include <string>
#include <vector>

class zrapiMeasurement;
class zrapiResult;

namespace zr6050ext {

struct MeasurementStore {
  std::map<std::string, std::vector<std::vector<double>>, std::less<>> realValues;
  std::map<std::string, std::vector<std::vector<double>>, std::less<>> imagValues;
  std::map<std::string, std::vector<int>, std::less<>> intValues;
  std::map<std::string, std::vector<std::string>, std::less<>> stringValues;
};

enum class StoreMap { Real, Imag, Int, String };

// Filing always appends one result set to the name.
void FileRealVector(const char* name, const zrapiMeasurement& measurement, bool firstOnly);
void FileImagVector(const char* name, const zrapiMeasurement& measurement);
void FileScalar(const char* name, double value);
void FileInt(const char* name, int value);
void FileString(const char* name, const char* text);
void RemoveMeasurement(StoreMap map, const char* name);
// ANALYSIS_FFT removes only the spectrum names; any other type empties all.
void ClearMeasurementStores(int analysisType);
// Files every member of the result under its measurement name; returns 0 or
// the code it raised (message in the context).
int UnpackResult(int analysisType, zrapiResult* result, int captureType);
// Element-wise average of a vector measurement over all result sets, by its
// averaging kind; returns 0 or a code with its message.
int AverageVectorMeasurement(const char* name, double* out, int outSize);

}  // namespace zr6050ext

#endif
