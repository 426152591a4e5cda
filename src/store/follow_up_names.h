// Names of the results the library files beside the instrument's result
// classes: the mask verdict, the spectral-flatness verdict, the power on the
// long training symbols and the receiver PER sweep. One table per follow-up,
// with how each value is filed; the library files from these tables and the
// command line's name list is generated from them.
#ifndef ZR6050EXT_STORE_FOLLOW_UP_NAMES_H
#define ZR6050EXT_STORE_FOLLOW_UP_NAMES_H

#include "store/result_catalogue.h"

namespace zr6050ext::follow_up {

struct FiledName {
  const char* name;
  FilingKind kind;  // kInteger, kScalar or kVector
};

// ---- mask verdict ----
inline constexpr FiledName kMaskPass = {"MASK_PASS", FilingKind::kInteger};
// Violation (% of the spectrum's points above the mask), occupied bandwidth
// and its edges (MHz), in filing order.
inline constexpr FiledName kMaskResults[4] = {{"VIOLATION_PERCENT_VSA1", FilingKind::kScalar},
                                              {"OBW_MHZ_VSA1", FilingKind::kScalar},
                                              {"OBW_FREQ_START_MHZ_VSA1", FilingKind::kScalar},
                                              {"OBW_FREQ_STOP_MHZ_VSA1", FilingKind::kScalar}};
// The worst point of a mask segment: its frequency (MHz), its margin (dB,
// positive above the mask) and the margin negated. By position in a side's
// list, not by mask segment: the 802.11b mask's two segments are A and B.
struct SegmentNames {
  const char* freq;
  const char* margin;
  const char* maskMargin;
};
inline constexpr SegmentNames kLowerSegments[4] = {
    {"FREQ_MHZ_LO_A_VSA1", "MARGIN_DB_LO_A_VSA1", "MASK_MARGIN_DB_LO_A_VSA1"},
    {"FREQ_MHZ_LO_B_VSA1", "MARGIN_DB_LO_B_VSA1", "MASK_MARGIN_DB_LO_B_VSA1"},
    {"FREQ_MHZ_LO_C_VSA1", "MARGIN_DB_LO_C_VSA1", "MASK_MARGIN_DB_LO_C_VSA1"},
    {"FREQ_MHZ_LO_D_VSA1", "MARGIN_DB_LO_D_VSA1", "MASK_MARGIN_DB_LO_D_VSA1"},
};
inline constexpr SegmentNames kUpperSegments[4] = {
    {"FREQ_MHZ_UP_A_VSA1", "MARGIN_DB_UP_A_VSA1", "MASK_MARGIN_DB_UP_A_VSA1"},
    {"FREQ_MHZ_UP_B_VSA1", "MARGIN_DB_UP_B_VSA1", "MASK_MARGIN_DB_UP_B_VSA1"},
    {"FREQ_MHZ_UP_C_VSA1", "MARGIN_DB_UP_C_VSA1", "MASK_MARGIN_DB_UP_C_VSA1"},
    {"FREQ_MHZ_UP_D_VSA1", "MARGIN_DB_UP_D_VSA1", "MASK_MARGIN_DB_UP_D_VSA1"},
};

// ---- spectral-flatness verdict ----
// The worst subcarrier of each section (outer lower, inner lower, inner
// upper, outer upper), its number and its deviation (dB).
inline constexpr FiledName kFlatnessSubcarriers[4] = {{"SUBCARRIER_LO_B_VSA1", FilingKind::kInteger},
                                                      {"SUBCARRIER_LO_A_VSA1", FilingKind::kInteger},
                                                      {"SUBCARRIER_UP_A_VSA1", FilingKind::kInteger},
                                                      {"SUBCARRIER_UP_B_VSA1", FilingKind::kInteger}};
inline constexpr FiledName kFlatnessValues[4] = {{"VALUE_DB_LO_B_VSA1", FilingKind::kScalar},
                                                 {"VALUE_DB_LO_A_VSA1", FilingKind::kScalar},
                                                 {"VALUE_DB_UP_A_VSA1", FilingKind::kScalar},
                                                 {"VALUE_DB_UP_B_VSA1", FilingKind::kScalar}};
// Carrier leakage relative to the total (dBr), the mean power of the inner
// subcarriers and of all of them (dB), and the verdict.
inline constexpr FiledName kLoLeakage = {"LO_LEAKAGE_DBR_VSA1", FilingKind::kScalar};
inline constexpr FiledName kAverageCenterPower = {"AVERAGE_CENTER_POWER", FilingKind::kScalar};
inline constexpr FiledName kAveragePower = {"AVERAGE_POWER", FilingKind::kScalar};
inline constexpr FiledName kFlatnessPass = {"SPECTRAL_FLATNESS_PASS", FilingKind::kInteger};

// ---- power on the long training symbols (dBm) ----
inline constexpr FiledName kPowerLts = {"POWER_LTS_RMS_DBM", FilingKind::kScalar};

// ---- receiver PER sweep: one element per level, in filing order ----
// Generator level (dBm), longest and shortest ACK response (us), PER (%).
inline constexpr FiledName kPerResults[4] = {{"powerLeveldBm", FilingKind::kVector},
                                             {"ackRespMaxUs", FilingKind::kVector},
                                             {"ackRespMinUs", FilingKind::kVector},
                                             {"perPercent", FilingKind::kVector}};

}  // namespace zr6050ext::follow_up

#endif
