// Reproducible random numbers for the models: a 64-bit generator
// (xoshiro256**) seeded through splitmix64, and Gaussian pairs by the polar
// method, fast enough for tens of millions of noise samples.
#ifndef ZREMU_DUT_RANDOM_SOURCE_H
#define ZREMU_DUT_RANDOM_SOURCE_H

#include <array>
#include <cmath>
#include <complex>
#include <cstdint>

namespace emu {

class RandomSource {
 public:
  explicit RandomSource(std::uint64_t seed) {
    for (auto& word : state_) {
      seed += 0x9E3779B97F4A7C15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      word = z ^ (z >> 31);
    }
  }

  std::uint64_t Next() {
    const std::uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // Uniform in [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Two independent standard normal values as one complex number: a complex
  // Gaussian sample of mean power 2.
  std::complex<double> GaussianPair() {
    double u;
    double v;
    double s;
    do {
      u = 2.0 * Uniform() - 1.0;
      v = 2.0 * Uniform() - 1.0;
      s = u * u + v * v;
    } while (s >= 1.0 || s == 0.0);
    const double scale = std::sqrt(-2.0 * std::log(s) / s);
    return {u * scale, v * scale};
  }

  // The same, drawn from a table of 65536 normal values (mean 0, variance 1
  // exactly, tails cut at about 4.2 sigma) by two 16-bit indices of one
  // random number: a few times faster, for the noise of whole captures.
  std::complex<double> FastGaussianPair() {
    if (spare_ == 0) {
      bits_ = Next();
      spare_ = 2;
    }
    const auto& table = NormalTable();
    const std::complex<double> pair(table[bits_ & 0xFFFF], table[(bits_ >> 16) & 0xFFFF]);
    bits_ >>= 32;
    --spare_;
    return pair;
  }

 private:
  static const std::array<double, 65536>& NormalTable() {
    static const std::array<double, 65536> table = [] {
      std::array<double, 65536> values{};
      RandomSource random(0x5EED);
      for (std::size_t i = 0; i < values.size(); i += 2) {
        const auto pair = random.GaussianPair();
        values[i] = pair.real();
        values[i + 1] = pair.imag();
      }
      double mean = 0.0;
      for (double v : values) mean += v;
      mean /= static_cast<double>(values.size());
      double power = 0.0;
      for (double& v : values) {
        v -= mean;
        power += v * v;
      }
      const double scale = 1.0 / std::sqrt(power / static_cast<double>(values.size()));
      for (double& v : values) v *= scale;
      return values;
    }();
    return table;
  }

  static std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
  std::uint64_t bits_ = 0;
  int spare_ = 0;
};

}  // namespace emu

#endif
