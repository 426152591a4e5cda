// The measurement catalogue: for every result class of the instrument API,
// which member is filed under which measurement name and how. One table per
// class; the order of a table is the order of filing. Every name equals the
// member's own name in the instrument API.
#ifndef ZR6050EXT_STORE_RESULT_CATALOGUE_H
#define ZR6050EXT_STORE_RESULT_CATALOGUE_H

#include <variant>

#include "zrapi.h"

namespace zr6050ext {

// Each kind fixes the filing call and the member type its row must point at. Filing goes row by
// row, so a kImagPart row depends on table order: every table here puts each imaginary row after
// the real row of the same name.
enum class FilingKind {
  kInteger,            // int member, FileInt
  kBoolean,            // bool member, FileInt with 1 or 0
  kIntegerFromDouble,  // double member truncated toward zero, FileInt
  kScalar,             // double member, FileScalar
  kText,               // text member, FileString; null files the default (or nothing)
  kVector,             // every element, FileRealVector
  kFirstElement,       // first element only, FileRealVector
  kImagPart,           // imaginary part of a vector filed earlier, FileImagVector
};

// One row of a table: the name, the kind and the member of Result read for it. The variant
// alternative is picked at compile time from the member's declared type, so it has to agree with
// the kind: kInteger an int, kBoolean a bool, kIntegerFromDouble and kScalar a double, kText a C
// string, and the three vector kinds a zrapiMeasurement.
template <class Result>
struct CatalogueEntry {
  using Member = std::variant<int Result::*, bool Result::*, double Result::*,
                              const char* Result::*, zrapiMeasurement Result::*>;
  // The store key, compared case-sensitively. One name can appear twice in a table (its real row
  // and its kImagPart row) and also in several tables. Since filing appends, a name shared by two
  // analyses gathers result sets from both; the FFT and power tables both file valid with FileInt,
  // so each of those results adds to the same name.
  const char* name;
  FilingKind kind;
  Member member;
  // Read only by kText rows, and filed in place of a null text member. Left null, as for the MIMO
  // rateInfo_modulation and rateInfo_codingRate rows, a null member files nothing, so such a name
  // can end up with fewer result sets than errTxt after the same analyses.
  const char* textDefault = nullptr;
};

namespace catalogue {

// Short aliases so each row reads as name, kind, member; each is the FilingKind enumerator of the
// same name.
inline constexpr FilingKind kInteger = FilingKind::kInteger;
inline constexpr FilingKind kBoolean = FilingKind::kBoolean;
inline constexpr FilingKind kIntegerFromDouble = FilingKind::kIntegerFromDouble;
inline constexpr FilingKind kScalar = FilingKind::kScalar;
inline constexpr FilingKind kText = FilingKind::kText;
inline constexpr FilingKind kVector = FilingKind::kVector;
inline constexpr FilingKind kFirstElement = FilingKind::kFirstElement;
inline constexpr FilingKind kImagPart = FilingKind::kImagPart;

// Texts filed for a null text member: kNoError by the OFDM and MIMO errTxt rows and the FFT error
// row, kNoMessage by the power msg row and every Bluetooth text row.
inline constexpr const char* kNoError = "No Error";
inline constexpr const char* kNoMessage = "No message";

// 802.11a/g OFDM demodulation (also the spectral-flatness analysis of 11a/g).
namespace ofdm {
using R = zrapiResultOFDM;
// 35 rows: five integer rows, one text row, 23 whole vectors and six imaginary parts. dataRate is
// a double truncated toward zero, so 13.9 would file 13 and -0.5 would file 0. The six kImagPart
// rows reuse the names of vectors filed above them, so psdu, startPointers, stopPointers, hhEst,
// plcp and demodSymbols each get a real and an imaginary result set from one OFDM result.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"psduCrcFail", kInteger, &R::psduCrcFail},
    {"plcpCrcPass", kInteger, &R::plcpCrcPass},
    {"dataRate", kIntegerFromDouble, &R::dataRate},
    {"numSymbols", kInteger, &R::numSymbols},
    {"numPsduBytes", kInteger, &R::numPsduBytes},
    {"errTxt", kText, &R::errTxt, kNoError},
    {"evmAll", kVector, &R::evmAll},
    {"evmData", kVector, &R::evmData},
    {"evmPilot", kVector, &R::evmPilot},
    {"psdu", kVector, &R::psdu},
    {"startPointers", kVector, &R::startPointers},
    {"stopPointers", kVector, &R::stopPointers},
    {"hhEst", kVector, &R::hhEst},
    {"plcp", kVector, &R::plcp},
    {"codingRate", kVector, &R::codingRate},
    {"freqErr", kVector, &R::freqErr},
    {"clockErr", kVector, &R::clockErr},
    {"ampErr", kVector, &R::ampErr},
    {"ampErrDb", kVector, &R::ampErrDb},
    {"phaseErr", kVector, &R::phaseErr},
    {"rmsPhaseNoise", kVector, &R::rmsPhaseNoise},
    {"rmsPowerNoGap", kVector, &R::rmsPowerNoGap},
    {"rmsPower", kVector, &R::rmsPower},
    {"pkPower", kVector, &R::pkPower},
    {"rmsMaxAvgPower", kVector, &R::rmsMaxAvgPower},
    {"freq_vector", kVector, &R::freq_vector},
    {"freq_vector_time", kVector, &R::freq_vector_time},
    {"evmSymbols", kVector, &R::evmSymbols},
    {"demodSymbols", kVector, &R::demodSymbols},
    {"psdu", kImagPart, &R::psdu},
    {"startPointers", kImagPart, &R::startPointers},
    {"stopPointers", kImagPart, &R::stopPointers},
    {"hhEst", kImagPart, &R::hhEst},
    {"plcp", kImagPart, &R::plcp},
    {"demodSymbols", kImagPart, &R::demodSymbols},
};
}  // namespace ofdm

// 802.11b DSSS/CCK demodulation.
namespace dsss {
using R = zrapiResult11b;
// 38 rows: five integers, bitRateInMHz as a scalar, 29 whole vectors and three imaginary parts.
// There is no text row, so an 11b result adds nothing under errTxt. Unlike the OFDM table, psdu,
// startPointers, stopPointers and plcp are filed real only here. The loLeakageDb imaginary row
// comes after the evmInPlcp and evmErr ones; what matters is only that its real row comes before
// it.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"lockedClock", kInteger, &R::lockedClock},
    {"plcpCrcFail", kInteger, &R::plcpCrcFail},
    {"psduCrcFail", kInteger, &R::psduCrcFail},
    {"longPreamble", kInteger, &R::longPreamble},
    {"numPsduBytes", kInteger, &R::numPsduBytes},
    {"bitRateInMHz", kScalar, &R::bitRateInMHz},
    {"evmPk", kVector, &R::evmPk},
    {"psdu", kVector, &R::psdu},
    {"startPointers", kVector, &R::startPointers},
    {"stopPointers", kVector, &R::stopPointers},
    {"selectedIndex", kVector, &R::selectedIndex},
    {"eye", kVector, &R::eye},
    {"scramblerInit", kVector, &R::scramblerInit},
    {"plcp", kVector, &R::plcp},
    {"bitRate", kVector, &R::bitRate},
    {"modType", kVector, &R::modType},
    {"evmAll", kVector, &R::evmAll},
    {"freqErr", kVector, &R::freqErr},
    {"clockErr", kVector, &R::clockErr},
    {"ampErr", kVector, &R::ampErr},
    {"ampErrDb", kVector, &R::ampErrDb},
    {"phaseErr", kVector, &R::phaseErr},
    {"rmsPhaseNoise", kVector, &R::rmsPhaseNoise},
    {"rmsPowerNoGap", kVector, &R::rmsPowerNoGap},
    {"rmsPower", kVector, &R::rmsPower},
    {"pkPower", kVector, &R::pkPower},
    {"rmsMaxAvgPower", kVector, &R::rmsMaxAvgPower},
    {"freqErrTimeVect", kVector, &R::freqErrTimeVect},
    {"freqErrVect", kVector, &R::freqErrVect},
    {"maxFreqErr", kVector, &R::maxFreqErr},
    {"loLeakageDb", kVector, &R::loLeakageDb},
    {"evmInPlcp", kVector, &R::evmInPlcp},
    {"evmInPreamble", kVector, &R::evmInPreamble},
    {"evmInPsdu", kVector, &R::evmInPsdu},
    {"evmErr", kVector, &R::evmErr},
    {"evmInPlcp", kImagPart, &R::evmInPlcp},
    {"evmErr", kImagPart, &R::evmErr},
    {"loLeakageDb", kImagPart, &R::loLeakageDb},
};
}  // namespace dsss

