// Unpacking an analysis result object into the measurement store: every
// member the result class carries, filed under its measurement name.
#ifndef ZR6050EXT_ANALYSIS_RESULT_UNPACKER_H
#define ZR6050EXT_ANALYSIS_RESULT_UNPACKER_H

class zrapiResult;

namespace zr6050ext {

// Files every member of the result under its measurement name; returns 0 or
// the code it raised (message in the context).
int UnpackResult(int analysisType, zrapiResult* result, int captureType);

}  // namespace zr6050ext

#endif
