// The lookup that gives every analysis type its packets of the table.
#include <gtest/gtest.h>

#include <vector>

#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

using zr6050ext::MultiAnalysisEntry;

// One row: the data rate, table and analysis type given to LookUpCountAndLength, then the code it
// must return and leave as the last error code, the count and length in µs it must write, and the
// last error message it must leave.
struct LookupCase {
  const char* what;
  int dataRate;
  std::vector<MultiAnalysisEntry> table;
  int analysisType;
  int code;
  int count;
  int lengthUs;
  const char* message;
};

// For a type whose entry is missing, count is 0 and length is 3, the same 3 µs that each found
// entry gets on top of its capture time.
const char* const kLengthMessage = "Error: GetAnalysisCountAndLength() => invalid capture length\n";

TEST(MultiAnalysisLookupTest, EveryAnalysisTypeFindsItsEntry) {
  // Entries are (type, capture time in µs, count), and a found entry gives its count and its time
  // plus 3, e.g. EVM 200 gives 203. MASK_40M comes before MASK_20M, so mask and FFT both find 150
  // µs and 4 packets.
  const std::vector<MultiAnalysisEntry> all = {
      {POWER, 300, 5}, {EVM, 200, 10}, {MASK_40M, 150, 4}, {MASK_20M, 100, 20}, {SPECTRUM, 50, 6}, {POWER_LTS, 40, 2}};
  // 11AG, 11N and 11B all use the EVM entry when the rate fits. Here rates 0, 2 and 3 are 11b; 4,
  // 5 and 11 are OFDM; 12, 20 and 43 are 11n; and 44 is Bluetooth. Every failure returns 12, and
  // power LTS at an 11b rate still writes its entry.
  const LookupCase cases[] = {
      {"empty table", 5, {}, ANALYSIS_POWER, 12, 0, 0,
       "Error: GetAnalysisCountAndLength() => multi step table size is empty\n"},
      {"11ag at an OFDM rate", 5, all, ANALYSIS_11AG, 0, 10, 203, ""},
      {"11ag at an 11n rate", 12, all, ANALYSIS_11AG, 12, 0, 0,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched with "
       "the analysis type 11AG\n"},
      {"11n", 43, all, ANALYSIS_11N, 0, 10, 203, ""},
      {"11n at an 11b rate", 0, all, ANALYSIS_11N, 12, 0, 0,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched with "
       "the analysis type 11N\n"},
      {"11b", 3, all, ANALYSIS_11B, 0, 10, 203, ""},
      {"11b at an OFDM rate", 4, all, ANALYSIS_11B, 12, 0, 0,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched with "
       "the analysis type 11B\n"},
      {"mask takes the first mask entry", 5, all, ANALYSIS_MASK, 0, 4, 153, ""},
      {"FFT as well", 5, all, ANALYSIS_FFT, 0, 4, 153, ""},
      {"power", 5, all, ANALYSIS_POWER, 0, 5, 303, ""},
      {"power missing", 5, {{EVM, 200, 10}}, ANALYSIS_POWER, 12, 0, 3, kLengthMessage},
      {"power ramp missing", 0, all, ANALYSIS_POWER_RAMP_11B, 12, 0, 3, kLengthMessage},
      {"LTS at an OFDM rate", 5, all, ANALYSIS_POWER_LTS, 0, 2, 43, ""},
      {"LTS at an 11b rate still finds its entry", 2, all, ANALYSIS_POWER_LTS, 12, 2, 43,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not supported in "
       "power LTS\n"},
      {"spectral 11ag", 11, all, ANALYSIS_SPECTRAL_11AG, 0, 6, 53, ""},
      {"spectral 11n auto", 20, all, ANALYSIS_SPECTRAL_11N_AUTO, 0, 6, 53, ""},
      {"spectral 11n at a Bluetooth rate", 44, all, ANALYSIS_SPECTRAL_11N_20M, 12, 0, 0,
       "Error: GetAnalysisCountAndLength() => data rate specified during capture is not matched with "
       "the analysis type 11N\n"},
      {"Bluetooth", 44, all, ANALYSIS_BLUETOOTH, 12, 0, 3,
       "Error: GetAnalysisCountAndLength() => not valid analysis type\n"},
      {"unknown type", 5, all, 14, 12, 0, 3, "Error: GetAnalysisCountAndLength() => not valid analysis type\n"},
  };
  // Count and length start at -1, so every row, failures included, proves the lookup wrote both; a
  // success leaves an empty message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int count = -1;
    int length = -1;
    EXPECT_EQ(zr6050ext::LookUpCountAndLength(c.table, c.dataRate, c.analysisType, &count, &length),
              c.code);
    EXPECT_EQ(zr6050ext::LastErrorCode(), c.code);
    EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(length, c.lengthUs);
  }
}

