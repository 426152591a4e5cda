// Portable add-compare-select Viterbi decoder of the 802.11 K = 7 code.
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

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

}  // namespace

// State = the last six input bits, newest at bit 0. Path metrics are costs:
// a branch costs the distance of each received 8-bit symbol from the level
// of its expected bit (0 or 255). Ties keep the predecessor whose oldest bit
// is 0. One 64-bit word of decisions per step holds, for every state, the
// oldest bit of its survivor's predecessor.
std::vector<std::uint8_t> DecodePortable(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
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
  std::vector<std::uint8_t> bits(pairs);
  unsigned state = 0;
  for (std::size_t t = pairs; t-- > 0;) {
    bits[t] = static_cast<std::uint8_t>(state & 1U);
    state = (state >> 1) | (static_cast<unsigned>((decisions[t] >> state) & 1U) << 5);
  }
  return bits;
}

}  // namespace emu::dsp::viterbi_detail
