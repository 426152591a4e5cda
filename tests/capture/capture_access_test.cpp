// Single packets taken out of the last capture, and saved to files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "control/zremu_control.h"
#include "control/zremu_waveform.h"
#include "packets/capture_access.h"
#include "multianalysis/multi_analysis_lookup.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"


namespace {

namespace fs = std::filesystem;

class CaptureAccessTest : public CaptureFixture {
 protected:
  void TearDown() override {
    Detach(packet);
    CaptureFixture::TearDown();
  }

  // A record of `count` samples numbered 0, 1, 2, ... as a plain capture of
  // `packets` packets.
  void HoldRecord(int count, int packets) {
    std::vector<double> re(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) re[static_cast<std::size_t>(n)] = n;
    if (hndl->capturedData == nullptr) hndl->capturedData = new zrapiCapture();
    hndl->capturedData->AssignSamples(re.data(), re.data(), count);
    hndl->capturedData->freqCenterHz = 2412e6;
    g_captureCnt = packets;
  }
  void RunMultiAnalysis(std::initializer_list<std::array<int, 3>> entries, double freqMHz = 2412) {
    ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, freqMHz, 0.0, 0, 2, -25.0), 0) << LastErr();
    for (const auto& e : entries) ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(e[0], e[1], e[2]), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << LastErr();
  }
  // Lets go of a cut-out: frees a three-band packet's arrays, forgets
  // borrowed ones.
  void Detach(zrapiCapture& capture) {
    if (isHt40 != 0) {
      std::free(capture.realSamples);
      std::free(capture.imagSamples);
      isHt40 = 0;
    }
    capture.realSamples = nullptr;
    capture.imagSamples = nullptr;
  }
  std::vector<std::string> SavedFiles() const {
    std::vector<std::string> files;
    for (int i = 0; i < ZREMU_JournalSize(); ++i) {
      if (std::string(ZREMU_JournalOperation(i)) == "Save") files.push_back(std::string(ZREMU_JournalArguments(i)).substr(5));
    }
    return files;
  }

  zrapiCapture packet;
  ZR6050EXT_FLAG isHt40 = 0;
};

TEST_F(CaptureAccessTest, PlainPacketPointsIntoTheRecord) {
  HoldRecord(4000, 4);
  ASSERT_EQ(ZR6050EXT_GetSpecificCapture(2, &packet, &isHt40), 0) << LastErr();
  EXPECT_EQ(packet.numSamples, 998);
  EXPECT_EQ(packet.realSamples, hndl->capturedData->realSamples + 1996) << "borrowed, not copied";
  EXPECT_EQ(packet.imagSamples, hndl->capturedData->imagSamples + 1996);
  EXPECT_EQ(packet.freqCenterHz, 2412e6);
  EXPECT_EQ(isHt40, 0);
}

TEST_F(CaptureAccessTest, RefusalsOfTheCutOut) {
  const struct {
    const char* what;
    int index;
    bool withObject;
    int recordSamples;  // -1: no record
    int code;
    std::string message;
  } cases[] = {
      {"index at the count", 4, true, 4000, 12, "Error: Specific capture index (4) is greater than or equal to the total capture count (4)\n"},
      {"negative index", -1, true, 4000, 12, "Error: Specific capture index (-1) is greater than or equal to the total capture count (4)\n"},
      {"no object", 0, false, 4000, 12, "Error: dataOnSpecificSegment is null. Need to create this object\n"},
      {"no record", 0, true, -1, 9, "Error: data is null\n"},
      {"record too short for its packets", 0, true, 7, 9, "Error: The capture record (7 samples) is too short for 4 packets\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    delete hndl->capturedData;
    hndl->capturedData = nullptr;
    if (c.recordSamples >= 0) {
      HoldRecord(c.recordSamples, 4);
    } else {
      g_captureCnt = 4;
    }
    EXPECT_EQ(ZR6050EXT_GetSpecificCapture(c.index, c.withObject ? &packet : nullptr, &isHt40), c.code);
    EXPECT_EQ(LastErr(), c.message);
  }
  g_captureCnt = 0;
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(0, &packet, &isHt40), 9);
  EXPECT_EQ(LastErr(), "Error: Invalid data capture. Capture count is 0\n");
}

