/*
 * Tests the result unpacker, which files an analysis result object into the measurement store. It
 * walks a per-class catalogue of measurement names, filing kinds and member pointers.
 * CheckCatalogue first compares each catalogue entry with an expected list built from the macros.
 * It then unpacks a filled result and an empty result under every analysis type of the class,
 * checking each filed value and the number of names in each map. Further tests cover data-rate
 * truncation, results of the wrong class, null results, types without a catalogue, and HT40
 * results whose FFT sub-spectra each file their own sets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/result_unpacker.h"
#include "store/measurement_store.h"
#include "store/result_catalogue.h"
#include "analysis/store_contents.h"
#include "zr6050ext/zr6050ext.h"

using namespace storetest;
using zr6050ext::CatalogueEntry;
using zr6050ext::FilingKind;

namespace {

// Expected catalogue entries: the measurement name is the member's own name.
#define INTEGER(m) Entry{#m, FilingKind::kInteger, &R::m}
#define BOOLEAN(m) Entry{#m, FilingKind::kBoolean, &R::m}
// Filed into the integer map from a double member, truncated toward zero.
#define TRUNCATED(m) Entry{#m, FilingKind::kIntegerFromDouble, &R::m}
#define SCALAR(m) Entry{#m, FilingKind::kScalar, &R::m}
// The fallback is what an empty result files for this text; nullptr means an empty result files no
// text at all.
#define TEXT(m, fallback) Entry{#m, FilingKind::kText, &R::m, fallback}
#define VECTOR(m) Entry{#m, FilingKind::kVector, &R::m}
// Files only the first real element of the member vector.
#define FIRST(m) Entry{#m, FilingKind::kFirstElement, &R::m}
// Files the imaginary part of a member that a VECTOR entry of the same name also files.
// CheckCatalogue relies on that entry to give the member its values.
#define IMAG(m) Entry{#m, FilingKind::kImagPart, &R::m}

// These kinds land in the integer map, so they are counted against FiledNameCount of Int.
bool IsInteger(FilingKind k) {
  return k == FilingKind::kInteger || k == FilingKind::kBoolean ||
         k == FilingKind::kIntegerFromDouble;
}
// These kinds land in the real map. kImagPart is counted separately for the imaginary map.
bool IsReal(FilingKind k) {
  return k == FilingKind::kScalar || k == FilingKind::kVector || k == FilingKind::kFirstElement;
}

// Kinds are compared as numbers so that a failed comparison prints them readably.
std::string Describe(FilingKind kind) { return std::to_string(static_cast<int>(kind)); }

// Gives every member of the result a value of its own (derived from its
// position k in the table), unpacks it under each analysis type of the class
// and checks every name against its member, its map and its kind, and that
// nothing else was filed. Every vector member gets an imaginary part, so only
// the +imag names may file one. Then the same with an empty result: integers
// and scalars file 0, texts their default or nothing, vectors nothing.
template <class R>
void CheckCatalogue(std::initializer_list<int> analysisTypes, int captureType,
                    const std::vector<CatalogueEntry<R>>& expected,
                    std::span<const CatalogueEntry<R>> catalogue) {
  ASSERT_EQ(catalogue.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    // Order matters, because the names are filed in table order.
    EXPECT_STREQ(catalogue[k].name, expected[k].name) << "filing order differs at " << k;
    EXPECT_EQ(Describe(catalogue[k].kind), Describe(expected[k].kind));
    // The member pointers are compared as variants, so an entry bound to another member of the
    // same type also fails.
    EXPECT_TRUE(catalogue[k].member == expected[k].member) << "filed from another member";
    EXPECT_STREQ(catalogue[k].textDefault ? catalogue[k].textDefault : "(none)",
                 expected[k].textDefault ? expected[k].textDefault : "(none)");
  }

  R full;
  std::map<std::string, double> base;  // first real element of each vector name
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const auto& e = expected[k];
    // Each entry's value comes from its index k. For example, a kScalar entry at k = 3 holds 3.25,
    // a kIntegerFromDouble entry at k = 2 holds -2.75 and a kInteger entry holds 100 + k.
    const double v = static_cast<double>(k);
    switch (e.kind) {
      case FilingKind::kInteger:
        full.*std::get<int R::*>(e.member) = 100 + static_cast<int>(k);
        break;
      case FilingKind::kBoolean:
        // Booleans alternate by parity, so both true and false are exercised.
        full.*std::get<bool R::*>(e.member) = k % 2 == 1;
        break;
      case FilingKind::kIntegerFromDouble:
        full.*std::get<double R::*>(e.member) = -v - 0.75;
        break;
      case FilingKind::kScalar:
        full.*std::get<double R::*>(e.member) = v + 0.25;
        break;
      case FilingKind::kText:
        full.*std::get<const char* R::*>(e.member) = full.Text("text " + std::to_string(k));
        break;
      case FilingKind::kVector:
      case FilingKind::kFirstElement:
        // The base is keyed by name so that the kImagPart entry can find it. For example, a vector
        // at k = 7 holds real values {70, 71, 72} and imaginary values {-70, -71, -72}.
        base[e.name] = 10 * v;
        (full.*std::get<zrapiMeasurement R::*>(e.member))
            .Assign({10 * v, 10 * v + 1, 10 * v + 2}, {-10 * v, -10 * v - 1, -10 * v - 2});
        break;
      case FilingKind::kImagPart:
        // Imaginary entries set nothing themselves; their member was already filled by the vector
        // entry of the same name.
        break;
    }
  }

  using zr6050ext::FiledNameCount;
  using zr6050ext::StoreMap;
  for (int type : analysisTypes) {
    SCOPED_TRACE("analysis type " + std::to_string(type));
    // Each analysis type starts from empty stores, so every name must hold exactly one set.
    zr6050ext::ClearMeasurementStores(0);
    ASSERT_EQ(zr6050ext::UnpackResult(type, &full, captureType), 0) << LastMessage();
    std::size_t ints = 0, reals = 0, imags = 0, texts = 0;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const auto& e = expected[k];
      SCOPED_TRACE(e.name);
      const double v = static_cast<double>(k);
      const double b = base[e.name];
      switch (e.kind) {
        case FilingKind::kInteger:
          EXPECT_EQ(Ints(e.name), std::vector<int>{100 + static_cast<int>(k)});
          break;
        case FilingKind::kBoolean:
          EXPECT_EQ(Ints(e.name), std::vector<int>{k % 2 == 1 ? 1 : 0});
          break;
        case FilingKind::kIntegerFromDouble:
          // For k = 0, -0.75 truncates to 0, and for k = 2, -2.75 truncates to -2. This confirms
          // truncation toward zero rather than flooring.
          EXPECT_EQ(Ints(e.name), std::vector<int>{-static_cast<int>(k)}) << "truncated toward zero";
          break;
        case FilingKind::kScalar:
          EXPECT_EQ(RealSets(e.name), (Sets{{v + 0.25}}));
          break;
        case FilingKind::kText:
          EXPECT_EQ(Texts(e.name), std::vector<std::string>{"text " + std::to_string(k)});
          break;
        case FilingKind::kVector:
          EXPECT_EQ(RealSets(e.name), (Sets{{b, b + 1, b + 2}}));
          break;
        case FilingKind::kFirstElement:
          EXPECT_EQ(RealSets(e.name), (Sets{{b}}));
          break;
        case FilingKind::kImagPart:
          EXPECT_EQ(ImagSets(e.name), (Sets{{-b, -b - 1, -b - 2}}));
          break;
      }
      // A name with both a VECTOR and an IMAG entry counts once in the real map and once in the
      // imaginary map.
      ints += IsInteger(e.kind);
      reals += IsReal(e.kind);
      imags += e.kind == FilingKind::kImagPart;
      texts += e.kind == FilingKind::kText;
    }
    // FiledNameCount counts names, so exact counts prove that nothing outside the catalogue was
    // filed.
    EXPECT_EQ(FiledNameCount(StoreMap::Int), ints);
    EXPECT_EQ(FiledNameCount(StoreMap::Real), reals);
    EXPECT_EQ(FiledNameCount(StoreMap::Imag), imags);
    EXPECT_EQ(FiledNameCount(StoreMap::String), texts);

    zr6050ext::ClearMeasurementStores(0);
    R empty;
    ASSERT_EQ(zr6050ext::UnpackResult(type, &empty, captureType), 0) << LastMessage();
    // An empty result has no vectors at all, so not even the +imag names file anything.
    EXPECT_EQ(FiledNameCount(StoreMap::Imag), 0u);
    for (const auto& e : expected) {
      SCOPED_TRACE(e.name);
      if (IsInteger(e.kind)) {
        EXPECT_EQ(Ints(e.name), std::vector<int>{0});
      }
      if (e.kind == FilingKind::kScalar) {
        EXPECT_EQ(RealSets(e.name), (Sets{{0.0}}));
      }
      if (e.kind == FilingKind::kVector || e.kind == FilingKind::kFirstElement) {
        EXPECT_TRUE(RealSets(e.name).empty()) << "an empty vector files nothing";
      }
      if (e.kind == FilingKind::kText) {
        EXPECT_EQ(Texts(e.name), e.textDefault ? std::vector<std::string>{e.textDefault}
                                               : std::vector<std::string>{});
      }
    }
  }
}

TEST(ResultUnpacker, FilesTheOfdmCatalogue) {
  using R = zrapiResultOFDM;
  using Entry = CatalogueEntry<R>;
  // The spectral 802.11a/g type must file exactly the same catalogue as the plain 802.11a/g
  // analysis.
  CheckCatalogue<R>(
      {ANALYSIS_11AG, ANALYSIS_SPECTRAL_11AG}, 0,
      {INTEGER(psduCrcFail), INTEGER(plcpCrcPass), TRUNCATED(dataRate), INTEGER(numSymbols),
       INTEGER(numPsduBytes), TEXT(errTxt, "No Error"), VECTOR(evmAll), VECTOR(evmData), VECTOR(evmPilot), VECTOR(psdu),
       VECTOR(startPointers), VECTOR(stopPointers), VECTOR(hhEst), VECTOR(plcp), VECTOR(codingRate),
       VECTOR(freqErr), VECTOR(clockErr), VECTOR(ampErr), VECTOR(ampErrDb), VECTOR(phaseErr),
       VECTOR(rmsPhaseNoise), VECTOR(rmsPowerNoGap), VECTOR(rmsPower), VECTOR(pkPower),
       VECTOR(rmsMaxAvgPower), VECTOR(freq_vector), VECTOR(freq_vector_time), VECTOR(evmSymbols),
       VECTOR(demodSymbols), IMAG(psdu), IMAG(startPointers), IMAG(stopPointers), IMAG(hhEst), IMAG(plcp),
       IMAG(demodSymbols)},
      zr6050ext::catalogue::ofdm::kTable);
}

TEST(ResultUnpacker, Files80211bCatalogue) {
  using R = zrapiResult11b;
  using Entry = CatalogueEntry<R>;
  CheckCatalogue<R>(
      {ANALYSIS_11B}, 0,
      {INTEGER(lockedClock), INTEGER(plcpCrcFail), INTEGER(psduCrcFail), INTEGER(longPreamble),
       INTEGER(numPsduBytes), SCALAR(bitRateInMHz), VECTOR(evmPk), VECTOR(psdu),
       VECTOR(startPointers), VECTOR(stopPointers), VECTOR(selectedIndex), VECTOR(eye),
       VECTOR(scramblerInit), VECTOR(plcp), VECTOR(bitRate), VECTOR(modType), VECTOR(evmAll),
       VECTOR(freqErr), VECTOR(clockErr), VECTOR(ampErr), VECTOR(ampErrDb), VECTOR(phaseErr),
       VECTOR(rmsPhaseNoise), VECTOR(rmsPowerNoGap), VECTOR(rmsPower), VECTOR(pkPower),
       VECTOR(rmsMaxAvgPower), VECTOR(freqErrTimeVect), VECTOR(freqErrVect), VECTOR(maxFreqErr),
       VECTOR(loLeakageDb), VECTOR(evmInPlcp), VECTOR(evmInPreamble), VECTOR(evmInPsdu),
       VECTOR(evmErr), IMAG(evmInPlcp), IMAG(evmErr), IMAG(loLeakageDb)},
      zr6050ext::catalogue::dsss::kTable);
}

TEST(ResultUnpacker, Files80211nCatalogue) {
  using R = zrapiResultMimo;
  using Entry = CatalogueEntry<R>;
  // Both text entries for rateInfo have no fallback, so an empty result files no text for them.
  CheckCatalogue<R>(
      {ANALYSIS_11N, ANALYSIS_SPECTRAL_11N_20M, ANALYSIS_SPECTRAL_11N_40M, ANALYSIS_SPECTRAL_11N_AUTO},
      0,
      {INTEGER(packetDetection), INTEGER(acquisition), INTEGER(demodulation), INTEGER(completePacket),
       BOOLEAN(htSigFieldCRC), BOOLEAN(psduCRC), TEXT(errTxt, "No Error"),
       TEXT(rateInfo_modulation, nullptr), TEXT(rateInfo_codingRate, nullptr), VECTOR(analyzedRange),
       VECTOR(idxAnalyzedSigs), VECTOR(channelEst), VECTOR(idxDataTones), VECTOR(idxPilotTones),
       VECTOR(evmAvgAll), VECTOR(evmSymbols), VECTOR(evmTones), VECTOR(freqErrorHz),
       VECTOR(symClockErrorPpm), VECTOR(PhaseNoiseDeg_RmsAll), VECTOR(PhaseNoiseDeg_Symbols),
       VECTOR(CCDF_xPowerDb), VECTOR(CCDF_yProb), VECTOR(IQImbal_amplDb), VECTOR(IQImbal_phaseDeg),
       VECTOR(demodSymbols), VECTOR(slicedSymbols), VECTOR(psduBits), VECTOR(serviceField),
       VECTOR(preambleFreqErrorHz), VECTOR(preambleFreqErrorTimeUs), VECTOR(legacyBits),
       VECTOR(legacyLength), VECTOR(legacyRate), VECTOR(htSig1_bits), VECTOR(htSig1_mcsIndex),
       VECTOR(htSig1_bandwidth), VECTOR(htSig1_htLength), VECTOR(htSig2_bits),
       VECTOR(htSig2_aggregation), VECTOR(htSig2_stbc), VECTOR(htSig2_advancedCoding),
       VECTOR(htSig2_shortGI), VECTOR(htSig2_numHTLF), VECTOR(htSig2_soundingPacket),
       VECTOR(rateInfo_bandwidthMhz), VECTOR(rateInfo_dataRateMbps), VECTOR(rateInfo_spatialStreams),
       VECTOR(rateInfo_spaceTimeStreams), VECTOR(isolationDb), VECTOR(dcLeakageDbc),
       VECTOR(rxRmsPowerDb), VECTOR(mainPathStreamPowerDb), IMAG(channelEst), IMAG(rxRmsPowerDb),
       IMAG(isolationDb), IMAG(evmSymbols), IMAG(evmTones), IMAG(PhaseNoiseDeg_Symbols),
       IMAG(demodSymbols)},
      zr6050ext::catalogue::mimo::kTable);
}

std::vector<CatalogueEntry<zrapiResultFFT>> ExpectedFftCatalogue() {
  using R = zrapiResultFFT;
  using Entry = CatalogueEntry<R>;
  return {INTEGER(valid),       INTEGER(warning),    TEXT(x_string, nullptr), TEXT(y_string, nullptr),
          TEXT(title, nullptr), TEXT(error, "No Error"), VECTOR(x),         VECTOR(y),
          VECTOR(length),       VECTOR(res_bw),      VECTOR(noise_bw),      VECTOR(video_bw),
          VECTOR(Freq_start),   VECTOR(Freq_stop),   VECTOR(Delta_freq)};
}

TEST(ResultUnpacker, FilesTheFftCatalogue) {
  // Capture types 0 and 2 both take the plain FFT path, while capture type 1 expects an HT40
  // result, as the refusal test shows.
  for (int captureType : {0, 2}) {
    CheckCatalogue<zrapiResultFFT>({ANALYSIS_FFT, ANALYSIS_MASK}, captureType, ExpectedFftCatalogue(),
                                   zr6050ext::catalogue::fft::kTable);
  }
}

TEST(ResultUnpacker, FilesThePowerCatalogue) {
  using R = zrapiResultPower;
  using Entry = CatalogueEntry<R>;
  // The per-burst names file only their first element, while the _all names file whole vectors.
  CheckCatalogue<R>({ANALYSIS_POWER}, 0,
                    {INTEGER(valid), TEXT(msg, "No message"), FIRST(start_loc), FIRST(stop_loc),
                     FIRST(start_sec), FIRST(stop_sec), FIRST(complete_burst), FIRST(P_av_each_burst),
                     FIRST(P_pk_each_burst), FIRST(P_av_each_burst_dBm), FIRST(P_pk_each_burst_dBm),
                     VECTOR(P_av_all), VECTOR(P_peak_all), VECTOR(P_av_no_gap_all),
                     VECTOR(P_av_all_dBm), VECTOR(P_peak_all_dBm), VECTOR(P_av_no_gap_all_dBm)},
                    zr6050ext::catalogue::power::kTable);
}

TEST(ResultUnpacker, FilesThePowerRampCatalogue) {
  using R = zrapiResultPowerRamp;
  using Entry = CatalogueEntry<R>;
  CheckCatalogue<R>({ANALYSIS_POWER_RAMP_11B}, 0,
                    {VECTOR(on_power_inst), VECTOR(off_power_inst), VECTOR(on_power_peak),
                     VECTOR(off_power_peak), VECTOR(on_time_vect), VECTOR(off_time_vect),
                     VECTOR(on_mask_x), VECTOR(off_mask_x), VECTOR(on_mask_y), VECTOR(off_mask_y),
                     VECTOR(on_time), VECTOR(off_time)},
                    zr6050ext::catalogue::ramp::kTable);
}

TEST(ResultUnpacker, FilesTheBluetoothCatalogue) {
  using R = zrapiResultBluetooth;
  using Entry = CatalogueEntry<R>;
  // Most text entries fall back to "No message", which is what an empty result files for them.
  CheckCatalogue<R>(
      {ANALYSIS_BLUETOOTH}, 0,
      {TEXT(sCaution, "No message"), TEXT(analysisType, "No message"),
       TEXT(versionString, "No message"), TEXT(acpErrMsg, "No message"), INTEGER(acpErrValid),
       SCALAR(dataRateDetect), VECTOR(P_av_each_burst), VECTOR(P_pk_each_burst),
       VECTOR(complete_burst), VECTOR(start_sec), VECTOR(stop_sec), VECTOR(valid), VECTOR(freq_est),
       VECTOR(freqEstPacketPointer), VECTOR(freq_drift), VECTOR(freqDriftPacketPointer),
       VECTOR(bandwidth20dB), VECTOR(deltaF1Average), VECTOR(deltaF2Max), VECTOR(deltaF2Average),
       VECTOR(deltaF2MaxAccess), VECTOR(deltaF2AvAccess), VECTOR(EdrEVMAv), VECTOR(EdrEVMpk),
       VECTOR(EdrEVMvalid), VECTOR(EdrPowDiffdB), VECTOR(freq_deviation), VECTOR(freq_deviationpktopk),
       VECTOR(freqDeviationPointer), VECTOR(freq_estHeader), VECTOR(EdrFreqExtremeEdronly),
       VECTOR(EdrprobEVM99pass), VECTOR(EdrEVMvsTime), VECTOR(validInput), VECTOR(EdrFreqvsTime),
       VECTOR(maxfreqDriftRate), VECTOR(EdrFreqvsTimeLength), VECTOR(EdrOmegaI),
       VECTOR(EdrExtremeOmega0), VECTOR(EdrExtremeOmegaI0), VECTOR(payloadErrors),
       VECTOR(maxPowerAcpDbm), VECTOR(maxPowerEdrDbm), VECTOR(meanNoGapPowerCenterDbm),
       VECTOR(sequenceDefinition), VECTOR(leFreqOffset), VECTOR(leDeltaF1Avg), VECTOR(leDeltaF2Max),
       VECTOR(leDeltaF2Avg), VECTOR(leBelow185F2Max), VECTOR(leFn), VECTOR(leFnMax),
       VECTOR(leDeltaF0FnMax), VECTOR(leDeltaF1F0), VECTOR(leDeltaFnFn_5Max), VECTOR(leFreqDevSyncAv),
       VECTOR(lePduLength), VECTOR(leIsCrcOk), VECTOR(leValid), VECTOR(leMaxPowerDbm),
       TEXT(leMsg, "No message"), VECTOR(lePreambleSeq), VECTOR(leSyncWordSeq), VECTOR(lePduHeaderSeq),
       VECTOR(lePduLengthSeq), VECTOR(lePayloadSeq), VECTOR(leCrcSeq)},
      zr6050ext::catalogue::bluetooth::kTable);
}

TEST(ResultUnpacker, DataRateIsTruncatedTowardZero) {
  // Cases include 5.5 → 5 and -5.5 → -5, which truncate toward zero. 1e12 saturates to 2147483647,
  // and NaN files 0.
  struct Case {
    double dataRate;
    int filed;
  } cases[] = {{54.0, 54}, {5.5, 5}, {-5.5, -5}, {0.99, 0}, {1e12, 2147483647}, {std::nan(""), 0}};
  for (const Case& c : cases) {
    zr6050ext::ClearMeasurementStores(0);
    zrapiResultOFDM result;
    result.dataRate = c.dataRate;
    // The result is otherwise empty, so only dataRate is checked.
    ASSERT_EQ(zr6050ext::UnpackResult(ANALYSIS_11AG, &result, 0), 0);
    EXPECT_EQ(Ints("dataRate"), std::vector<int>{c.filed}) << c.dataRate;
  }
}

TEST(ResultUnpacker, RefusesAResultOfAnotherClassAndFilesNothing) {
  // Each case pairs a type with a result of a different class. Spectral 802.11a/g wants OFDM and
  // spectral 802.11n wants MIMO. FFT and MASK want an HT40 result under capture type 1 and a plain
  // FFT result under capture type 0.
  struct Case {
    int type;
    int captureType;
    std::shared_ptr<zrapiResult> result;
    const char* message;
  } cases[] = {
      {ANALYSIS_11AG, 0, std::make_shared<zrapiResult11b>(), "Error: results object is not OFDM analysis type\n"},
      {ANALYSIS_SPECTRAL_11AG, 0, std::make_shared<zrapiResultMimo>(),
       "Error: results object is not OFDM analysis type\n"},
      {ANALYSIS_11B, 0, std::make_shared<zrapiResultOFDM>(), "Error: results object is not 80211b analysis type\n"},
      {ANALYSIS_11N, 0, std::make_shared<zrapiResultOFDM>(), "Error: results object is not 80211n analysis type\n"},
      {ANALYSIS_SPECTRAL_11N_AUTO, 0, std::make_shared<zrapiResultFFT>(),
       "Error: results object is not 80211n analysis type\n"},
      {ANALYSIS_FFT, 1, std::make_shared<zrapiResultFFT>(), "Error: results object is not HT40 analysis type\n"},
      {ANALYSIS_MASK, 1, std::make_shared<zrapiResultFFT>(), "Error: results object is not HT40 analysis type\n"},
      {ANALYSIS_FFT, 0, std::make_shared<zrapiResultHT40>(), "Error: results object is not FFT analysis type\n"},
      {ANALYSIS_POWER, 0, std::make_shared<zrapiResultFFT>(), "Error: results object is not power analysis type\n"},
      {ANALYSIS_POWER_RAMP_11B, 0, std::make_shared<zrapiResultPower>(),
       "Error: results object is not power ramp analysis type\n"},
      {ANALYSIS_BLUETOOTH, 0, std::make_shared<zrapiResultPower>(),
       "Error: results object is not bluetooth analysis type\n"},
  };
  using zr6050ext::FiledNameCount;
  using zr6050ext::StoreMap;
  for (const Case& c : cases) {
    // Refusal returns 1 and leaves the class's message as the last message.
    EXPECT_EQ(zr6050ext::UnpackResult(c.type, c.result.get(), c.captureType), 1) << c.message;
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_TRUE(FiledNameCount(StoreMap::Int) == 0 && FiledNameCount(StoreMap::Real) == 0 &&
                FiledNameCount(StoreMap::String) == 0);
  }
}

TEST(ResultUnpacker, NullResultAndTypesWithoutCatalogue) {
  // Every type from -1 to 14 refuses a null result with the same message.
  for (int type = -1; type <= 14; ++type) {
    EXPECT_EQ(zr6050ext::UnpackResult(type, nullptr, 0), 1) << type;
    EXPECT_EQ(LastMessage(), "Error: results object is NULL\n");
  }
  zrapiResultPower power;
  power.P_av_all.AssignScalar(1.0);
  // Types without a catalogue, ANALYSIS_POWER_LTS among them, return 0 with an empty message and
  // file nothing, even when given a valid power result.
  for (int type : {int{ANALYSIS_POWER_LTS}, 0, 14, -3}) {
    EXPECT_EQ(zr6050ext::UnpackResult(type, &power, 0), 0) << type;
    EXPECT_EQ(LastMessage(), "");
  }
  using zr6050ext::FiledNameCount;
  using zr6050ext::StoreMap;
  EXPECT_TRUE(FiledNameCount(StoreMap::Int) == 0 && FiledNameCount(StoreMap::Real) == 0 &&
              FiledNameCount(StoreMap::String) == 0);
}

// An FFT result of an HT40 capture whose sub-spectra carry their index in x.
std::unique_ptr<zrapiResultHT40> Ht40Result(std::initializer_list<bool> present) {
  auto result = std::make_unique<zrapiResultHT40>();
  double index = 0.0;
  for (bool p : present) {
    // A false entry adds a null sub-result, which the unpacker must refuse.
    zrapiResultFFT* sub = nullptr;
    if (p) {
      sub = new zrapiResultFFT;
      // Sub-spectrum i carries x = {i, -i}, so its filed set shows which sub-result it came from.
      sub->x.Assign({index, -index});
    }
    result->Add(sub);
    ++index;
  }
  return result;
}

TEST(ResultUnpacker, Ht40SubSpectraAreResultSetsOfTheirOwn) {
  // Four packets alternate between the FFT and MASK types, both under capture type 1.
  for (int packet = 0; packet < 4; ++packet) {
    auto result = Ht40Result({true, true, true});
    ASSERT_EQ(zr6050ext::UnpackResult(packet % 2 ? ANALYSIS_MASK : ANALYSIS_FFT, result.get(), 1), 0);
  }
  const Sets x = RealSets("x");
  // Four packets of three sub-spectra each give 12 sets, filed packet by packet in sub-spectrum
  // order.
  ASSERT_EQ(x.size(), 12u);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // For example, set 5 comes from sub-spectrum 5 % 3 = 2, so it must hold {2, -2}.
    const double sub = static_cast<double>(i % 3);
    EXPECT_EQ(x[i], (std::vector<double>{sub, -sub})) << i;
  }
  EXPECT_EQ(Ints("valid").size(), 12u);
  EXPECT_EQ(Texts("error").size(), 12u);
}

TEST(ResultUnpacker, Ht40NullSubResultStopsAndKeepsWhatWasFiled) {
  auto result = Ht40Result({true, false, true});
  // The null second sub-result stops the unpacking with code 1, while the first sub-result's set
  // stays filed.
  EXPECT_EQ(zr6050ext::UnpackResult(ANALYSIS_FFT, result.get(), 1), 1);
  EXPECT_EQ(LastMessage(), "Error: results object for FFT in HT40 analysis type is null\n");
  EXPECT_EQ(RealSets("x"), (Sets{{0.0, -0.0}}));

  zr6050ext::ClearMeasurementStores(0);
  zrapiResultHT40 noArray;
  // A count of 2 with no array of sub-results is refused.
  noArray.numResults = 2;
  EXPECT_EQ(zr6050ext::UnpackResult(ANALYSIS_FFT, &noArray, 1), 1) << "count without an array";
  auto none = Ht40Result({});
  // Zero sub-results succeed and file nothing.
  EXPECT_EQ(zr6050ext::UnpackResult(ANALYSIS_MASK, none.get(), 1), 0);
  EXPECT_EQ(zr6050ext::FiledNameCount(zr6050ext::StoreMap::Int), 0u);
}

}  // namespace
