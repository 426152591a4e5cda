// The multi-analysis table: the signal settings and the checks of every
// added entry.
#include <gtest/gtest.h>

#include "store/measurement_store.h"
#include "control/zremu_control.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

using zr6050ext::FiledNameCount;
using zr6050ext::StoreMap;

namespace {


// New opens a table for the given rate at 2437.5 MHz, -10 dBm and a -30 dB trigger, with 2 and 3
// as the next two arguments, which the first test reads back as skip count and receive port.
class MultiAnalysisTableTest : public TesterFixture {
 protected:
  int New(int dataRate) { return ZR6050EXT_NewMultiAnalysisCapture(dataRate, 2437.5, -10.0, 2, 3, -30.0); }
  static std::size_t TableSize() { return zr6050ext::MultiAnalysisTable().size(); }
};

// The first table has an entry, a run of 3 packets and a stored real value, so this New has things
// to clear: the table, the packet count and the stored reals all come back empty.
TEST_F(MultiAnalysisTableTest, NewStoresTheSignalAndWritesTheHandleSettings) {
  zr6050ext::FileScalar("leftOver", 1.0);
  ASSERT_EQ(New(14), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 100, 3), 0);
  ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
  ASSERT_EQ(zr6050ext::MultiAnalysisPacketCount(), 3);
  ZREMU_ClearJournal();

  ASSERT_EQ(New(5), 0);
  // The signal holds the arguments of the last accepted New.
  const auto& settings = zr6050ext::MultiAnalysisSignal();
  EXPECT_EQ(settings.dataRate, 5);
  EXPECT_EQ(settings.skipPktCnt, 2);
  EXPECT_EQ(settings.rfPort, 3);
  EXPECT_EQ(settings.triggerLevel, -30.0);
  EXPECT_EQ(TableSize(), 0u);
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketCount(), 0);
  EXPECT_EQ(FiledNameCount(StoreMap::Real), 0u);
  EXPECT_EQ(hndl->receiverSettings.vsa[0].rfAmplDb, 0.0) << "-10 dBm plus the OFDM peak-to-average 10 dB";
  EXPECT_EQ(hndl->receiverSettings.rfFreqHz, 2437.5e6);
  EXPECT_EQ(hndl->generatorSettings.rfFreqHz, 2437.5e6);
  EXPECT_EQ(hndl->receiverSettings.vsa[0].port, 3);
  EXPECT_EQ(hndl->generatorSettings.vsg[0].port, 2);
  EXPECT_EQ(hndl->receiverSettings.captureSetupFlag, 1);
  EXPECT_EQ(ZREMU_JournalCount("SetTxRx"), 0) << "settings are written, not applied";
}

// A refused rate still empties the table but leaves the stored signal at the earlier rate 5.
TEST_F(MultiAnalysisTableTest, NewRefusesARateOutsideThePeakToAverageTable) {
  ASSERT_EQ(New(5), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 100, 3), 0);
  EXPECT_EQ(New(53), 12);
  EXPECT_EQ(LastErr(), "Error: the data rate specified is 53. It should be within '0 <= data rate <= 52'\n");
  EXPECT_EQ(TableSize(), 0u) << "no entry of the earlier signal survives";
  EXPECT_EQ(zr6050ext::MultiAnalysisSignal().dataRate, 5);
}

struct AddCase {
  int dataRate;
  int type;
  int captureTime;
  int captureCount;
  int code;
  const char* message;
};

// Each packet takes its capture time plus 3 µs. 121 packets of 1023 µs make 123783 µs, the
// per-entry limit, so 122 packets (124806 µs) fail with 20. Time and count outside the messages'
// bounds fail with 12. Power ramp passes only at rate 0 here, power LTS is refused at 11b and
// Bluetooth rates, and spectrum only at 11b.
TEST_F(MultiAnalysisTableTest, AddChecksTimeCountAndTypeAgainstTheSignal) {
  const AddCase cases[] = {
      {5, EVM, 1020, 121, 0, ""},
      {5, EVM, 1020, 122, 20,
       "Error: The total capture time (124806 us) for this added entry exceeds Matlab memory capture "
       "time limitation (123783 us). \n"},
      {5, EVM, 1021, 1, 12,
       "Error: the capture time specified is 1021 (us). It should be within '0 < capture time < "
       "1021' us\n"},
      {5, EVM, -4, 1, 12,
       "Error: the capture time specified is -4 (us). It should be within '0 < capture time < 1021' "
       "us\n"},
      {5, EVM, 100, 256, 12,
       "Error: the packet capture count specified is '256'. It should be weithin '0 < capture count "
       "< 256'\n"},
      {0, POWER_RAMP, 100, 1, 0, ""},
      {4, POWER_RAMP, 100, 1, 12, "Error: Power ramp analysis is not allowed for OFDM signal\n"},
      {43, POWER_RAMP, 100, 1, 12, "Error: Power ramp analysis is not allowed for 11N signal\n"},
      {44, POWER_RAMP, 100, 1, 12, "Error: Power ramp analysis is not allowed for Bluetooth signal\n"},
      {3, POWER_LTS, 100, 1, 12, "Error: Power LTS analysis is not allowed for 11B signal\n"},
      {43, POWER_LTS, 100, 1, 0, ""},
      {52, POWER_LTS, 100, 1, 12, "Error: Power LTS analysis is not allowed for Bluetooth signal\n"},
      {3, SPECTRUM, 100, 1, 12,
       "Error: Spectrum analysis is not allowed for 11B signal (no spectral flatness checking)\n"},
      {44, SPECTRUM, 100, 1, 0, ""},
      {5, 9, 100, 1, 0, ""},
  };
  // Each case opens a fresh table, so a success leaves one entry and a refusal none.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rate " << c.dataRate << " type " << c.type << " " << c.message);
    ASSERT_EQ(New(c.dataRate), 0);
    EXPECT_EQ(ZR6050EXT_AddMultiAnalysisCapture(c.type, c.captureTime, c.captureCount), c.code);
    EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
    EXPECT_EQ(TableSize(), c.code == 0 ? 1u : 0u);
  }
}

// A second EVM entry is refused with 12. Four entries of 100 packets of 1023 µs come to 409200 µs;
// a fifth would bring 511500, past the 419430 µs limit, so it fails with 20 and the four stay in
// their order.
TEST_F(MultiAnalysisTableTest, EachTypeOnceAndTheWholeTableInTheCaptureMemory) {
  ASSERT_EQ(New(5), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 100, 5), 0);
  EXPECT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 200, 7), 12);
  EXPECT_EQ(LastErr(), "Error: This analysis type has been specified already.\n");

  ASSERT_EQ(New(5), 0);
  for (int type : {EVM, MASK_20M, POWER, SPECTRUM}) {
    ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(type, 1020, 100), 0) << LastErr();
  }
  EXPECT_EQ(ZR6050EXT_AddMultiAnalysisCapture(POWER_LTS, 1020, 100), 20);
  EXPECT_EQ(LastErr(), "Error: This entry to be added will exceed the capture time limitation (419430). \n");
  EXPECT_EQ(TableSize(), 4u);
  EXPECT_EQ(zr6050ext::MultiAnalysisTable()[3].analysisType, SPECTRUM) << "entries keep their order";
}

}  // namespace
