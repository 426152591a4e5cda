/*
 * Plans a multi-segment waveform without touching samples or files. PlanMultiSegmentWaveform walks
 * the entries in order and places each known record's block with ComputeBlockPositions at a
 * running sample offset. It pulls the block back by any overlap and appends its marker-file lines
 * for the register bank that LayoutOfMode picks. The running offset and the current register are
 * the only state carried from block to block.
 */
#include "waveform/marker_layout.h"
#include "zrcommon/bounded_format.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace zr6050ext {
namespace {

// Offsets of a burst block around the burst (samples). The I14 marker opens
// 464 samples before the burst and closes 121 after it; the segment reaches
// 80 samples further out on each side, so the generator has settled before
// the marker fires.
constexpr int kBurstMarkerLead = 464;
// 585 is 464 + 121, so the I14 marker ends 121 samples after the burst whatever the burst's
// length.
constexpr int kBurstMarkerExtra = 585;
constexpr int kBurstQ14Lead = 344;
constexpr int kBurstQ15Lag = 184;
constexpr int kSegmentGuard = 80;
constexpr int kMinHeadGap = 544;  // kBurstMarkerLead + kSegmentGuard: segment start inside the file
constexpr int kMinTailGap = 200;
// A whole block's markers sit 80 and 160 samples inside the segment; Q15
// fires 560 samples before its end.
constexpr int kWholeQ14Offset = 160;
constexpr int kWholeQ15Lead = 560;
constexpr int kWholeBlockUnit = 50000;

void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const std::size_t written = zrcommon::FormatIntoV(line, sizeof line, format, args);
  va_end(args);
  text.append(line, written);
}

// Keeps the low 32 bits of a 64-bit value as a two's-complement int32, wrapping modulo 2^32.
std::int32_t Narrow(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

unsigned Bits(std::int32_t value) { return static_cast<unsigned>(value); }

}  // namespace

// Layout 0 spans registers 0x10 to 0x2F by 1 (32 blocks) and layout 1 spans 0x7E00 to 0x7EFC by 4
// (64 blocks); any other mode steps by 0, so its register never runs out.
MarkerLayout LayoutOfMode(int markerMode) {
  switch (markerMode) {
    case 0:
      return {0, 0x10, 1, 0x2F, 20};
    case 1:
      return {1, 0x7E00, 4, 0x7EFC, 25};
    default:
      return {markerMode, 16, 0, 16, 16};
  }
}

// A length of 0 also counts as whole; 100000 samples is a whole block, 100001 a burst block.
bool IsWholeBlock(const WaveformShape& shape) { return shape.sampleCount % kWholeBlockUnit == 0; }

// Worked burst block at offset 0 with 8000 samples, head gap 1000 and tail gap 500: marker 536 for
// 7085, ending 121 past the burst end at 7500; Q14 at 656, Q15 at 7316, segment 456 for 7245.
BlockPositions ComputeBlockPositions(const WaveformShape& shape, std::int32_t runningOffset) {
  const std::int64_t t0 = runningOffset;
  const std::int64_t n = shape.sampleCount;
  const std::int64_t h = shape.headGapSamples;
  const std::int64_t t = shape.tailGapSamples;
  BlockPositions p;
  if (IsWholeBlock(shape)) {
    p.markerStart = Narrow(t0 + kSegmentGuard);
    p.markerLength = Narrow(n - 2 * kSegmentGuard);
    p.q14Position = Narrow(t0 + kWholeQ14Offset);
    p.q15Position = Narrow(t0 + n - kWholeQ15Lead);
    p.segmentStart = Narrow(t0);
    p.segmentLength = Narrow(n);
  } else {
    p.markerStart = Narrow(t0 + h - kBurstMarkerLead);
    p.markerLength = Narrow(n - t - h + kBurstMarkerExtra);
    p.q14Position = Narrow(t0 + h - kBurstQ14Lead);
    p.q15Position = Narrow(t0 + n - t - kBurstQ15Lag);
    p.segmentStart = Narrow(static_cast<std::int64_t>(p.markerStart) - kSegmentGuard);
    p.segmentLength = Narrow(static_cast<std::int64_t>(p.markerLength) + 2 * kSegmentGuard);
  }
  return p;
}

double AdjustmentAmplitude(double powerAdjustDb) {
  return std::fabs(powerAdjustDb) > 0.1 ? std::pow(10.0, powerAdjustDb / 20.0) : 1.0;
}