TEST_F(CaptureAccessTest, MultiAnalysisPacketIsCutToItsEntrysLength) {
  dut.idleUs = 400.0;
  Transmit();
  RunMultiAnalysis({{EVM, 200, 3}, {POWER, 100, 2}});
  const zrapiCapture& record = *hndl->capturedData;
  const auto& offsets = zr6050ext::MultiAnalysisPacketOffsets();
  const struct {
    int index;
    int sequencePacket;
    int lengthUs;
  } cases[] = {{0, 0, 203}, {2, 2, 203}, {3, 0, 103}, {4, 1, 103}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(ZR6050EXT_GetSpecificCapture(c.index, &packet, &isHt40), 0) << LastErr();
    EXPECT_EQ(packet.numSamples, c.lengthUs * 80 - 2);
    EXPECT_EQ(packet.realSamples, record.realSamples + offsets[static_cast<std::size_t>(c.sequencePacket)] - 2 * c.sequencePacket);
    EXPECT_EQ(FirstAbove(packet, 0, packet.numSamples, 0.5), 80);
    Detach(packet);
  }
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(5, &packet, &isHt40), 12);
  EXPECT_EQ(LastErr(), "Error: Specific capture index (5) is greater than or equal to the total capture count (3)\n");
}

TEST_F(CaptureAccessTest, StaleRunsNeverReadPastTheRecord) {
  Transmit();
  RunMultiAnalysis({{EVM, 100, 3}});
  // A new table asks for longer packets than the record holds.
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, 2412, 0.0, 0, 2, -25.0), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 500, 5), 0);
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(0, &packet, &isHt40), 9);
  EXPECT_EQ(LastErr(), "Error: Packet 0 of the last multi-analysis capture is 103 us long, shorter than the 503 us its entry asks for. Capture again\n");
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(4, &packet, &isHt40), 9) << "beyond the packets of the last run";
  // Finish after a plain capture was armed: no multi-analysis packets.
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(5, 2412, 0.0, 100, 0, 2, 2, -25.0), 0);
  ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 0) << LastErr();
  EXPECT_EQ(zr6050ext::MultiAnalysisPacketCount(), 0);
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(0, &packet, &isHt40), 9);
  EXPECT_EQ(ZR6050EXT_SaveCapture("stale", -1), 9);
  EXPECT_EQ(LastErr(), "Error: No capture found\n");
}

// The generator loads its files into the library's handle and so replaces
// the capture record: until a capture fills the record again, analyses and
// capture access refuse instead of cutting the capture's packets out of the
// waveform.
TEST_F(CaptureAccessTest, WaveformLoadReplacingTheRecordIsRefusedUntilTheNextCapture) {
  dut.levelDbm = -10.0;
  Transmit();
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(5, 2412, -10.0, 100, 0, 4, 2, -25.0), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  const ZREMU_BurstShape burst{ZREMU_BURST_TONE, -0.8, 1e6, 800, 8000, 800, 0};
  ASSERT_EQ(ZREMU_WriteBurstFile("burst.mod", &burst), 0);
  double v = 0.0;
  ASSERT_EQ(MSWF_AddWaveform("burst.mod", &v, &v, &v, &v, &v), 0);

  struct Use {
    const char* name;
    std::function<int()> call;
  };
  const Use uses[] = {
      {"AnalyzePower", [] { return ZR6050EXT_AnalyzePower(); }},
      {"GetSpecificCapture", [&] { return ZR6050EXT_GetSpecificCapture(0, &packet, &isHt40); }},
      {"SaveCapture", [] { return ZR6050EXT_SaveCapture("replaced", -1); }},
  };
  for (const Use& use : uses) {
    SCOPED_TRACE(use.name);
    EXPECT_EQ(use.call(), 9);
    EXPECT_EQ(LastErr(),
              "Error: Invalid data capture. A waveform load replaced the capture record; capture again\n");
  }
  EXPECT_FALSE(fs::exists("replaced_0.sig"));

  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(5, 2412, -10.0, 100, 0, 4, 2, -25.0), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  for (const Use& use : uses) EXPECT_EQ(use.call(), 0) << use.name << ": " << LastErr();
}

