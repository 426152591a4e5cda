// Portable add-compare-select Viterbi decoder of the 802.11 K = 7 code: a
// plain C++ loop, and the same arithmetic eight states at a time with SSE2
// where the target has it (every x86-64), sixteen at a time with AVX2 and
// all 64 at once with AVX-512BW where the processor running it has them.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "dsp/fec/viterbi.h"

namespace emu::dsp::viterbi_detail {
namespace {

constexpr int kStates = 64;
constexpr unsigned kG0 = 0x6D;  // 133 octal with delay d at bit d (newest input at bit 0)
constexpr unsigned kG1 = 0x4F;  // 171 octal

// Expected outputs (A, B) of the branch into state `next` from the state
// whose oldest bit is `oldest`: the 7-bit register is next | oldest << 6.
struct Branches {
  std::array<std::array<std::uint8_t, 2>, kStates> a{}, b{};
  Branches() {
    for (unsigned next = 0; next < kStates; ++next)
      for (unsigned oldest = 0; oldest < 2; ++oldest) {
        const unsigned reg = next | (oldest << 6);
        a[next][oldest] = static_cast<std::uint8_t>(std::popcount(reg & kG0) & 1);
        b[next][oldest] = static_cast<std::uint8_t>(std::popcount(reg & kG1) & 1);
      }
  }
};

// From state 0 after the last step back to the start: the newest bit of each
// state is the input that led there.
std::vector<std::uint8_t> TraceBack(const std::vector<std::uint64_t>& decisions) {
  std::vector<std::uint8_t> bits(decisions.size());
  unsigned state = 0;
  for (std::size_t t = decisions.size(); t-- > 0;) {
    bits[t] = static_cast<std::uint8_t>(state & 1U);
    state = (state >> 1) | (static_cast<unsigned>((decisions[t] >> state) & 1U) << 5);
  }
  return bits;
}

}  // namespace

// State = the last six input bits, newest at bit 0. Path metrics are costs:
// a branch costs the distance of each received 8-bit symbol from the level
// of its expected bit (0 or 255). Ties keep the predecessor whose oldest bit
// is 0. One 64-bit word of decisions per step holds, for every state, the
// oldest bit of its survivor's predecessor.
std::vector<std::uint8_t> DecodePortableScalar(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  static const Branches branches;
  constexpr std::uint32_t kUnreached = std::numeric_limits<std::uint32_t>::max() / 4;
  std::array<std::uint32_t, kStates> metric, next;
  metric.fill(kUnreached);
  metric[0] = 0;
  std::vector<std::uint64_t> decisions(pairs, 0);
  for (std::size_t t = 0; t < pairs; ++t) {
    const unsigned sa = symbols[2 * t], sb = symbols[2 * t + 1];
    const std::uint32_t costA[2] = {sa, 255U - sa}, costB[2] = {sb, 255U - sb};
    std::uint64_t word = 0;
    std::uint32_t best = kUnreached;
    for (unsigned s = 0; s < kStates; ++s) {
      const unsigned prev0 = s >> 1, prev1 = prev0 | 32U;
      const std::uint32_t m0 = metric[prev0] + costA[branches.a[s][0]] + costB[branches.b[s][0]];
      const std::uint32_t m1 = metric[prev1] + costA[branches.a[s][1]] + costB[branches.b[s][1]];
      const bool take1 = m1 < m0;
      next[s] = take1 ? m1 : m0;
      word |= static_cast<std::uint64_t>(take1) << s;
      best = std::min(best, next[s]);
    }
    // Renormalise so costs never grow out of range on long blocks.
    for (unsigned s = 0; s < kStates; ++s) metric[s] = std::min(next[s] - best, kUnreached);
    decisions[t] = word;
  }
  return TraceBack(decisions);
}

#if defined(__SSE2__)
#define ZREMU_VITERBI_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define ZREMU_VITERBI_AVX2 1
#endif

#if ZREMU_VITERBI_SSE2 || ZREMU_VITERBI_AVX2

// The scalar loop as butterflies: old states i and i + 32 lead to new states
// 2i and 2i + 1. Both polynomials tap the newest and the oldest register bit,
// so of the four branches two carry the outputs of (i -> 2i) and two their
// complements: costs bm and 510 - bm. Metrics are 16-bit, renormalised every
// 16 steps against state 0: the spread of reached states stays under
// 6 * 510, a state not yet reached starts 10000 above, and 16 steps add at
// most 16 * 510, so no metric leaves -3060 .. 21220 and every decision (a
// difference of two metrics) equals the scalar loop's.
namespace {

// Flip masks of the butterflies: 0xFF where the branch i -> 2i of old state
// i (0..31) emits a 1 on output A (B), so bm = sa ^ mask + sb ^ mask' is its cost.
std::array<std::int16_t, 32> FlipMask(unsigned polynomial) {
  std::array<std::int16_t, 32> m{};
  for (unsigned i = 0; i < 32; ++i) m[i] = (std::popcount((2 * i) & polynomial) & 1) != 0 ? 0xFF : 0;
  return m;
}

}  // namespace

#endif

#if ZREMU_VITERBI_SSE2
std::vector<std::uint8_t> DecodeSse2(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  alignas(16) static const std::array<std::int16_t, 32> flipA = FlipMask(kG0);
  alignas(16) static const std::array<std::int16_t, 32> flipB = FlipMask(kG1);
  __m128i metric[8];
  for (auto& m : metric) m = _mm_set1_epi16(10000);
  metric[0] = _mm_insert_epi16(metric[0], 0, 0);
  const __m128i full = _mm_set1_epi16(510);
  std::vector<std::uint64_t> decisions(pairs, 0);
  for (std::size_t t = 0; t < pairs; ++t) {
    const __m128i sa = _mm_set1_epi16(symbols[2 * t]), sb = _mm_set1_epi16(symbols[2 * t + 1]);
    __m128i next[8];
    std::uint64_t word = 0;
    for (int j = 0; j < 4; ++j) {
      const __m128i fa = _mm_load_si128(reinterpret_cast<const __m128i*>(flipA.data() + 8 * j));
      const __m128i fb = _mm_load_si128(reinterpret_cast<const __m128i*>(flipB.data() + 8 * j));
      const __m128i bm = _mm_add_epi16(_mm_xor_si128(sa, fa), _mm_xor_si128(sb, fb));
      const __m128i cbm = _mm_sub_epi16(full, bm);
      const __m128i lo = metric[j], hi = metric[j + 4];
      const __m128i m0e = _mm_add_epi16(lo, bm), m1e = _mm_add_epi16(hi, cbm);
      const __m128i m0o = _mm_add_epi16(lo, cbm), m1o = _mm_add_epi16(hi, bm);
      const __m128i even = _mm_min_epi16(m0e, m1e), odd = _mm_min_epi16(m0o, m1o);
      const __m128i takeEven = _mm_cmplt_epi16(m1e, m0e), takeOdd = _mm_cmplt_epi16(m1o, m0o);
      next[2 * j] = _mm_unpacklo_epi16(even, odd);
      next[2 * j + 1] = _mm_unpackhi_epi16(even, odd);
      const __m128i take =
          _mm_packs_epi16(_mm_unpacklo_epi16(takeEven, takeOdd), _mm_unpackhi_epi16(takeEven, takeOdd));
      word |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(take))) << (16 * j);
    }
    if (t % 16 == 15) {
      const __m128i base = _mm_set1_epi16(static_cast<std::int16_t>(_mm_extract_epi16(next[0], 0)));
      for (int j = 0; j < 8; ++j) metric[j] = _mm_sub_epi16(next[j], base);
    } else {
      for (int j = 0; j < 8; ++j) metric[j] = next[j];
    }
    decisions[t] = word;
  }
  return TraceBack(decisions);
}

