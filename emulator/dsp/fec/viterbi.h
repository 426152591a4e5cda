// Soft-decision Viterbi decoding of the 802.11 K = 7, rate-1/2 convolutional
// code (g0 = 133, g1 = 171 octal; IEEE Std 802.11-2016, 17.3.5.6) behind one
// narrow interface, with two interchangeable backends: the project's own
// decoder (SSE2 add-compare-select where the target has it, AVX2 and
// AVX-512BW where the processor has them) on every build, and Debian's
// libfec decoder where the build has it. Debian's amd64 libfec ships only its
// plain C viterbi27 (no SIMD variant is built), which decodes about
// 13 Mbit/s here against 176 Mbit/s for the portable decoder's AVX-512 loop
// (154 Mbit/s for its AVX2 loop; bench_viterbi on a shared machine at a load
// average of 2.1), so the portable decoder is the default everywhere and
// libfec serves as the independent reference the tests compare it with.
//
// Soft values: two per information bit, A (g0) then B (g1), as floats in
// [-1, +1]: +1 a confident 1, -1 a confident 0, 0 nothing known (an erased
// or punctured position). Values outside the range are clipped.
#ifndef ZREMU_DSP_FEC_VITERBI_H
#define ZREMU_DSP_FEC_VITERBI_H

#include <cstdint>
#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_params.h"

namespace emu::dsp {

enum class ViterbiBackend {
  Portable,  // plain C++ add-compare-select, built everywhere
  Libfec,    // Debian's libfec viterbi27 (Linux builds only)
};

// The backend Decode uses: Portable (see above).
ViterbiBackend DefaultViterbiBackend();
bool ViterbiBackendAvailable(ViterbiBackend backend);

// Decodes soft.size() / 2 information bits (an odd trailing value is
// ignored); one hard bit (0 or 1) per element. The trellis starts in state 0.
// `terminated`: the block ends with the six zero tail bits that return the
// encoder to state 0, and the decoder ends there (the tail is part of the
// output). Otherwise the decoder ends in the most likely state.
// Throws std::invalid_argument if the backend is not built in.
std::vector<std::uint8_t> ViterbiDecode(std::span<const float> soft, bool terminated,
                                        ViterbiBackend backend = DefaultViterbiBackend());

// ViterbiDecode of `bits` information bits from punctured soft values:
// Depuncture(received, rate), cut or extended with zeros to 2 x bits
// values, in one pass.
std::vector<std::uint8_t> ViterbiDecodePunctured(std::span<const float> received, const phy::ofdm::RateParams& rate,
                                                 std::size_t bits, bool terminated,
                                                 ViterbiBackend backend = DefaultViterbiBackend());

// The rate-1/2 stream of a punctured one: received soft values back in their
// places of Figure 17-9, with 0 (no knowledge) where the transmitter stole a
// bit. A last incomplete period is filled up to a whole information bit.
std::vector<float> Depuncture(std::span<const float> received, const phy::ofdm::RateParams& rate);

namespace viterbi_detail {
// Soft value as the 8-bit offset-binary symbol both backends decode:
// 0 a confident 0, 255 a confident 1, 128 for nothing known.
std::vector<std::uint8_t> Quantize(std::span<const float> soft, std::size_t pairs);
// Both backends take the quantised symbols of `pairs` information bits,
// whose last six are zero tail bits, and trace back from state 0.
std::vector<std::uint8_t> DecodePortable(const std::vector<std::uint8_t>& symbols, std::size_t pairs);
// The plain loop DecodePortable vectorises where the target allows; the
// same decisions.
std::vector<std::uint8_t> DecodePortableScalar(const std::vector<std::uint8_t>& symbols, std::size_t pairs);
// The loops DecodePortable chooses from (the fastest available): the plain
// one, SSE2 (x86 targets with SSE2), AVX2 and AVX-512BW (x86-64 processors
// that have them, the latter with BMI2; chosen at run time). All make the
// same decisions; an unavailable one falls back to the plain loop.
enum class PortableKernel { Scalar, Sse2, Avx2, Avx512 };
bool PortableKernelAvailable(PortableKernel kernel);
std::vector<std::uint8_t> DecodePortableWith(PortableKernel kernel, const std::vector<std::uint8_t>& symbols,
                                             std::size_t pairs);
bool LibfecAvailable();
std::vector<std::uint8_t> DecodeLibfec(const std::vector<std::uint8_t>& symbols, std::size_t pairs);
}  // namespace viterbi_detail

}  // namespace emu::dsp

#endif
