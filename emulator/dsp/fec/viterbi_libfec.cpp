// Viterbi backend over Debian's libfec viterbi27 (its dispatcher picks the
// fastest variant the library was built with).
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "dsp/fec/viterbi.h"

#ifdef ZREMU_HAVE_LIBFEC
// fec.h declares C functions without a C++ guard.
extern "C" {
#include <fec.h>
}
#endif

namespace emu::dsp::viterbi_detail {

#ifdef ZREMU_HAVE_LIBFEC

bool LibfecAvailable() { return true; }

// libfec's encoder register has the newest bit at bit 0 and its symbols are
// offset-binary (0 a confident 0, 255 a confident 1), as ours. Its
// polynomials are process-wide, set once to the 802.11 ones, in this order:
// A = 133 and B = 171 octal, neither output inverted.
std::vector<std::uint8_t> DecodeLibfec(const std::vector<std::uint8_t>& symbols, std::size_t pairs) {
  static std::once_flag polynomials;
  std::call_once(polynomials, [] {
    int polys[2] = {0x6D, 0x4F};
    set_viterbi27_polynomial(polys);
  });
  const int count = static_cast<int>(pairs);
  void* decoder = create_viterbi27(count);
  if (decoder == nullptr) throw std::bad_alloc();
  init_viterbi27(decoder, 0);
  update_viterbi27_blk(decoder, const_cast<unsigned char*>(symbols.data()), count);
  // chainback takes the bits before the six tail bits and packs them most
  // significant bit first; it starts from `endstate` after the tail.
  const std::size_t dataBits = pairs - 6;
  std::vector<unsigned char> packed((dataBits + 7) / 8 + 1, 0);
  chainback_viterbi27(decoder, packed.data(), static_cast<unsigned>(dataBits), 0);
  delete_viterbi27(decoder);
  std::vector<std::uint8_t> bits(pairs, 0);
  for (std::size_t i = 0; i < dataBits; ++i) bits[i] = (packed[i / 8] >> (7 - i % 8)) & 1U;
  return bits;
}

#else

bool LibfecAvailable() { return false; }

std::vector<std::uint8_t> DecodeLibfec(const std::vector<std::uint8_t>&, std::size_t pairs) {
  return std::vector<std::uint8_t>(pairs, 0);  // never called: ViterbiDecode refuses the backend first
}

#endif

}  // namespace emu::dsp::viterbi_detail