#endif

#if ZREMU_VITERBI_AVX2

// The SSE2 loop sixteen states at a time, compiled for AVX2 and used only
// when the processor has it. The 256-bit unpacks work within each 128-bit
// half, and moving data across the halves costs the most, so the state
// order in the registers alternates between two layouts:
//   natural: register r holds states 16r .. 16r + 15;
//   split:   the unpacks of a step from natural order leave new states
//            [0..7 | 16..23], [8..15 | 24..31], [32..39 | 48..55],
//            [40..47 | 56..63], in which old states i and i + 32 still sit in
//            the same lane of registers r and r + 2, so the next step runs on
//            them directly (with its own flip masks), and only its output
//            is put back in natural order by lane permutes.
// The decisions come out with the even and odd new state of a lane side by
// side, which is state order for a natural step; a split step's two middle
// 16-bit quarters are swapped into it. Same metrics, renormalisation and
// decisions as the plain loop.
namespace {

// Old state in lane l (0..15) of register j (0, 1) of the split layout.
constexpr unsigned SplitState(unsigned j, unsigned l) { return l < 8 ? 8 * j + l : 16 + 8 * j + (l - 8); }

std::array<std::int16_t, 32> SplitFlipMask(unsigned polynomial) {
  const std::array<std::int16_t, 32> natural = FlipMask(polynomial);
  std::array<std::int16_t, 32> m{};
  for (unsigned j = 0; j < 2; ++j)
    for (unsigned l = 0; l < 16; ++l) m[16 * j + l] = natural[SplitState(j, l)];
  return m;
}

}  // namespace