// 802.11n demodulation, one stream or composite (also its spectral-flatness
// analyses).
namespace mimo {
using R = zrapiResultMimo;
// 60 rows: four integers, two booleans filed as 1 or 0 (a true psduCRC files 1), three texts, 44
// whole vectors and seven imaginary parts. Only errTxt has a default text, so a null
// rateInfo_modulation or rateInfo_codingRate files nothing for that result. rxRmsPowerDb and
// isolationDb sit late in the real block, yet their imaginary rows still follow them.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"packetDetection", kInteger, &R::packetDetection},
    {"acquisition", kInteger, &R::acquisition},
    {"demodulation", kInteger, &R::demodulation},
    {"completePacket", kInteger, &R::completePacket},
    {"htSigFieldCRC", kBoolean, &R::htSigFieldCRC},
    {"psduCRC", kBoolean, &R::psduCRC},
    {"errTxt", kText, &R::errTxt, kNoError},
    {"rateInfo_modulation", kText, &R::rateInfo_modulation},
    {"rateInfo_codingRate", kText, &R::rateInfo_codingRate},
    {"analyzedRange", kVector, &R::analyzedRange},
    {"idxAnalyzedSigs", kVector, &R::idxAnalyzedSigs},
    {"channelEst", kVector, &R::channelEst},
    {"idxDataTones", kVector, &R::idxDataTones},
    {"idxPilotTones", kVector, &R::idxPilotTones},
    {"evmAvgAll", kVector, &R::evmAvgAll},
    {"evmSymbols", kVector, &R::evmSymbols},
    {"evmTones", kVector, &R::evmTones},
    {"freqErrorHz", kVector, &R::freqErrorHz},
    {"symClockErrorPpm", kVector, &R::symClockErrorPpm},
    {"PhaseNoiseDeg_RmsAll", kVector, &R::PhaseNoiseDeg_RmsAll},
    {"PhaseNoiseDeg_Symbols", kVector, &R::PhaseNoiseDeg_Symbols},
    {"CCDF_xPowerDb", kVector, &R::CCDF_xPowerDb},
    {"CCDF_yProb", kVector, &R::CCDF_yProb},
    {"IQImbal_amplDb", kVector, &R::IQImbal_amplDb},
    {"IQImbal_phaseDeg", kVector, &R::IQImbal_phaseDeg},
    {"demodSymbols", kVector, &R::demodSymbols},
    {"slicedSymbols", kVector, &R::slicedSymbols},
    {"psduBits", kVector, &R::psduBits},
    {"serviceField", kVector, &R::serviceField},
    {"preambleFreqErrorHz", kVector, &R::preambleFreqErrorHz},
    {"preambleFreqErrorTimeUs", kVector, &R::preambleFreqErrorTimeUs},
    {"legacyBits", kVector, &R::legacyBits},
    {"legacyLength", kVector, &R::legacyLength},
    {"legacyRate", kVector, &R::legacyRate},
    {"htSig1_bits", kVector, &R::htSig1_bits},
    {"htSig1_mcsIndex", kVector, &R::htSig1_mcsIndex},
    {"htSig1_bandwidth", kVector, &R::htSig1_bandwidth},
    {"htSig1_htLength", kVector, &R::htSig1_htLength},
    {"htSig2_bits", kVector, &R::htSig2_bits},
    {"htSig2_aggregation", kVector, &R::htSig2_aggregation},
    {"htSig2_stbc", kVector, &R::htSig2_stbc},
    {"htSig2_advancedCoding", kVector, &R::htSig2_advancedCoding},
    {"htSig2_shortGI", kVector, &R::htSig2_shortGI},
    {"htSig2_numHTLF", kVector, &R::htSig2_numHTLF},
    {"htSig2_soundingPacket", kVector, &R::htSig2_soundingPacket},
    {"rateInfo_bandwidthMhz", kVector, &R::rateInfo_bandwidthMhz},
    {"rateInfo_dataRateMbps", kVector, &R::rateInfo_dataRateMbps},
    {"rateInfo_spatialStreams", kVector, &R::rateInfo_spatialStreams},
    {"rateInfo_spaceTimeStreams", kVector, &R::rateInfo_spaceTimeStreams},
    {"isolationDb", kVector, &R::isolationDb},
    {"dcLeakageDbc", kVector, &R::dcLeakageDbc},
    {"rxRmsPowerDb", kVector, &R::rxRmsPowerDb},
    {"mainPathStreamPowerDb", kVector, &R::mainPathStreamPowerDb},
    {"channelEst", kImagPart, &R::channelEst},
    {"rxRmsPowerDb", kImagPart, &R::rxRmsPowerDb},
    {"isolationDb", kImagPart, &R::isolationDb},
    {"evmSymbols", kImagPart, &R::evmSymbols},
    {"evmTones", kImagPart, &R::evmTones},
    {"PhaseNoiseDeg_Symbols", kImagPart, &R::PhaseNoiseDeg_Symbols},
    {"demodSymbols", kImagPart, &R::demodSymbols},
};
}  // namespace mimo