// The lookup of a table declared on a started library.
class DeclaredTableTest : public TesterFixture {};

// Packets are numbered across entries in table order: EVM's 3 are packets 0 to 2 and POWER's 2 are
// 3 and 4. The index is the packet's place within its entry, so packet 4 is POWER index 1. The
// index is not checked for packets -1 and 5.
TEST_F(DeclaredTableTest, PacketsAreNumberedEntryAfterEntry) {
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(4, 2412.0, 0.0, 0, 2, -25.0), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 200, 3), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER, 100, 2), 0) << LastErr();
  EXPECT_EQ(zr6050ext::TotalPacketCount(), 5);
  const struct {
    int packet;
    int type;  // -1: no entry
    int index;
  } cases[] = {{-1, -1, 0}, {0, EVM, 0}, {2, EVM, 2}, {3, POWER, 0}, {4, POWER, 1}, {5, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packet);
    int index = -7;
    const MultiAnalysisEntry* entry = zr6050ext::EntryOfPacket(c.packet, &index);
    if (c.type < 0) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->analysisType, c.type);
    EXPECT_EQ(index, c.index);
    EXPECT_TRUE(zr6050ext::PacketBelongsToType(c.packet, c.type));
  }
  EXPECT_TRUE(zr6050ext::ContainsAnalysisType(POWER));
  EXPECT_FALSE(zr6050ext::ContainsAnalysisType(MASK_40M));
}

// Packets of a run of 303, 203 and 103 µs: each reaches up to the start of
// the next, the last to the end of the record, and a cut that asks for more
// is refused rather than taken from the next packet or past the record.
TEST(MultiAnalysisLookupTest, PacketsArePlacedByTheOffsetsOfTheLastRun) {
  // At 80 samples per µs, packet 1 starts at 24240 and packet 2 at 24240 + 16240 = 40480; the
  // record holds 48720 samples.
  const std::vector<int> offsets = {0, 303 * 80, 303 * 80 + 203 * 80};
  zrapiCapture record;
  const std::vector<double> samples(static_cast<std::size_t>((303 + 203 + 103) * 80), 0.0);
  record.AssignSamples(samples.data(), nullptr, static_cast<int>(samples.size()));
  using Fault = zr6050ext::PacketPlaceFault;
  const struct {
    int index;
    int lengthUs;
    Fault fault;
    long long start;
    int capturedUs;
  } cases[] = {
      {0, 303, Fault::kNone, 0, 0},
      {1, 203, Fault::kNone, 24240 - 2, 0},
      {1, 103, Fault::kNone, 24240 - 2, 0},
      {1, 303, Fault::kCapturedShorter, 24240 - 2, 203},
      {2, 103, Fault::kNone, 40480 - 4, 0},
      {2, 203, Fault::kOutsideRecord, 40480 - 4, 0},
      {3, 103, Fault::kNotInRun, 0, 0},
      {-1, 103, Fault::kNotInRun, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "packet " << c.index << " cut to " << c.lengthUs << " us");
    // Each start drops 2 samples per earlier packet, and each length is lengthUs * 80 - 2 whatever
    // the fault. Packet 1 has only 203 µs before packet 2, so a 303 µs cut reports 203 captured.
    // Packet 2 cut to 203 µs would end at 40476 + 16238 = 56714, past 48720, while a 103 µs cut
    // ends at 48714 and fits.
    const auto place = zr6050ext::PlaceMultiAnalysisPacket(offsets, record, c.index, c.lengthUs);
    EXPECT_EQ(place.fault, c.fault);
    EXPECT_EQ(place.length, c.lengthUs * 80 - 2);
    if (c.fault != Fault::kNotInRun) {
      EXPECT_EQ(place.start, c.start);
    }
    EXPECT_EQ(place.capturedUs, c.capturedUs);
  }
}

}  // namespace