// One step: butterflies of the old states in lanes of registers j and
// j + 2 of `metric` (with the flip masks of their layout), new metrics to
// out[2j], out[2j + 1] as the unpacks leave them, the decisions to *word in
// state order.
template <bool kSplit>
__attribute__((target("avx2"), always_inline)) inline void StepAvx2(const __m256i* metric, const __m256i* flipA,
                                                                     const __m256i* flipB, const std::uint32_t* symbols,
                                                                     __m256i* out, std::uint64_t* word) {
  const __m256i full = _mm256_set1_epi16(510);
  // The even new state's decision in the low byte of each lane, the odd
  // one's in the high byte.
  const __m256i oddByte = _mm256_set1_epi16(static_cast<std::int16_t>(0xFF00));
  const __m256i sa = _mm256_set1_epi32(static_cast<int>(symbols[0]));
  const __m256i sb = _mm256_set1_epi32(static_cast<int>(symbols[1]));
  std::uint32_t mask[2];
  for (int j = 0; j < 2; ++j) {
    const __m256i bm = _mm256_add_epi16(_mm256_xor_si256(sa, flipA[j]), _mm256_xor_si256(sb, flipB[j]));
    const __m256i cbm = _mm256_sub_epi16(full, bm);
    const __m256i lo = metric[j], hi = metric[j + 2];
    const __m256i m0e = _mm256_add_epi16(lo, bm), m1e = _mm256_add_epi16(hi, cbm);
    const __m256i m0o = _mm256_add_epi16(lo, cbm), m1o = _mm256_add_epi16(hi, bm);
    const __m256i even = _mm256_min_epi16(m0e, m1e), odd = _mm256_min_epi16(m0o, m1o);
    const __m256i takeEven = _mm256_cmpgt_epi16(m0e, m1e), takeOdd = _mm256_cmpgt_epi16(m0o, m1o);
    out[2 * j] = _mm256_unpacklo_epi16(even, odd);
    out[2 * j + 1] = _mm256_unpackhi_epi16(even, odd);
    const __m256i take = _mm256_blendv_epi8(takeEven, takeOdd, oddByte);
    mask[j] = static_cast<std::uint32_t>(_mm256_movemask_epi8(take));
  }
  if constexpr (kSplit) {
    *word = (mask[0] & 0xFFFFU) | (std::uint64_t{mask[1] & 0xFFFFU} << 16) | (std::uint64_t{mask[0] >> 16} << 32) |
            (std::uint64_t{mask[1] >> 16} << 48);
  } else {
    *word = mask[0] | (std::uint64_t{mask[1]} << 32);
  }
}