GenerationPlan PlanMultiSegmentWaveform(const std::vector<GenerationEntry>& entries, int markerMode) {
  const MarkerLayout layout = LayoutOfMode(markerMode);
  GenerationPlan plan;
  std::int64_t offset = 0;
  int reg = layout.firstRegister;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GenerationEntry& entry = entries[i];
    // An unknown name takes no register, adds no text or piece and leaves the offset unchanged.
    if (entry.record == nullptr) continue;
    const WaveformRecord& record = *entry.record;
    const WaveformShape shape{record.sampleCount, record.headGapSamples, record.tailGapSamples};
    const char* name = entry.name != nullptr ? entry.name : "";
    if (!IsWholeBlock(shape)) {
      if (shape.headGapSamples < kMinHeadGap) plan.warnings.push_back(std::string("Not enough head gap in ") + name + "\n");
      if (shape.tailGapSamples < kMinTailGap) plan.warnings.push_back(std::string("Not enough tail gap in ") + name + "\n");
    }
    BlockPositions p = ComputeBlockPositions(shape, Narrow(offset));

    // An overlap pulls this block back into the one before; the sample pass
    // cuts the same number of samples off the end of this waveform, which
    // its tail gap must cover.
    int pieceSamples = record.sampleCount;
    // Worked overlap: 2 µs is 160 samples; with a 500-sample tail gap the block starts 160 samples
    // earlier and its piece keeps n - 160 samples. Adding the full sampleCount below keeps
    // totalSamples equal to the sum of the piece lengths, which is what the sample pass fills.
    const std::int64_t overlapSamples = static_cast<std::int64_t>(entry.overlapUs) * kSamplesPerUs;
    if (i > 0 && entry.overlapUs > 0 && shape.tailGapSamples - overlapSamples > 0) {
      offset -= overlapSamples;
      p.markerStart = Narrow(p.markerStart - overlapSamples);
      p.q15Position = Narrow(p.q15Position - overlapSamples);
      p.segmentStart = Narrow(p.segmentStart - overlapSamples);
      pieceSamples = Narrow(pieceSamples - overlapSamples);
    }

    std::string& text = plan.markerText;
    // The clear lines come before the first block; outside modes 0 and 1 the register never moves,
    // so I14 is cleared before every block.
    if (reg == layout.firstRegister) {
      if (layout.mode == 0) text += "L2_TX_MARKER_CLR_Q14\nL2_TX_MARKER_CLR_Q15\n";
      text += "L2_TX_MARKER_CLR_I14\n";
    }
    text += '#';
    text += name;
    text += '\n';
    AppendFormat(text, "#P_TO_A_RATIO=%.2f\n", record.burstPeakToAverageDb);
    AppendFormat(text, "#P_ADJUSTMENT=%.2f\n", entry.powerAdjustDb);
    AppendFormat(text, "L2_TX_MARKER_SET_I14=%d,%d\n", p.markerStart, p.markerLength);
    if (layout.mode == 0) {
      AppendFormat(text, "L2_TX_MARKER_SET_Q14=%d,4\n", p.q14Position);
      AppendFormat(text, "L2_TX_MARKER_SET_Q15=%d,4\n", p.q15Position);
      // Start and length are divided by 16 toward zero and packed length first: start 456 and
      // length 7245 give 28 and 452, printed as 0x01C4001C.
      AppendFormat(text, "L1_VSG_REG_SET:0=0x%2X,0x%04X%04X\n", Bits(reg), Bits(p.segmentLength / 16),
                   Bits(p.segmentStart / 16));
    } else if (layout.mode == 1) {
      AppendFormat(text, "L1_VSG_REG_PRS_MLT_SET=0x%4X,0x%08X,0x%08X,0x%08X,0x%08X\n", Bits(reg),
                   Bits(p.segmentStart / 8 * 8), Bits(p.segmentLength / 8 * 8), 0x100u, 0u);
    }
    text += '\n';

    plan.pieces.push_back({&record, pieceSamples, AdjustmentAmplitude(entry.powerAdjustDb)});
    reg += layout.registerStep;
    offset += record.sampleCount;
    if (reg > layout.lastRegister) break;
  }
  plan.totalSamples = offset;
  plan.totalLengthUs = Narrow(offset / kSamplesPerUs);
  const double capacity = std::ldexp(1.0, layout.capacityExponent);
  const double remaining = (capacity - static_cast<double>(offset)) / kSamplesPerUs;
  // The clamp keeps the conversion to int defined; an empty plan in layout 1 leaves 2^25 / 80 =
  // 419430.4 µs, stored as 419430.
  plan.remainingUs = static_cast<int>(std::clamp(remaining, -2147483648.0, 2147483647.0));
  return plan;
}

std::string MarkerFileNameFor(const std::string& modFileName) {
  const std::size_t dot = modFileName.rfind('.');
  // "wave.mod" becomes "wave.txt"; a name without a dot keeps it whole before ".txt".
  return (dot == std::string::npos ? modFileName : modFileName.substr(0, dot)) + ".txt";
}

}  // namespace zr6050ext
