// Portable add-compare-select Viterbi decoder of the 802.11 K = 7 code: a
// plain C++ loop, and the same arithmetic eight states at a time with SSE2
// where the target has it (every x86-64), sixteen at a time with AVX2 where
// the processor running it has that.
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

#include "dsp/viterbi.h"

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
// state is the input that led there. State s's decision is bit s of each word.
std::vector<std::uint8_t> TraceBack(const std::vector<std::uint64_t>& decisions) {
  std::vector<std::uint8_t> bits(decisions.size());
  unsigned state = 0;
  for (std::size_t t = decisions.size(); t-- > 0;) {
    bits[t] = static_cast<std::uint8_t>(state & 1U);
    state = (state >> 1) | (static_cast<unsigned>((decisions[t] >> state) & 1U) << 5);
  }
  return bits;
}

// The same with state s's decision at bit place[s] of each word.
std::vector<std::uint8_t> TraceBack(const std::vector<std::uint64_t>& decisions,
                                    const std::array<std::uint8_t, kStates>& place) {
  std::vector<std::uint8_t> bits(decisions.size());
  unsigned state = 0;
  for (std::size_t t = decisions.size(); t-- > 0;) {
    bits[t] = static_cast<std::uint8_t>(state & 1U);
    state = (state >> 1) | (static_cast<unsigned>((decisions[t] >> place[state]) & 1U) << 5);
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

// Where the AVX2 loop leaves each new state's decision in its word: for
// old states i = 16j + b, packs puts the decisions into 2i (even) and
// 2i + 1 (odd) as bytes [even b = 0..7, odd 0..7 | even 8..15, odd 8..15]
// of half j, so new state s = 32j + 2i' + u (i' = 0..15) sits at bit
// 32j + 16 (i' / 8) + 8u + i' % 8.
const std::array<std::uint8_t, kStates> kAvx2DecisionBit = [] {
  std::array<std::uint8_t, kStates> place{};
  for (unsigned s = 0; s < kStates; ++s) {
    const unsigned j = s >> 5, i = (s & 31U) >> 1, u = s & 1U;
    place[s] = static_cast<std::uint8_t>(32 * j + 16 * (i / 8) + 8 * u + i % 8);
  }
  return place;
}();

// The SSE2 loop sixteen states at a time, compiled for AVX2 and used only
// when the processor has it. Registers hold old states 16j .. 16j + 15; the
// 256-bit unpacks work within each 128-bit half, so the two halves of the
// new metrics are put back in state order with a lane permute. The decision
// bits stay where packs leaves them and the traceback finds them through
// kAvx2DecisionBit. Same metrics, renormalisation and decisions.
__attribute__((target("avx2"))) std::vector<std::uint8_t> DecodeAvx2(const std::vector<std::uint8_t>& symbols,
                                                                      std::size_t pairs) {
  alignas(32) static const std::array<std::int16_t, 32> flipA = FlipMask(kG0);
  alignas(32) static const std::array<std::int16_t, 32> flipB = FlipMask(kG1);
  __m256i metric[4];
  for (auto& m : metric) m = _mm256_set1_epi16(10000);
  metric[0] = _mm256_insert_epi16(metric[0], 0, 0);
  const __m256i full = _mm256_set1_epi16(510);
  __m256i fa[2], fb[2];
  for (int j = 0; j < 2; ++j) {
    fa[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(flipA.data() + 16 * j));
    fb[j] = _mm256_load_si256(reinterpret_cast<const __m256i*>(flipB.data() + 16 * j));
  }
  std::vector<std::uint64_t> decisions(pairs, 0);
  for (std::size_t t = 0; t < pairs; ++t) {
    const __m256i sa = _mm256_set1_epi16(symbols[2 * t]), sb = _mm256_set1_epi16(symbols[2 * t + 1]);
    __m256i next[4];
    std::uint64_t word = 0;
    for (int j = 0; j < 2; ++j) {
      const __m256i bm = _mm256_add_epi16(_mm256_xor_si256(sa, fa[j]), _mm256_xor_si256(sb, fb[j]));
      const __m256i cbm = _mm256_sub_epi16(full, bm);
      const __m256i lo = metric[j], hi = metric[j + 2];
      const __m256i m0e = _mm256_add_epi16(lo, bm), m1e = _mm256_add_epi16(hi, cbm);
      const __m256i m0o = _mm256_add_epi16(lo, cbm), m1o = _mm256_add_epi16(hi, bm);
      const __m256i even = _mm256_min_epi16(m0e, m1e), odd = _mm256_min_epi16(m0o, m1o);
      const __m256i takeEven = _mm256_cmpgt_epi16(m0e, m1e), takeOdd = _mm256_cmpgt_epi16(m0o, m1o);
      // unpacklo: new states of old i = 16j + 0..3 | 16j + 8..11; unpackhi:
      // 16j + 4..7 | 16j + 12..15.
      const __m256i nlo = _mm256_unpacklo_epi16(even, odd), nhi = _mm256_unpackhi_epi16(even, odd);
      next[2 * j] = _mm256_permute2x128_si256(nlo, nhi, 0x20);
      next[2 * j + 1] = _mm256_permute2x128_si256(nlo, nhi, 0x31);
      // Decisions as packs leaves them, in the order kAvx2DecisionBit names.
      const __m256i packed = _mm256_packs_epi16(takeEven, takeOdd);
      word |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(packed))) << (32 * j);
    }
    if (t % 16 == 15) {
      const __m256i base = _mm256_set1_epi16(static_cast<std::int16_t>(_mm256_extract_epi16(next[0], 0)));
      for (int j = 0; j < 4; ++j) metric[j] = _mm256_sub_epi16(next[j], base);
    } else {
      for (int j = 0; j < 4; ++j) metric[j] = next[j];
    }
    decisions[t] = word;
  }
  return TraceBack(decisions, kAvx2DecisionBit);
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
  }
  return false;
}

std::vector<std::uint8_t> DecodePortableWith(PortableKernel kernel, const std::vector<std::uint8_t>& symbols,
                                             std::size_t pairs) {
  if (!PortableKernelAvailable(kernel)) kernel = PortableKernel::Scalar;
#if ZREMU_VITERBI_AVX2
  if (kernel == PortableKernel::Avx2) return DecodeAvx2(symbols, pairs);
#endif
#if ZREMU_VITERBI_SSE2
  if (kernel == PortableKernel::Sse2) return DecodeSse2(symbols, pairs);
#endif
  return DecodePortableScalar(symbols, pairs);
}

std::vector<std::uint8_t> DecodePortable(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  static const PortableKernel best = PortableKernelAvailable(PortableKernel::Avx2)   ? PortableKernel::Avx2
                                     : PortableKernelAvailable(PortableKernel::Sse2) ? PortableKernel::Sse2
                                                                                     : PortableKernel::Scalar;
  return DecodePortableWith(best, symbols, pairs);
}

}  // namespace emu::dsp::viterbi_detail