__attribute__((target("avx2"))) std::vector<std::uint8_t> DecodeAvx2(const std::vector<std::uint8_t>& symbols,
                                                                      std::size_t pairs) {
  alignas(32) static const std::array<std::int16_t, 32> naturalA = FlipMask(kG0);
  alignas(32) static const std::array<std::int16_t, 32> naturalB = FlipMask(kG1);
  alignas(32) static const std::array<std::int16_t, 32> splitA = SplitFlipMask(kG0);
  alignas(32) static const std::array<std::int16_t, 32> splitB = SplitFlipMask(kG1);
  __m256i fa[2], fb[2], sfa[2], sfb[2];
  for (int j = 0; j < 2; ++j) {
    fa[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(naturalA.data() + 16 * j));
    fb[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(naturalB.data() + 16 * j));
    sfa[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(splitA.data() + 16 * j));
    sfb[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(splitB.data() + 16 * j));
  }
  // Each symbol in both halves of a 32-bit word, so a step reads it with a
  // broadcast load.
  thread_local std::vector<std::uint32_t> doubled;
  doubled.resize(symbols.size());
  for (std::size_t i = 0; i < symbols.size(); ++i) doubled[i] = symbols[i] * 0x10001U;
  __m256i metric[4];
  for (auto& m : metric) m = _mm256_set1_epi16(10000);
  metric[0] = _mm256_insert_epi16(metric[0], 0, 0);
  thread_local std::vector<std::uint64_t> decisions;
  decisions.resize(pairs);
  for (std::size_t t = 0; t < pairs; t += 2) {
    // Natural order in, split order out: registers 0..3 hold new states
    // [0..7 | 16..23], [8..15 | 24..31], [32..39 | 48..55], [40..47 | 56..63].
    __m256i split[4];
    StepAvx2<false>(metric, fa, fb, &doubled[2 * t], split, &decisions[t]);
    if (t + 1 == pairs) break;
    // Split order in; the unpacks leave [0..7 | 32..39], [8..15 | 40..47],
    // [16..23 | 48..55], [24..31 | 56..63], which the permutes put back.
    __m256i mixed[4];
    StepAvx2<true>(split, sfa, sfb, &doubled[2 * t + 2], mixed, &decisions[t + 1]);
    metric[0] = _mm256_permute2x128_si256(mixed[0], mixed[1], 0x20);
    metric[1] = _mm256_permute2x128_si256(mixed[2], mixed[3], 0x20);
    metric[2] = _mm256_permute2x128_si256(mixed[0], mixed[1], 0x31);
    metric[3] = _mm256_permute2x128_si256(mixed[2], mixed[3], 0x31);
    // Renormalise against state 0 every 16 steps (after the odd step t + 1).
    if ((t + 1) % 16 == 15) {
      const __m256i base = _mm256_set1_epi16(static_cast<std::int16_t>(_mm256_extract_epi16(metric[0], 0)));
      for (auto& m : metric) m = _mm256_sub_epi16(m, base);
    }
  }
  return TraceBack(decisions);
}
#endif

// Not on Windows, where GCC keeps the stack aligned to 16 bytes only and
// may spill 64-byte vectors to slots that are not aligned for them.
#if ZREMU_VITERBI_AVX2 && !defined(_WIN32)
#define ZREMU_VITERBI_AVX512 1

