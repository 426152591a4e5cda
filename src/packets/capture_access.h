// Taking single packets out of the last capture and saving them to files.
#ifndef ZR6050EXT_PACKETS_CAPTURE_ACCESS_H
#define ZR6050EXT_PACKETS_CAPTURE_ACCESS_H

#include <string>

#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {

// Packet captureIndex of the last plain capture (g_captureCnt > 0), or
// global packet captureIndex of the last multi-analysis capture, as a
// capture object (see ZR6050EXT_GetSpecificCapture). Throws on failure.
void GetSpecificCapture(int captureIndex, zrapiCapture* dataOnSpecificSegment,
                        ZR6050EXT_FLAG* isHT40Capture);

// Name of the file of one packet: `suffix` ("_3" or "_evm_3") goes before
// the first "." of fileName, or before ".sig" added to a name without one.
std::string CaptureFileName(const char* fileName, const std::string& suffix);

// File-name stem of a packet of a multi-analysis entry ("evm_3"; an entry of
// a kind outside 0..6, which the table keeps, gives "type9_3").
std::string MultiAnalysisStem(int analysisType, int packetIndex);

// Saves one packet (captureIndex >= 0) or every packet (negative) of the
// last capture, one file per packet. Throws on failure.
void SaveCapture(const char* fileName, int captureIndex);

}  // namespace zr6050ext

#endif