TEST_F(CaptureAccessTest, Mask40MPacketJoinsTheThreeBands) {
  dut.carrierHz = 5190e6;
  dut.idleUs = 200.0;
  Transmit();
  RunMultiAnalysis({{MASK_40M, 100, 3}}, 5190);
  const int length = 103 * 80 - 2;
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    ASSERT_EQ(ZR6050EXT_GetSpecificCapture(i, &packet, &isHt40), 0) << LastErr();
    EXPECT_EQ(isHt40, 1);
    EXPECT_EQ(packet.numSamples, 3 * length);
    EXPECT_EQ(packet.GetCaptureType(), 1);
    EXPECT_EQ(packet.freqSide1Hz, 5150e6);
    EXPECT_EQ(packet.freqCenterHz, 5190e6);
    EXPECT_EQ(packet.freqSide2Hz, 5230e6);
    const long long centre = zr6050ext::MultiAnalysisPacketOffsets()[static_cast<std::size_t>(i)] - 2LL * i;
    const long long side = static_cast<long long>(length) * i;
    const struct {
      const zrapiCapture* source;
      long long start;
    } pieces[] = {{hndl->capturedData, centre}, {zr6050ext::LowerSideBandCapture(), side}, {zr6050ext::UpperSideBandCapture(), side}};
    for (int p = 0; p < 3; ++p) {
      for (int n : {0, 80, length - 1}) {
        EXPECT_EQ(packet.realSamples[p * length + n], pieces[p].source->realSamples[pieces[p].start + n]) << p << " " << n;
        EXPECT_EQ(packet.imagSamples[p * length + n], pieces[p].source->imagSamples[pieces[p].start + n]) << p << " " << n;
      }
    }
    Detach(packet);
  }
}

// A MASK_40M packet whose side-band captures were never taken still hands
// the caller arrays of its own with the flag set, never the borrowed arrays
// an earlier cut-out left in the object.
TEST_F(CaptureAccessTest, Mask40MWithoutSideBandsStillOwnsItsArrays) {
  dut.carrierHz = 5190e6;
  Transmit();
  ASSERT_EQ(ZR6050EXT_NewMultiAnalysisCapture(5, 5190, 0.0, 0, 2, -25.0), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(EVM, 100, 2), 0);
  ASSERT_EQ(ZR6050EXT_AddMultiAnalysisCapture(MASK_40M, 100, 2), 0);
  ASSERT_EQ(ZR6050EXT_InitiateMultiAnalysisCapture(), 0) << LastErr();
  ZREMU_InjectFault("HT40GetSideBandFrequency", 8, "no side bands", 0);
  ASSERT_EQ(ZR6050EXT_FinishMultiAnalysisCapture(), 1008);

  ASSERT_EQ(ZR6050EXT_GetSpecificCapture(0, &packet, &isHt40), 0) << LastErr();
  ASSERT_EQ(isHt40, 0);
  EXPECT_EQ(ZR6050EXT_GetSpecificCapture(2, &packet, &isHt40), 9);
  EXPECT_EQ(LastErr(), "Error: No side-band capture found for MASK_40M. Call ZR6050EXT_FinishMultiAnalysisCapture() first\n");
  ASSERT_EQ(isHt40, 1);
  EXPECT_NE(packet.realSamples, hndl->capturedData->realSamples) << "packet 0 of the record is not the caller's to free";
}