// All 64 states in two 512-bit registers of 16-bit metrics (AVX-512BW, used
// only where the processor has it and BMI2): register 0 holds states 0..31,
// register 1 states 32..63, so one set of butterflies covers a step; a
// two-source word permute puts the even and odd new states in state order,
// the comparisons land in mask registers and BMI2's bit deposit interleaves
// them into the step's word in state order. Same metrics, renormalisation
// and decisions as the plain loop.
__attribute__((target("avx512bw,bmi2"))) std::vector<std::uint8_t> DecodeAvx512(
    const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  alignas(64) static const std::array<std::int16_t, 32> flipA = FlipMask(kG0);
  alignas(64) static const std::array<std::int16_t, 32> flipB = FlipMask(kG1);
  // New state 2i + u of register r (i = 16r .. 16r + 15) from lane i of the
  // even (u = 0, first source) or odd (u = 1, second source) results.
  alignas(64) static const std::array<std::array<std::int16_t, 32>, 2> order = [] {
    std::array<std::array<std::int16_t, 32>, 2> o{};
    for (int r = 0; r < 2; ++r)
      for (int i = 0; i < 16; ++i) {
        o[static_cast<std::size_t>(r)][static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(16 * r + i);
        o[static_cast<std::size_t>(r)][static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(32 + 16 * r + i);
      }
    return o;
  }();
  const __m512i fa = _mm512_load_si512(flipA.data()), fb = _mm512_load_si512(flipB.data());
  const __m512i low = _mm512_load_si512(order[0].data()), high = _mm512_load_si512(order[1].data());
  const __m512i full = _mm512_set1_epi16(510);
  __m512i lo = _mm512_set1_epi16(10000), hi = lo;
  lo = _mm512_mask_mov_epi16(lo, 1, _mm512_setzero_si512());
  thread_local std::vector<std::uint64_t> decisions;
  decisions.resize(pairs);
  for (std::size_t t = 0; t < pairs; ++t) {
    const __m512i sa = _mm512_set1_epi16(symbols[2 * t]), sb = _mm512_set1_epi16(symbols[2 * t + 1]);
    const __m512i bm = _mm512_add_epi16(_mm512_xor_si512(sa, fa), _mm512_xor_si512(sb, fb));
    const __m512i cbm = _mm512_sub_epi16(full, bm);
    const __m512i m0e = _mm512_add_epi16(lo, bm), m1e = _mm512_add_epi16(hi, cbm);
    const __m512i m0o = _mm512_add_epi16(lo, cbm), m1o = _mm512_add_epi16(hi, bm);
    const __m512i even = _mm512_min_epi16(m0e, m1e), odd = _mm512_min_epi16(m0o, m1o);
    const std::uint64_t takeEven = _cvtmask32_u32(_mm512_cmpgt_epi16_mask(m0e, m1e));
    const std::uint64_t takeOdd = _cvtmask32_u32(_mm512_cmpgt_epi16_mask(m0o, m1o));
    lo = _mm512_permutex2var_epi16(even, low, odd);
    hi = _mm512_permutex2var_epi16(even, high, odd);
    decisions[t] = _pdep_u64(takeEven, 0x5555555555555555ULL) | _pdep_u64(takeOdd, 0xAAAAAAAAAAAAAAAAULL);
    if (t % 16 == 15) {
      // State 0's metric in every lane (a permute by all-zero indices).
      const __m512i base = _mm512_permutexvar_epi16(_mm512_setzero_si512(), lo);
      lo = _mm512_sub_epi16(lo, base);
      hi = _mm512_sub_epi16(hi, base);
    }
  }
  return TraceBack(decisions);
}
#endif

bool PortableKernelAvailable(PortableKernel kernel) {
  switch (kernel) {
    case PortableKernel::Scalar:
      return true;
    case PortableKernel::Sse2:
#if ZREMU_VITERBI_SSE2
      return true;
#else
      return false;
#endif
    case PortableKernel::Avx2:
#if ZREMU_VITERBI_AVX2
      return __builtin_cpu_supports("avx2") != 0;
#else
      return false;
#endif
    case PortableKernel::Avx512:
#if ZREMU_VITERBI_AVX512
      return __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("bmi2") != 0;
#else
      return false;
#endif
  }
  return false;
}

std::vector<std::uint8_t> DecodePortableWith(PortableKernel kernel, const std::vector<std::uint8_t>& symbols,
                                             std::size_t pairs) {
  if (!PortableKernelAvailable(kernel)) kernel = PortableKernel::Scalar;
#if ZREMU_VITERBI_AVX512
  if (kernel == PortableKernel::Avx512) return DecodeAvx512(symbols, pairs);
#endif
#if ZREMU_VITERBI_AVX2
  if (kernel == PortableKernel::Avx2) return DecodeAvx2(symbols, pairs);
#endif
#if ZREMU_VITERBI_SSE2
  if (kernel == PortableKernel::Sse2) return DecodeSse2(symbols, pairs);
#endif
  return DecodePortableScalar(symbols, pairs);
}

std::vector<std::uint8_t> DecodePortable(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  static const PortableKernel best = PortableKernelAvailable(PortableKernel::Avx512) ? PortableKernel::Avx512
                                     : PortableKernelAvailable(PortableKernel::Avx2)   ? PortableKernel::Avx2
                                     : PortableKernelAvailable(PortableKernel::Sse2)   ? PortableKernel::Sse2
                                                                                       : PortableKernel::Scalar;
  return DecodePortableWith(best, symbols, pairs);
}

}  // namespace emu::dsp::viterbi_detail
