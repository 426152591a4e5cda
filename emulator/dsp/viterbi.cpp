#include "dsp/viterbi.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace emu::dsp {

namespace viterbi_detail {

std::vector<std::uint8_t> Quantize(std::span<const float> soft, std::size_t pairs) {
  std::vector<std::uint8_t> symbols(2 * pairs, 128);
  const std::size_t n = std::min(soft.size(), symbols.size());
  for (std::size_t i = 0; i < n; ++i) {
    float v = soft[i];
    v = v > 1.0f ? 1.0f : v;
    v = v < -1.0f ? -1.0f : v;
    v = v == v ? v : 0.0f;  // NaN: no knowledge
    // 127.5 + 127.5 v rounded half up: 0 .. 255, 128 for 0.
    symbols[i] = static_cast<std::uint8_t>(static_cast<int>(127.5f * v + 128.0f));
  }
  return symbols;
}

}  // namespace viterbi_detail

ViterbiBackend DefaultViterbiBackend() { return ViterbiBackend::Portable; }

bool ViterbiBackendAvailable(ViterbiBackend backend) {
  return backend == ViterbiBackend::Portable || viterbi_detail::LibfecAvailable();
}

std::vector<std::uint8_t> ViterbiDecode(std::span<const float> soft, bool terminated, ViterbiBackend backend) {
  if (!ViterbiBackendAvailable(backend))
    throw std::invalid_argument("Viterbi decoder: the libfec backend is not part of this build");
  const std::size_t bits = soft.size() / 2;
  if (bits == 0) return {};
  // An unterminated block is followed by six erased pairs: every state
  // reaches state 0 through them at equal cost, so tracing back from state 0
  // passes through the best state at the block's end.
  constexpr std::size_t kTail = 6;
  const std::size_t pairs = terminated ? std::max(bits, kTail) : bits + kTail;
  const std::vector<std::uint8_t> symbols = viterbi_detail::Quantize(soft.first(2 * bits), pairs);
  std::vector<std::uint8_t> decoded = backend == ViterbiBackend::Libfec
                                          ? viterbi_detail::DecodeLibfec(symbols, pairs)
                                          : viterbi_detail::DecodePortable(symbols, pairs);
  decoded.resize(bits);
  return decoded;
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