// FFT spectrum and spectrum mask; also each sub-spectrum of an HT40 result.
// These are exactly the names that ClearMeasurementStores(ANALYSIS_FFT)
// removes before a new spectrum is filed.
namespace fft {
using R = zrapiResultFFT;
// 15 rows, none imaginary. Each sub-spectrum of an HT40 result runs this table once, so a result
// with two sub-spectra adds two result sets to x, y and every other name here. Only error has a
// default; a null x_string, y_string or title files nothing. valid and warning are filed as
// integers.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"valid", kInteger, &R::valid},
    {"warning", kInteger, &R::warning},
    {"x_string", kText, &R::x_string},
    {"y_string", kText, &R::y_string},
    {"title", kText, &R::title},
    {"error", kText, &R::error, kNoError},
    {"x", kVector, &R::x},
    {"y", kVector, &R::y},
    {"length", kVector, &R::length},
    {"res_bw", kVector, &R::res_bw},
    {"noise_bw", kVector, &R::noise_bw},
    {"video_bw", kVector, &R::video_bw},
    {"Freq_start", kVector, &R::Freq_start},
    {"Freq_stop", kVector, &R::Freq_stop},
    {"Delta_freq", kVector, &R::Delta_freq},
};
}  // namespace fft

// Power and burst detection: the per-burst vectors keep the first burst only.
namespace power {
using R = zrapiResultPower;
// kFirstElement keeps element 0 of each per-burst vector: a start_loc of [120, 5400, 9800] files
// [120], one element per result set however many bursts were found. The six *_all vectors are
// filed whole. valid is a FileInt row here as in the FFT table, so either analysis appends to the
// same name.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"valid", kInteger, &R::valid},
    {"msg", kText, &R::msg, kNoMessage},
    {"start_loc", kFirstElement, &R::start_loc},
    {"stop_loc", kFirstElement, &R::stop_loc},
    {"start_sec", kFirstElement, &R::start_sec},
    {"stop_sec", kFirstElement, &R::stop_sec},
    {"complete_burst", kFirstElement, &R::complete_burst},
    {"P_av_each_burst", kFirstElement, &R::P_av_each_burst},
    {"P_pk_each_burst", kFirstElement, &R::P_pk_each_burst},
    {"P_av_each_burst_dBm", kFirstElement, &R::P_av_each_burst_dBm},
    {"P_pk_each_burst_dBm", kFirstElement, &R::P_pk_each_burst_dBm},
    {"P_av_all", kVector, &R::P_av_all},
    {"P_peak_all", kVector, &R::P_peak_all},
    {"P_av_no_gap_all", kVector, &R::P_av_no_gap_all},
    {"P_av_all_dBm", kVector, &R::P_av_all_dBm},
    {"P_peak_all_dBm", kVector, &R::P_peak_all_dBm},
    {"P_av_no_gap_all_dBm", kVector, &R::P_av_no_gap_all_dBm},
};
}  // namespace power

