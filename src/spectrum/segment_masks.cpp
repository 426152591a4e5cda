/*
 * Maps mask types either to the standard tables or to the four user masks held in the shared
 * spectrum state, and lets the two exports define a user mask per side and channel width.
 * SelectMasks copies a standard table into the shared working mask and points both sides at it, so
 * the pointers it returns reference state that a later standard selection reassigns. A user mask
 * stays empty, and so undefined, until DefineUserSegmentsMask succeeds. The exports run the
 * definition inside a call frame that hands the order code back without recording it.
 */
#include "spectrum/segment_masks.h"

#include <cmath>

#include "frame/call_frame.h"
#include "spectrum/spectrum_state.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {

const MaskTable* StandardMaskTable(int maskType) {
  switch (maskType) {
    case MASK_11B:
      return &kMask11b;
    case MASK_11AG:
      return &kMask11ag;
    case MASK_11N_20M:
      return &kMask11n20;
    case MASK_11N_40M:
      return &kMask11n40;
    default:
      return nullptr;
  }
}

namespace {

SegmentMask& UserMaskToDefine(MaskSide side, bool isHT40) {
  SpectrumState& s = SpectrumContext();
  if (side == MaskSide::Upper) return isHT40 ? s.userUpper40 : s.userUpper20;
  return isHT40 ? s.userLower40 : s.userLower20;
}

}  // namespace

const SegmentMask& UserSegmentsMask(MaskSide side, bool isHT40) {
  return UserMaskToDefine(side, isHT40);
}

int DefineUserSegmentsMask(MaskSide side, bool isHT40, const MaskBreakPoints& breakPoints) {
  SegmentMask& mask = UserMaskToDefine(side, isHT40);
  // The mask is cleared first, so a refused definition leaves it empty (undefined) rather than
  // keeping the previous definition.
  mask.clear();
  int number = 1;  // s1 to s4
  for (const MaskPoint& p : breakPoints) {
    // number counts s1..s4 so that the message names the break point that is not finite.
    if (!std::isfinite(p.freqOffsetMHz) || !std::isfinite(p.levelDb)) {
      Raise(12, "Error: s%dFreqMHz (%g) and s%dLevelDb (%g) should be finite numbers\n", number, p.freqOffsetMHz,
            number, p.levelDb);
    }
    ++number;
  }
  // The lower side may be given as negative offsets; only magnitudes count.
  const auto offset = [side](double f) { return side == MaskSide::Lower ? std::fabs(f) : f; };
  static constexpr const char* kOrderMessages[] = {
      "Error: s2FreqMHz (%f) is less than s1FreqMHz (%f)\n",
      "Error: s3FreqMHz (%f) is less than s2FreqMHz (%f)\n",
      "Error: s4FreqMHz (%f) is less than s3FreqMHz (%f)\n",
  };
  for (std::size_t i = 1; i < breakPoints.size(); ++i) {
    const double f = breakPoints[i].freqOffsetMHz;
    const double previous = breakPoints[i - 1].freqOffsetMHz;
    // Equal offsets pass, as with the zero-width steps of the 802.11b table. On the lower side, -9
    // followed by -11 compares 9 with 11 and is accepted.
    if (offset(f) < offset(previous)) {
      SetMessage(kOrderMessages[i - 1], f, previous);
      // Nothing has been pushed yet, so a misordered definition leaves the mask empty.
      return kMaskOrderCode;
    }
  }
  // The carrier point (0, 0) comes first, as in the standard tables.
  mask.push_back({0.0, 0.0});
  for (const MaskPoint& p : breakPoints) mask.push_back({offset(p.freqOffsetMHz), p.levelDb});
  return 0;
}

MaskChoice SelectMasks(int maskType) {
  SpectrumState& s = SpectrumContext();
  if (const MaskTable* table = StandardMaskTable(maskType)) {
    s.workingMask.assign(table->begin(), table->end());
    return {&s.workingMask, &s.workingMask, maskType == MASK_11B};
  }
  // User masks are returned as they stand, possibly empty; an empty lower side makes the
  // verification use the upper one.
  if (maskType == MASK_USER_20M) return {&s.userUpper20, &s.userLower20, false};
  if (maskType == MASK_USER_40M) return {&s.userUpper40, &s.userLower40, false};
  Raise(1, "Error: Invalid mask type\n");
}

namespace {

// The mask code goes back to the caller without becoming lastErrorCode; a
// failure of the frame itself (no memory) still reports as usual.
int DefineThroughFrame(MaskSide side, unsigned char isHT40, const MaskBreakPoints& breakPoints) {
  int code = 0;
  const int frameCode =
      RunExport([&] { code = DefineUserSegmentsMask(side, isHT40 != 0, breakPoints); });
  // A failure of the frame itself takes precedence; otherwise the result is 0 or kMaskOrderCode.
  return frameCode != 0 ? frameCode : code;
}

}  // namespace
}  // namespace zr6050ext

extern "C" ZR6050EXT_API int ZR6050EXT_AddUserDefinedUpperSegmentsMask(
    ZR6050EXT_FLAG isHT40, double s1FreqMHz, double s1LevelDb, double s2FreqMHz, double s2LevelDb,
    double s3FreqMHz, double s3LevelDb, double s4FreqMHz, double s4LevelDb) {
  return zr6050ext::DefineThroughFrame(zr6050ext::MaskSide::Upper, isHT40,
                                       {{{s1FreqMHz, s1LevelDb},
                                         {s2FreqMHz, s2LevelDb},
                                         {s3FreqMHz, s3LevelDb},
                                         {s4FreqMHz, s4LevelDb}}});
}

// Lower side: the offsets may carry either sign.
extern "C" ZR6050EXT_API int ZR6050EXT_AddUserDefinedLowerSegmentsMask(
    ZR6050EXT_FLAG isHT40, double s1FreqMHz, double s1LevelDb, double s2FreqMHz, double s2LevelDb,
    double s3FreqMHz, double s3LevelDb, double s4FreqMHz, double s4LevelDb) {
  return zr6050ext::DefineThroughFrame(zr6050ext::MaskSide::Lower, isHT40,
                                       {{{s1FreqMHz, s1LevelDb},
                                         {s2FreqMHz, s2LevelDb},
                                         {s3FreqMHz, s3LevelDb},
                                         {s4FreqMHz, s4LevelDb}}});
}
