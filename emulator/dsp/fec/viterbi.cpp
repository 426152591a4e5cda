#include "dsp/fec/viterbi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace emu::dsp {

namespace viterbi_detail {

namespace {

std::uint8_t QuantizeOne(float v) {
  // Clipped to [-1, 1] as (|v + 1| - |v - 1|) / 2, free of branches that
  // noisy values would mispredict.
  v = 0.5f * (std::abs(v + 1.0f) - std::abs(v - 1.0f));
  if (!(v == v)) v = 0.0f;  // NaN: no knowledge
  // 127.5 + 127.5 v rounded half up: 0 .. 255, 128 for 0.
  return static_cast<std::uint8_t>(static_cast<int>(127.5f * v + 128.0f));
}

// QuantizeOne of n values; with SSE2, sixteen at a time by the same
// operations (no fused multiply-add), so to the same symbols.
void QuantizeInto(const float* in, std::size_t n, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(127.5f),
               offset = _mm_set1_ps(128.0f), sign = _mm_set1_ps(-0.0f);
  const auto four = [&](const float* at) {
    __m128 v = _mm_loadu_ps(at);
    v = _mm_mul_ps(half, _mm_sub_ps(_mm_andnot_ps(sign, _mm_add_ps(v, one)), _mm_andnot_ps(sign, _mm_sub_ps(v, one))));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));  // NaN: 0
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(scale, v), offset));
  };
  for (; i + 16 <= n; i += 16) {
    const __m128i low = _mm_packs_epi32(four(in + i), four(in + i + 4));
    const __m128i high = _mm_packs_epi32(four(in + i + 8), four(in + i + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < n; ++i) out[i] = QuantizeOne(in[i]);
}

}  // namespace

std::vector<std::uint8_t> Quantize(std::span<const float> soft, std::size_t pairs) {
  std::vector<std::uint8_t> symbols(2 * pairs, 128);
  QuantizeInto(soft.data(), std::min(soft.size(), symbols.size()), symbols.data());
  return symbols;
}

}  // namespace viterbi_detail

namespace {

// An unterminated block is followed by six erased pairs: every state
// reaches state 0 through them at equal cost, so tracing back from state 0
// passes through the best state at the block's end.
constexpr std::size_t kTail = 6;

std::size_t PairsFor(std::size_t bits, bool terminated) { return terminated ? std::max(bits, kTail) : bits + kTail; }

std::vector<std::uint8_t> DecodeSymbols(const std::vector<std::uint8_t>& symbols, std::size_t pairs, std::size_t bits,
                                        ViterbiBackend backend) {
  std::vector<std::uint8_t> decoded = backend == ViterbiBackend::Libfec
                                          ? viterbi_detail::DecodeLibfec(symbols, pairs)
                                          : viterbi_detail::DecodePortable(symbols, pairs);
  decoded.resize(bits);
  return decoded;
}

void RequireBackend(ViterbiBackend backend) {
  if (!ViterbiBackendAvailable(backend))
    throw std::invalid_argument("Viterbi decoder: the libfec backend is not part of this build");
}

}  // namespace

ViterbiBackend DefaultViterbiBackend() { return ViterbiBackend::Portable; }

bool ViterbiBackendAvailable(ViterbiBackend backend) {
  return backend == ViterbiBackend::Portable || viterbi_detail::LibfecAvailable();
}

std::vector<std::uint8_t> ViterbiDecode(std::span<const float> soft, bool terminated, ViterbiBackend backend) {
  RequireBackend(backend);
  const std::size_t bits = soft.size() / 2;
  if (bits == 0) return {};
  const std::size_t pairs = PairsFor(bits, terminated);
  return DecodeSymbols(viterbi_detail::Quantize(soft.first(2 * bits), pairs), pairs, bits, backend);
}

std::vector<std::uint8_t> ViterbiDecodePunctured(std::span<const float> received, const phy::ofdm::RateParams& rate,
                                                 std::size_t bits, bool terminated, ViterbiBackend backend) {
  RequireBackend(backend);
  if (bits == 0) return {};
  const std::size_t pairs = PairsFor(bits, terminated);
  const std::vector<bool> pattern = phy::ofdm::PuncturePattern(rate.codeRateNum, rate.codeRateDen);
  // Places of the kept values within one period of the pattern.
  std::array<std::size_t, 8> kept{};
  std::size_t perPeriod = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i]) kept[perPeriod++] = i;
  // Stolen and missing positions keep 128, the quantised "nothing known".
  std::vector<std::uint8_t> symbols(2 * pairs, 128);
  const std::size_t limit = 2 * bits;
  // The received values that can reach a position below the limit,
  // quantised in one pass.
  const std::size_t used = std::min(received.size(), (limit + pattern.size() - 1) / pattern.size() * perPeriod);
  thread_local std::vector<std::uint8_t> quantised;
  quantised.resize(used);
  viterbi_detail::QuantizeInto(received.data(), used, quantised.data());
  std::size_t next = 0, start = 0;
  // Whole periods, then what is left value by value.
  for (; start + pattern.size() <= limit && next + perPeriod <= used; start += pattern.size()) {
    for (std::size_t m = 0; m < perPeriod; ++m) symbols[start + kept[m]] = quantised[next++];
  }
  for (std::size_t m = 0; m < perPeriod && start + kept[m] < limit && next < used; ++m) {
    symbols[start + kept[m]] = quantised[next++];
  }
  return DecodeSymbols(symbols, pairs, bits, backend);
}

std::vector<float> Depuncture(std::span<const float> received, const phy::ofdm::RateParams& rate) {
  const std::vector<bool> pattern = phy::ofdm::PuncturePattern(rate.codeRateNum, rate.codeRateDen);
  std::array<bool, 8> keep{};
  std::copy(pattern.begin(), pattern.end(), keep.begin());
  // Every received value takes at most two mother positions (one stolen
  // before it at most, with the patterns of Figure 17-9).
  std::vector<float> out(2 * received.size() + 2, 0.0f);
  std::size_t length = 0, phase = 0;
  for (std::size_t next = 0; next < received.size(); ++length) {
    if (keep[phase]) out[length] = received[next++];
    if (++phase == pattern.size()) phase = 0;
  }
  out.resize(length + length % 2);
  return out;
}

}  // namespace emu::dsp
