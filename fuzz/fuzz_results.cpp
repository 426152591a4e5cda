// Result unpacking and the measurement getters on a store filled from
// analyses: the virtual tester answers the analyses with scripted result
// objects of any class whose members the bytes fill (empty, huge and NaN
// vectors, extreme numbers, null and long texts), or with failures and
// missing results; the library unpacks them into its store, and the
// getters, flatness and mask routines read the store back.
#include <bit>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "store/result_catalogue.h"
#include "api_calls.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "control/zremu_script.h"
#include "fuzz_input.h"
#include "zr6050ext/zr6050ext.h"

namespace {

namespace c = zr6050ext::catalogue;

// Long runs lent to result members. Allocating and filling a fresh vector
// of up to 250 000 values for every member that asked for one (and copying
// it into the result) held the target to 5 inputs a second. The members
// borrow these buffers instead (a measurement that borrows frees nothing);
// a buffer is refilled only for a value it does not hold, and never moves,
// so a queued result that borrowed it still reads valid memory.
const double* LongRun(double value) {
  struct Buffer {
    std::vector<double> values;
    std::uint64_t bits = 0;
  };
  static Buffer buffers[4];
  static unsigned next = 0;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (const Buffer& b : buffers) {
    if (!b.values.empty() && b.bits == bits) return b.values.data();
  }
  Buffer& b = buffers[next++ % 4];
  b.values.assign(FuzzInput::kLongestRun, value);
  b.bits = bits;
  return b.values.data();
}

// Fills a measurement with `re` and, when given, an imaginary part of the
// same length: `im`, cut or padded with `pad`. A long real part borrows a
// long run; its imaginary part is then one value throughout (im's long
// value, or the pad).
void FillMeasurement(zrapiMeasurement& m, const FuzzInput::ValueRun& re, const FuzzInput::ValueRun* im, double pad) {
  if (re.longCount == 0) {
    if (im == nullptr) {
      m.Assign(re.values);
    } else {
      std::vector<double> imag = im->longCount > 0 ? std::vector<double>(re.values.size(), im->longValue) : im->values;
      imag.resize(re.values.size(), pad);
      m.Assign(re.values, imag);
    }
    return;
  }
  m.Clear();
  m.real = const_cast<double*>(LongRun(re.longValue));
  if (im != nullptr) m.imag = const_cast<double*>(LongRun(im->longCount > 0 ? im->longValue : pad));
  m.length = static_cast<int>(re.longCount);
}

template <class Result, std::size_t N>
Result* Fill(FuzzInput& in, const zr6050ext::CatalogueEntry<Result> (&table)[N]) {
  auto* result = new Result();
  for (const auto& entry : table) {
    if (in.Pick(4) == 0) continue;  // left at its default
    std::visit(
        [&](auto member) {
          using Member = std::remove_reference_t<decltype(result->*member)>;
          if constexpr (std::is_same_v<Member, int>) {
            result->*member = in.Int();
          } else if constexpr (std::is_same_v<Member, bool>) {
            result->*member = in.Coin();
          } else if constexpr (std::is_same_v<Member, double>) {
            result->*member = in.Double();
          } else if constexpr (std::is_same_v<Member, const char*>) {
            const char* text = in.Text({"PASS", "FAIL", "No Error"});
            result->*member = text != nullptr ? result->Text(text) : nullptr;
          } else {
            const FuzzInput::ValueRun re = in.Values();
            if (in.Coin()) {
              const FuzzInput::ValueRun im = in.Values();
              FillMeasurement(result->*member, re, &im, in.Double());
            } else {
              FillMeasurement(result->*member, re, nullptr, 0.0);
            }
          }
        },
        entry.member);
  }
  return result;
}

void ScriptOne(FuzzInput& in) {
  switch (in.Pick(9)) {
    case 0: ZREMU_ScriptResult(Fill(in, c::ofdm::kTable)); break;
    case 1: ZREMU_ScriptResult(Fill(in, c::dsss::kTable)); break;
    case 2: ZREMU_ScriptResult(Fill(in, c::mimo::kTable)); break;
    case 3: ZREMU_ScriptResult(Fill(in, c::fft::kTable)); break;
    case 4: ZREMU_ScriptResult(Fill(in, c::power::kTable)); break;
    case 5: ZREMU_ScriptResult(Fill(in, c::ramp::kTable)); break;
    case 6: ZREMU_ScriptResult(Fill(in, c::bluetooth::kTable)); break;
    case 7: ZREMU_ScriptResult(nullptr); break;
    default: ZREMU_ScriptFailure(in.Int(), in.Text({"scripted failure"}));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  ZREMU_Reset();
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  ZREMU_DutSetTransmitter(&dut);
  zrapiHndl* hndl = ZREMU_CreateHandle();
  ZR6050EXT_Init(hndl);
  // Packets for the analyses to cut: 1 to 4 of a 0 dBm tone burst.
  ZR6050EXT_InitiateMultiCapture(4, 2412.0, 0.0, 150, 0, 1 + static_cast<int>(in.Pick(4)), 2, -25.0);
  ZR6050EXT_FinishMultiCapture();
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    switch (in.Pick(3)) {
      case 0:
        for (unsigned n = 1 + in.Pick(4); n > 0; --n) ScriptOne(in);
        AnalysisCall(in);
        ZREMU_ClearScript();
        break;
      default: GetterCall(in);
    }
  }
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  return 0;
}