// 802.11b power ramp: on and off transients against the ramp mask.
namespace ramp {
using R = zrapiResultPowerRamp;
// Twelve whole vectors and nothing else: a ramp result files no integer and no text, so names such
// as valid or errTxt keep only what other analyses filed.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"on_power_inst", kVector, &R::on_power_inst},
    {"off_power_inst", kVector, &R::off_power_inst},
    {"on_power_peak", kVector, &R::on_power_peak},
    {"off_power_peak", kVector, &R::off_power_peak},
    {"on_time_vect", kVector, &R::on_time_vect},
    {"off_time_vect", kVector, &R::off_time_vect},
    {"on_mask_x", kVector, &R::on_mask_x},
    {"off_mask_x", kVector, &R::off_mask_x},
    {"on_mask_y", kVector, &R::on_mask_y},
    {"off_mask_y", kVector, &R::off_mask_y},
    {"on_time", kVector, &R::on_time},
    {"off_time", kVector, &R::off_time},
};
}  // namespace ramp

// Bluetooth BR, EDR and LE.
namespace bluetooth {
using R = zrapiResultBluetooth;
// 67 rows: five text rows, all defaulting to kNoMessage, one integer, one scalar and 60 whole
// vectors. leMsg sits among the LE vectors, which only sets when it is filed. valid,
// P_av_each_burst, P_pk_each_burst, complete_burst, start_sec and stop_sec are filed whole with
// FileRealVector here. The power table files valid with FileInt and the others first element only,
// so result sets under one of these names can differ in length depending on which analysis filed
// them.
inline constexpr CatalogueEntry<R> kTable[] = {
    {"sCaution", kText, &R::sCaution, kNoMessage},
    {"analysisType", kText, &R::analysisType, kNoMessage},
    {"versionString", kText, &R::versionString, kNoMessage},
    {"acpErrMsg", kText, &R::acpErrMsg, kNoMessage},
    {"acpErrValid", kInteger, &R::acpErrValid},
    {"dataRateDetect", kScalar, &R::dataRateDetect},
    {"P_av_each_burst", kVector, &R::P_av_each_burst},
    {"P_pk_each_burst", kVector, &R::P_pk_each_burst},
    {"complete_burst", kVector, &R::complete_burst},
    {"start_sec", kVector, &R::start_sec},
    {"stop_sec", kVector, &R::stop_sec},
    {"valid", kVector, &R::valid},
    {"freq_est", kVector, &R::freq_est},
    {"freqEstPacketPointer", kVector, &R::freqEstPacketPointer},
    {"freq_drift", kVector, &R::freq_drift},
    {"freqDriftPacketPointer", kVector, &R::freqDriftPacketPointer},
    {"bandwidth20dB", kVector, &R::bandwidth20dB},
    {"deltaF1Average", kVector, &R::deltaF1Average},
    {"deltaF2Max", kVector, &R::deltaF2Max},
    {"deltaF2Average", kVector, &R::deltaF2Average},
    {"deltaF2MaxAccess", kVector, &R::deltaF2MaxAccess},
    {"deltaF2AvAccess", kVector, &R::deltaF2AvAccess},
    {"EdrEVMAv", kVector, &R::EdrEVMAv},
    {"EdrEVMpk", kVector, &R::EdrEVMpk},
    {"EdrEVMvalid", kVector, &R::EdrEVMvalid},
    {"EdrPowDiffdB", kVector, &R::EdrPowDiffdB},
    {"freq_deviation", kVector, &R::freq_deviation},
    {"freq_deviationpktopk", kVector, &R::freq_deviationpktopk},
    {"freqDeviationPointer", kVector, &R::freqDeviationPointer},
    {"freq_estHeader", kVector, &R::freq_estHeader},
    {"EdrFreqExtremeEdronly", kVector, &R::EdrFreqExtremeEdronly},
    {"EdrprobEVM99pass", kVector, &R::EdrprobEVM99pass},
    {"EdrEVMvsTime", kVector, &R::EdrEVMvsTime},
    {"validInput", kVector, &R::validInput},
    {"EdrFreqvsTime", kVector, &R::EdrFreqvsTime},
    {"maxfreqDriftRate", kVector, &R::maxfreqDriftRate},
    {"EdrFreqvsTimeLength", kVector, &R::EdrFreqvsTimeLength},
    {"EdrOmegaI", kVector, &R::EdrOmegaI},
    {"EdrExtremeOmega0", kVector, &R::EdrExtremeOmega0},
    {"EdrExtremeOmegaI0", kVector, &R::EdrExtremeOmegaI0},
    {"payloadErrors", kVector, &R::payloadErrors},
    {"maxPowerAcpDbm", kVector, &R::maxPowerAcpDbm},
    {"maxPowerEdrDbm", kVector, &R::maxPowerEdrDbm},
    {"meanNoGapPowerCenterDbm", kVector, &R::meanNoGapPowerCenterDbm},
    {"sequenceDefinition", kVector, &R::sequenceDefinition},
    {"leFreqOffset", kVector, &R::leFreqOffset},
    {"leDeltaF1Avg", kVector, &R::leDeltaF1Avg},
    {"leDeltaF2Max", kVector, &R::leDeltaF2Max},
    {"leDeltaF2Avg", kVector, &R::leDeltaF2Avg},
    {"leBelow185F2Max", kVector, &R::leBelow185F2Max},
    {"leFn", kVector, &R::leFn},
    {"leFnMax", kVector, &R::leFnMax},
    {"leDeltaF0FnMax", kVector, &R::leDeltaF0FnMax},
    {"leDeltaF1F0", kVector, &R::leDeltaF1F0},
    {"leDeltaFnFn_5Max", kVector, &R::leDeltaFnFn_5Max},
    {"leFreqDevSyncAv", kVector, &R::leFreqDevSyncAv},
    {"lePduLength", kVector, &R::lePduLength},
    {"leIsCrcOk", kVector, &R::leIsCrcOk},
    {"leValid", kVector, &R::leValid},
    {"leMaxPowerDbm", kVector, &R::leMaxPowerDbm},
    {"leMsg", kText, &R::leMsg, kNoMessage},
    {"lePreambleSeq", kVector, &R::lePreambleSeq},
    {"leSyncWordSeq", kVector, &R::leSyncWordSeq},
    {"lePduHeaderSeq", kVector, &R::lePduHeaderSeq},
    {"lePduLengthSeq", kVector, &R::lePduLengthSeq},
    {"lePayloadSeq", kVector, &R::lePayloadSeq},
    {"leCrcSeq", kVector, &R::leCrcSeq},
};
}  // namespace bluetooth

}  // namespace catalogue
}  // namespace zr6050ext

#endif