TEST_F(CaptureAccessTest, SavedFilesAreNamedAfterPacketAndKind) {
  fs::create_directories("dir");
  fs::create_directories("my_1.dir");
  HoldRecord(4000, 4);
  const struct {
    const char* fileName;
    int index;
    const char* saved;
  } plain[] = {{"cap", 1, "cap_1.sig"}, {"dir/cap.sig", 1, "dir/cap_1.sig"}, {"my.dir/cap", 1, "my_1.dir/cap"}};
  for (const auto& c : plain) {
    SCOPED_TRACE(c.fileName);
    ZREMU_ClearJournal();
    ASSERT_EQ(ZR6050EXT_SaveCapture(c.fileName, c.index), 0) << LastErr();
    EXPECT_EQ(SavedFiles(), std::vector<std::string>{c.saved});
    EXPECT_TRUE(fs::exists(c.saved));
  }

  Transmit();
  RunMultiAnalysis({{EVM, 100, 3}, {POWER, 50, 2}});
  ZREMU_ClearJournal();
  ASSERT_EQ(ZR6050EXT_SaveCapture("x", -1), 0) << LastErr();
  const std::vector<std::string> all = {"x_evm_0.sig", "x_power_0.sig", "x_evm_1.sig", "x_power_1.sig", "x_evm_2.sig"};
  EXPECT_EQ(SavedFiles(), all);
  ZREMU_ClearJournal();
  ASSERT_EQ(ZR6050EXT_SaveCapture("x", 1), 0) << LastErr();
  EXPECT_EQ(SavedFiles(), (std::vector<std::string>{"x_evm_1.sig", "x_power_1.sig"})) << "one file per entry with a packet 1";
  ZREMU_ClearJournal();
  ASSERT_EQ(ZR6050EXT_SaveCapture("x", 2), 0) << LastErr();
  EXPECT_EQ(SavedFiles(), std::vector<std::string>{"x_evm_2.sig"});
  ASSERT_EQ(hndl->LoadSignalFile("x_power_1.sig"), 0) << hndl->errorText;
  EXPECT_EQ(hndl->capturedData->numSamples, 53 * 80 - 2) << "each file holds its entry's cut";
  ZREMU_ClearJournal();
  ASSERT_EQ(ZR6050EXT_SaveCapture("y.dat", 2), 9) << "the loaded file replaced the record: packet 2 is gone";
}

TEST(CaptureFileStem, EveryEntryKindNamesItsFiles) {
  const struct {
    int kind;
    int packet;
    const char* stem;
  } cases[] = {
      {EVM, 0, "evm_0"},          {MASK_20M, 1, "mask_20m_1"},      {MASK_40M, 2, "mask_40m_2"},
      {POWER, 3, "power_3"},      {POWER_RAMP, 4, "power_ramp_4"},  {POWER_LTS, 5, "power_lts_5"},
      {SPECTRUM, 254, "spectrum_254"}, {7, 1, "type7_1"},          {-1, 0, "type-1_0"},
  };
  for (const auto& c : cases) EXPECT_EQ(zr6050ext::MultiAnalysisStem(c.kind, c.packet), c.stem) << c.kind;
}

TEST_F(CaptureAccessTest, RefusalsOfTheSave) {
  HoldRecord(4000, 4);
  const std::string longPrefix(255, 'a');
  const struct {
    const char* what;
    const char* fileName;
    int index;
    int code;
    const char* message;
  } cases[] = {
      {"no name", nullptr, 0, 12, "Error: fileName is null. Need to provide file name to save the captured data\n"},
      {"index beyond", "cap", 4, 9, "Error: The specified capture index (4) is greater than the captured number\n"},
      {"name too long", longPrefix.c_str(), 0, 12,
       "Error: fileName is too long. The part before the first '.' may have at most 254 characters and the whole "
       "name at most 1000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ZREMU_ClearJournal();
    EXPECT_EQ(ZR6050EXT_SaveCapture(c.fileName, c.index), c.code);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_TRUE(SavedFiles().empty());
  }
  // 254 characters before the dot fit the name buffers (the file system
  // itself may still refuse a file name that long).
  const std::string fits = std::string(254, 'b') + ".sig";
  EXPECT_NE(ZR6050EXT_SaveCapture(fits.c_str(), 0), 12) << LastErr();
  ZREMU_InjectFault("Save", 5, "disk full", 0);
  EXPECT_EQ(ZR6050EXT_SaveCapture("cap", 0), 1005);
  EXPECT_EQ(LastErr(), "Error: Fail to save the capture to the file 'cap_0.sig'\n");
}

}  // namespace
