// The extension library's C interface as a whole, against the virtual
// tester: the bytes choose the DUT's settings, failures injected into the
// tester's operations, then a sequence of export calls with edge-value
// arguments (negative, zero and huge counts and indexes, NaN and infinite
// doubles, null, empty and overlong strings, null and short buffers).
// Sanitizers catch undefined behaviour and bad memory use; the calls check
// that the last error text is always there and bounded.
#include <cstdint>
#include <vector>

#include "api_calls.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "control/zremu_waveform.h"
#include "fuzz_input.h"
#include "scratch_folder.h"
#include "zr6050ext/zr6050ext.h"

namespace {

const std::vector<const char*> kOperations = {
    "Analyze", "LoadSignalFile", "Save", "SetTxRx", "ZREXT_Init", "ZREXT_MpsInitialize", "ZREXT_MpsTxSequenceBuild",
    "ZREXT_MpsInitiateCapture", "ZREXT_MpsFinishCapture", "ZREXT_MpsRxPer_PB", "ZREXT_MpsGetRxPerResults_PB",
    "ZREXT_LoadMultiSegmentWaveFile", "ZREXT_VsgSingleSegmentPlay", "ZREXT_VsgSingleSegmentStop", "TIMER_StartTimer",
    "TIMER_StopTimer", "TIMER_CreateTimer", "ZREXT_GetVersion", "ZREXT_MpsSeqCacheClear"};

// Starts the transmitter from its defaults and overrides each field only on a coin flip, so
// defaults and edge values both occur, then injects zero to three failures into the tester's
// operations before any handle exists.
void SetUpTester(FuzzInput& in) {
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  dut.waveform = static_cast<int>(in.Pick(2));  // tone or noise burst
  if (in.Coin()) dut.levelDbm = in.Double();
  if (in.Coin()) dut.burstUs = in.Double();
  if (in.Coin()) dut.cfoHz = in.Double();
  if (in.Coin()) {
    // Noise is switched on only together with an SNR, so snrDb is never set while addNoise stays
    // 0.
    dut.addNoise = 1;
    dut.snrDb = in.Double();
  }
  if (in.Coin()) dut.port = in.Int();
  ZREMU_DutSetTransmitter(&dut);  // an impossible setting is refused: the defaults stay
  // Pick(4) gives 0 to 3 injections; the same operation may be drawn more than once, and one draw
  // in four injects an out-of-memory failure instead of a coded fault.
  for (unsigned n = in.Pick(4); n > 0; --n) {
    const char* operation = kOperations[in.Pick(static_cast<unsigned>(kOperations.size()))];
    if (in.Pick(4) == 0) {
      ZREMU_InjectOutOfMemory(operation);
    } else {
      ZREMU_InjectFault(operation, in.Int(), in.Text({"injected failure"}), in.Coin() ? 1 : 0);
    }
  }
}

// Pick(24) yields 0 to 23: values 0 to 22 each reach one named case, and 23 falls to the default
// case, so every branch is reachable.
void OtherCall(FuzzInput& in, zrapiHndl* hndl) {
  const auto& files = FileNames();
  switch (in.Pick(24)) {
    // One Init in four passes null, which the header says changes nothing and returns 1.
    case 0: ZR6050EXT_Init(in.Pick(4) == 0 ? nullptr : hndl); break;
    case 1: ZR6050EXT_Terminate(); break;
    case 2: {
      auto b = MakeBuffer<char>(in);
      ZR6050EXT_GetVersion(b.data, b.size);
      break;
    }
    case 3: ZR6050EXT_StartZR6050ExtTimer(); break;
    case 4: ZR6050EXT_StopZR6050ExtTimer(); break;
    case 5: ZR6050EXT_ReportTimerDurations(); break;
    case 6: ZR6050EXT_SeqCacheClear(); break;
    case 7: ZR6050EXT_SetCaptureTimeOut(in.Double()); break;
    case 8: ZR6050EXT_DBG_EnableLoopbackTest(in.Int()); break;
    case 9: ZR6050EXT_SaveCapture(in.Text(files), in.Int()); break;
    case 10:
      ZR6050EXT_RxPer(in.Int(), in.Double(), in.Double(), in.Double(), in.Double(), in.Int(), in.Int(), in.Double(),
                      in.Double());
      break;
    case 11: {
      auto level = MakeBuffer<double>(in);
      auto maxUs = MakeBuffer<double>(in);
      auto minUs = MakeBuffer<double>(in);
      auto per = MakeBuffer<double>(in);
      int count = 0;
      // The shortest length among the non-null buffers, or 0 when any buffer is null; for example
      // level 8, maxUs 5, minUs 6 and per 9 give 5, while a null maxUs gives 0.
      const int size = std::min({level.data ? level.size : 0, maxUs.data ? maxUs.size : 0,
                                 minUs.data ? minUs.size : 0, per.data ? per.size : 0});
      // Half the calls pass that common size, so every write fits; the others pass level.size,
      // which may be larger than the other buffers.
      ZR6050EXT_GetRxPerResults(level.data, maxUs.data, minUs.data, per.data, in.Coin() ? size : level.size,
                                in.Coin() ? &count : nullptr);
      break;
    }
    case 12: {
      int count = 0;
      ZR6050EXT_GetNumberOfPerPowerLevels(in.Text(MeasurementNames()), in.Coin() ? &count : nullptr);
      break;
    }
    case 13: ZR6050EXT_LoadMultiSegmentWaveFile(in.Text(files), in.Text(files)); break;
    case 14:
      ZR6050EXT_VsgSingleSegmentPlay(in.Raw<unsigned>(), in.Int(), in.Double(), in.Double(), in.Int());
      break;
    case 15: ZR6050EXT_VsgSingleSegmentStop(); break;
    case 16: ZR6050EXT_VsgPlayBluetoothDirtyPacket(in.Double(), in.Double(), in.Int(), in.Text(files)); break;
    case 17: {
      const bool plain = in.Coin();
      // The plain arguments (rate 4, 2412 MHz, skip 0, port 2, trigger -25) pass New's range
      // checks, so the Add, Initiate and Finish calls below run on a real table; the other branch
      // feeds edge values into New.
      ZR6050EXT_NewMultiAnalysisCapture(plain ? 4 : in.Int(), plain ? 2412.0 : in.Double(), plain ? 0.0 : in.Double(),
                                        plain ? 0 : in.Int(), plain ? 2 : in.Int(), plain ? -25.0 : in.Double());
      for (unsigned n = in.Pick(4); n > 0; --n) {
        // Half the types fall in 0 to 7, the seven kinds plus one beyond; a captureTime of 100 and
        // a count of 1 to 3 keep the entries within the capture limits.
        ZR6050EXT_AddMultiAnalysisCapture(in.Coin() ? static_cast<int>(in.Pick(8)) : in.Int(),
                                          in.Coin() ? 100 : in.Int(), in.Coin() ? 1 + static_cast<int>(in.Pick(3)) : in.Int());
      }
      ZR6050EXT_InitiateMultiAnalysisCapture();
      ZR6050EXT_FinishMultiAnalysisCapture();
      break;
    }
    case 18: {
      // Any byte value is passed, since the flag treats every non-zero byte as true.
      ZR6050EXT_FLAG ht40 = static_cast<ZR6050EXT_FLAG>(in.Byte());
      double v[8];
      for (double& x : v) x = in.Double();
      if (in.Coin()) {
        ZR6050EXT_AddUserDefinedUpperSegmentsMask(ht40, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      } else {
        ZR6050EXT_AddUserDefinedLowerSegmentsMask(ht40, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
      }
      break;
    }
    case 19: {
      const std::vector<double> freq = in.Values().Whole();
      const std::vector<double> power = in.Values().Whole();
      // The count either matches the shorter run or is an edge integer, for example freq 5, power
      // 3, count 4 gives fits false.
      const int count = in.Coin() ? static_cast<int>(std::min(freq.size(), power.size())) : in.Int();
      const bool fits = count >= 0 && static_cast<std::size_t>(count) <= std::min(freq.size(), power.size());
      double violation = 0, obw = 0, start = 0, stop = 0;
      ZR6050EXT_FLAG pass = 0;
      // When the count is negative or larger than a run, null arrays are passed, so the call
      // refuses instead of reading past either vector.
      ZR6050EXT_VerifyPowerMaskByData(fits ? freq.data() : nullptr, fits ? power.data() : nullptr, count, in.Int(),
                                      in.Double(), in.Double(), &violation, &obw, &pass, &start, &stop);
      break;
    }
    case 20: {
      MSWF_Init(in.Pick(4) == 0 ? nullptr : hndl);
      double length = 0, head = 0, tail = 0, peak = 0, average = 0;
      MSWF_AddWaveform(in.Text(files), &length, &head, &tail, &peak, &average);
      break;
    }
    case 21: {
      const int count = in.Coin() ? static_cast<int>(in.Pick(4)) : in.Int();
      // The arrays hold at most four entries while the count is passed unchanged. A count above
      // four, with its null arrays, reaches the generator's check for a null array with a positive
      // count.
      const std::size_t n = count > 0 && count <= 4 ? static_cast<std::size_t>(count) : 0;
      std::vector<const char*> names(n);
      std::vector<double> adjust(n);
      std::vector<int> overlap(n);
      for (std::size_t k = 0; k < n; ++k) {
        names[k] = in.Text(FileNames());
        adjust[k] = in.Double();
        overlap[k] = in.Int();
      }
      int total = 0, remaining = 0;
      // A non-null handle here, unlike case 20, so generation proceeds past the handle check.
      MSWF_Init(hndl);
      MSWF_GenerateMultiSegmentWaveform(in.Text(files), count, n > 0 ? names.data() : nullptr,
                                        n > 0 ? adjust.data() : nullptr, n > 0 ? overlap.data() : nullptr, &total,
                                        &remaining, in.Int());
      break;
    }
    case 22: {
      MSWF_Init(hndl);
      ZR6050EXT_NewMultiSegmentWaveform();
      for (unsigned k = in.Pick(4); k > 0; --k) {
        int index = 0;
        ZR6050EXT_AddWaveform(in.Text(files), in.Coin() ? &index : nullptr);
      }
      if (in.Coin()) ZR6050EXT_FinalizeMultiSegmentWaveform();
      if (in.Coin()) ZR6050EXT_ClearAllWaveform();
      if (in.Coin()) MSWF_ClearAll();
      if (in.Coin()) MSWF_Generate();
      break;
    }
    // Pick value 23 lands here; MSWF_GetErrorString is documented as never null, so a null reply
    // aborts and becomes a reported crash.
    default: {
      const char* text = MSWF_GetErrorString(in.Int());
      if (text == nullptr) std::abort();
    }
  }
  // Runs after every case, the default one included.
  CheckLastError();
}

}  // namespace

// Runs once per process before any input: enters the scratch folder and writes the two burst files
// and the marker text that the file-taking calls can load by name. The byte count of 21 is the
// marker text's length without its terminating null.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder();
  // Waveform files that the generator and waveform exports can find.
  ZREMU_BurstShape shape{ZREMU_BURST_TONE, -10.0, 1e6, 800, 8000, 800, 1};
  for (const char* name : {"wave.mod", "wave1.mod"}) {
    if (ZREMU_WriteBurstFile(name, &shape) != 0) std::abort();
  }
  WriteBytes("marker.txt", reinterpret_cast<const std::uint8_t*>("L2_TX_MARKER_CLR_I14\n"), 21);
  return 0;
}

// Resets the tester so no state from an earlier input survives, configures it before the handle is
// made, then runs at most 48 calls while bytes remain. Terminate runs before the handle is
// destroyed, as the header requires.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  ZREMU_Reset();
  SetUpTester(in);
  zrapiHndl* hndl = ZREMU_CreateHandle();
  ZR6050EXT_Init(hndl);
  for (int step = 0; step < 48 && !in.Empty(); ++step) {
    // Values 0 to 3 go to the shared call groups and 4 to OtherCall.
    switch (in.Pick(5)) {
      case 0: CaptureCall(in); break;
      case 1: AnalysisCall(in); break;
      case 2: GetterCall(in); break;
      case 3: SpecificCaptureCall(in); break;
      default: OtherCall(in, hndl);
    }
  }
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  return 0;
}
