// Transmit spectrum masks: the four standard masks as named tables, the mask
// types, and the user-defined masks that a test program declares per side of
// the carrier and per channel width.
#ifndef ZR6050EXT_SPECTRUM_SEGMENT_MASKS_H
#define ZR6050EXT_SPECTRUM_SEGMENT_MASKS_H

#include <array>

#include "spectrum/mask_verification.h"

namespace zr6050ext {

// A defined mask: the carrier point (0, 0), then the break points s1..s4.
// Below s1 is the in-band region; s1..s2, s2..s3, s3..s4 and beyond s4 are
// the segments A, B, C and D.
inline constexpr int kMaskPointCount = 5;
using MaskTable = std::array<MaskPoint, kMaskPointCount>;
using MaskBreakPoints = std::array<MaskPoint, kMaskPointCount - 1>;

// 802.11b (DSSS): -30 dBr from 11 MHz, -50 dBr from 22 MHz. The zero-width
// steps at 11 and 22 MHz leave two tested segments.
inline constexpr MaskTable kMask11b{
    {{0.0, 0.0}, {11.0, 0.0}, {11.0, -30.0}, {22.0, -30.0}, {22.0, -50.0}}};
// 802.11a/g OFDM, 20 MHz channel.
inline constexpr MaskTable kMask11ag{
    {{0.0, 0.0}, {9.0, 0.0}, {11.0, -20.0}, {20.0, -28.0}, {30.0, -40.0}}};
// 802.11n, 20 MHz channel: as 802.11a/g with -45 dBr at 30 MHz.
inline constexpr MaskTable kMask11n20{
    {{0.0, 0.0}, {9.0, 0.0}, {11.0, -20.0}, {20.0, -28.0}, {30.0, -45.0}}};
// 802.11n, 40 MHz (HT40) channel: the in-band region spans 19 MHz either side.
inline constexpr MaskTable kMask11n40{
    {{0.0, 0.0}, {19.0, 0.0}, {21.0, -20.0}, {40.0, -28.0}, {60.0, -45.0}}};

// The table of a standard mask type (MASK_11B .. MASK_11N_40M), or null for
// the user types and for values that name no mask.
const MaskTable* StandardMaskTable(int maskType);

enum class MaskSide { Upper, Lower };

// The user mask for one side and channel width (HT40 or 20 MHz): empty
// (undefined) until a definition succeeds.
const SegmentMask& UserSegmentsMask(MaskSide side, bool isHT40);

// Code of a break point below its predecessor; returned to the caller but
// never stored as the last error code.
inline constexpr int kMaskOrderCode = 22;

// Empties the selected user mask, then checks that the break points ascend
// (equal offsets allowed; the lower side compares magnitudes) and stores the
// carrier point and the break points (magnitudes on the lower side). Returns
// 0, or kMaskOrderCode with the message written into the last error message.
int DefineUserSegmentsMask(MaskSide side, bool isHT40, const MaskBreakPoints& breakPoints);

// The masks of a mask type; a standard type is rebuilt into the working mask
// first. Any other value raises code 1 "Error: Invalid mask type\n".
MaskChoice SelectMasks(int maskType);

}  // namespace zr6050ext

#endif
