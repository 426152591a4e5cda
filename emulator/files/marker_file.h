// Marker files of the generator: one command per line telling where the
// segments of a multi-segment waveform lie in sample memory and where the
// marker outputs fire.
//
// Commands (positions and lengths in samples at 80 MS/s):
//   L2_TX_MARKER_CLR_I14 | _Q14 | _Q15          clear that marker line's pulses
//   L2_TX_MARKER_SET_I14=<pos>,<len>            a marker pulse (also _Q14, _Q15)
//   L1_VSG_REG_SET:0=0x<reg>,0x<len/16><start/16>
//       segment register 0x10..0x2F (segment reg - 0x10); the value's low
//       four hex digits are the start, the digits before them the length,
//       both in units of 16 samples
//   L1_VSG_REG_PRS_MLT_SET=0x<reg>,0x<start>,0x<len>,0x<mode>,0x<reserved>
//       segment register 0x7E00..0x7EFC in steps of 4 (segment
//       (reg - 0x7E00) / 4); start and length as 32-bit patterns
//   # comment, and empty lines
// A file uses one register layout; segments are numbered by their register.
#ifndef ZREMU_FILES_MARKER_FILE_H
#define ZREMU_FILES_MARKER_FILE_H

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

enum class MarkerLine { I14, Q14, Q15 };

struct MarkerPulse {
  MarkerLine line = MarkerLine::I14;
  std::int64_t position = 0;
  std::int64_t length = 0;
};

struct GeneratorSegment {
  int index = 0;            // segment number given by the register
  int registerNumber = 0;
  std::int64_t start = 0;   // first sample in the waveform
  std::int64_t length = 0;  // samples
  int lineNumber = 0;       // 1-based line of the register command
};

struct MarkerFileContents {
  std::vector<GeneratorSegment> segments;  // in file order
  std::vector<MarkerPulse> markers;        // pulses in force after the last line
};

// Parses marker text for a waveform of waveformSamples samples. Returns 0,
// or non-zero with error "<sourceName>:<line>: <reason>". A segment must lie
// wholly inside the waveform.
int ParseMarkerText(const std::string& text, const std::string& sourceName, std::int64_t waveformSamples,
                    MarkerFileContents& contents, std::string& error);

// The same for a file on disk.
int LoadMarkerFile(const char* fileName, std::int64_t waveformSamples, MarkerFileContents& contents,
                   std::string& error);

}  // namespace emu

#endif
