#include "dsp/fec/viterbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "wlan/ofdm/legacy_tx.h"

namespace ofdm = emu::phy::ofdm;
using emu::dsp::ViterbiBackend;

namespace {

std::vector<ViterbiBackend> Backends() {
  std::vector<ViterbiBackend> all = {ViterbiBackend::Portable};
  if (emu::dsp::ViterbiBackendAvailable(ViterbiBackend::Libfec)) all.push_back(ViterbiBackend::Libfec);
  return all;
}

const char* Name(ViterbiBackend b) { return b == ViterbiBackend::Libfec ? "libfec" : "portable"; }

std::vector<float> Antipodal(const std::vector<std::uint8_t>& bits) {
  std::vector<float> soft(bits.size());
  for (std::size_t i = 0; i < bits.size(); ++i) soft[i] = bits[i] != 0 ? 1.0f : -1.0f;
  return soft;
}

std::vector<std::uint8_t> RandomBits(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> bits(n);
  for (auto& b : bits) b = static_cast<std::uint8_t>(rng() & 1U);
  return bits;
}

// BPSK over AWGN at Eb/N0 (dB) for a rate-1/2 code: each coded symbol +-1
// plus noise of variance 1 / (2 R Eb/N0), scaled by 1/3 so that the
// decoder's clipping to [-1, 1] only touches values beyond three clean levels.
std::vector<float> Noisy(const std::vector<std::uint8_t>& coded, double ebN0Db, std::mt19937& rng) {
  const double sigma = std::sqrt(1.0 / (2.0 * 0.5 * std::pow(10.0, ebN0Db / 10.0)));
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<float> soft(coded.size());
  for (std::size_t i = 0; i < coded.size(); ++i)
    soft[i] = static_cast<float>(((coded[i] != 0 ? 1.0 : -1.0) + noise(rng)) / 3.0);
  return soft;
}

std::size_t Differences(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
  return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

// A block of `bits` random information bits followed by six zero tail bits.
std::vector<std::uint8_t> TerminatedBlock(std::size_t bits, std::mt19937& rng) {
  std::vector<std::uint8_t> block = RandomBits(bits, rng);
  block.resize(bits + 6, 0);
  return block;
}

}  // namespace

// Every rate's DATA field, punctured as transmitted, decodes back to the
// scrambled bits through SERVICE, PSDU and tail (terminated there), and in
// full with the pad (unterminated); descrambling with the recovered seed
// gives the PSDU.
TEST(Viterbi, DecodesEveryRateOfTheTransmitter) {
  std::mt19937 rng(1234);
  for (const ofdm::RateParams& rate : ofdm::kRates) {
    ofdm::TxConfig config;
    config.rateMbps = rate.rateMbps;
    config.psdu.resize(57);
    for (auto& o : config.psdu) o = static_cast<std::uint8_t>(rng());
    config.scramblerSeed = static_cast<std::uint8_t>(1 + rng() % 127);
    const ofdm::TxPacket p = ofdm::Transmit(config);
    const std::vector<float> soft = emu::dsp::Depuncture(Antipodal(p.codedBits), rate);
    ASSERT_EQ(soft.size(), 2 * p.dataBits.size());
    const std::size_t throughTail = 16 + 8 * config.psdu.size() + 6;

    for (ViterbiBackend backend : Backends()) {
      SCOPED_TRACE(std::to_string(rate.rateMbps) + " Mbit/s, " + Name(backend));
      const auto all = emu::dsp::ViterbiDecode(soft, false, backend);
      EXPECT_EQ(all, p.scrambledBits);
      auto bits = emu::dsp::ViterbiDecode(std::span(soft).first(2 * throughTail), true, backend);
      ASSERT_EQ(bits.size(), throughTail);
      EXPECT_EQ(Differences(bits, std::vector<std::uint8_t>(p.scrambledBits.begin(),
                                                            p.scrambledBits.begin() + static_cast<long>(throughTail))),
                0U);
      const std::uint8_t seed = ofdm::RecoverScramblerState(std::span(bits).first(7));
      EXPECT_EQ(seed, config.scramblerSeed);
      ofdm::Scrambler(seed).Apply(bits);
      std::vector<std::uint8_t> psdu(config.psdu.size(), 0);
      for (std::size_t i = 0; i < psdu.size(); ++i)
        for (std::size_t b = 0; b < 8; ++b) psdu[i] |= static_cast<std::uint8_t>(bits[16 + 8 * i + b] << b);
      EXPECT_EQ(psdu, config.psdu);
    }
  }
}

// Union bound of soft-decision decoding, P_b <= sum_d c_d Q(sqrt(2 d R Eb/N0)),
// with the information weights c_d of the K = 7 (133, 171) code from its
// free distance 10 on. At 3.5 dB the bound is 1.05e-4 (it is within a few
// tenths of a dB of the true error rate here); a decoder that lost the soft
// information, about 2 dB, would make errors at more than ten times that.
// The raw channel flips about 1 in 15 coded bits.
TEST(Viterbi, CorrectsNoiseWithinTheUnionBound) {
  const double ebN0Db = 3.5;
  const double ebN0 = std::pow(10.0, ebN0Db / 10.0);
  const struct {
    int d;
    double c;
  } spectrum[] = {{10, 36}, {12, 211}, {14, 1404}, {16, 11633}, {18, 77433}, {20, 502690}};
  double bound = 0;
  for (const auto& term : spectrum) bound += term.c * 0.5 * std::erfc(std::sqrt(term.d * 0.5 * ebN0));

  const std::size_t kBlocks = 200, kBits = 4000;
  std::mt19937 rng(20261213);
  std::size_t raw = 0, channelBits = 0;
  std::vector<std::size_t> errors(Backends().size(), 0);
  for (std::size_t block = 0; block < kBlocks; ++block) {
    const auto bits = TerminatedBlock(kBits, rng);
    const auto coded = ofdm::ConvolutionalEncode(bits);
    const auto soft = Noisy(coded, ebN0Db, rng);
    for (std::size_t i = 0; i < coded.size(); ++i) raw += (soft[i] > 0) != (coded[i] != 0);
    channelBits += coded.size();
    for (std::size_t b = 0; b < Backends().size(); ++b)
      errors[b] += Differences(emu::dsp::ViterbiDecode(soft, true, Backends()[b]), bits);
  }
  const double rawRate = static_cast<double>(raw) / static_cast<double>(channelBits);
  const double uncoded = 0.5 * std::erfc(std::sqrt(0.5 * ebN0));  // Q(sqrt(2 R Eb/N0)), R = 1/2
  EXPECT_NEAR(rawRate, uncoded, 0.2 * uncoded);
  for (std::size_t b = 0; b < Backends().size(); ++b) {
    const double ber = static_cast<double>(errors[b]) / static_cast<double>(kBlocks * (kBits + 6));
    std::printf("%s: raw channel error rate %.4f, decoded BER %.2e, union bound %.2e\n", Name(Backends()[b]),
                rawRate, ber, bound);
    EXPECT_LE(ber, bound) << Name(Backends()[b]);
  }
}

// Punctured positions carry no knowledge: a rate-3/4 block with the stolen
// bits erased, and with some received values erased too, still decodes.
TEST(Viterbi, ErasuresAreNeutral) {
  std::mt19937 rng(77);
  const auto bits = TerminatedBlock(3000, rng);
  const ofdm::RateParams& rate = *ofdm::FindRate(54);
  std::vector<float> received = Antipodal(ofdm::Puncture(ofdm::ConvolutionalEncode(bits), rate));
  for (std::size_t i = 5; i < received.size(); i += 37) received[i] = 0.0f;
  for (std::size_t i = 11; i < received.size(); i += 53) received[i] = -received[i] * 0.2f;  // weak and wrong
  const auto soft = emu::dsp::Depuncture(received, rate);
  for (ViterbiBackend backend : Backends())
    EXPECT_EQ(emu::dsp::ViterbiDecode(soft, true, backend), bits) << Name(backend);
}

// Both backends take the same soft bits to the same bits wherever the
// decision is clear, errors included (at 3 dB both still leave some).
// Near the code's threshold (1-2 dB, about one decoded bit in a hundred
// wrong) paths of nearly equal metric are common, and libfec's own metric
// arithmetic (scaling and renormalisation) can resolve a few of them the
// other way: there the two part in a few error bursts, at the same error rate.
TEST(Viterbi, BackendsAgree) {
  if (Backends().size() < 2) GTEST_SKIP() << "only the portable decoder is built in";
  std::mt19937 rng(99);
  const struct {
    double ebN0Db;
    bool identical;
  } cases[] = {{1.0, false}, {2.0, false}, {3.0, true}, {4.0, true}, {6.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ebN0Db);
    std::size_t differing = 0, portableErrors = 0, fecErrors = 0, total = 0;
    for (int block = 0; block < 40; ++block) {
      const auto bits = TerminatedBlock(2000, rng);
      const auto soft = Noisy(ofdm::ConvolutionalEncode(bits), c.ebN0Db, rng);
      for (bool terminated : {true, false}) {
        const auto portable = emu::dsp::ViterbiDecode(soft, terminated, ViterbiBackend::Portable);
        const auto fec = emu::dsp::ViterbiDecode(soft, terminated, ViterbiBackend::Libfec);
        differing += Differences(portable, fec);
        portableErrors += Differences(portable, bits);
        fecErrors += Differences(fec, bits);
        total += bits.size();
      }
    }
    std::printf("Eb/N0 %.0f dB: %zu bits, errors portable %zu libfec %zu, backends differ in %zu\n", c.ebN0Db, total,
                portableErrors, fecErrors, differing);
    if (c.identical) {
      EXPECT_EQ(differing, 0U);
    } else {
      EXPECT_GT(portableErrors, 500U);  // the threshold region really is reached
      EXPECT_LE(differing, portableErrors / 20);
      EXPECT_NEAR(static_cast<double>(fecErrors), static_cast<double>(portableErrors), 0.05 * portableErrors);
    }
  }
}

// The portable decoder's vectorised loops (SSE2; AVX2 and AVX-512 where the
// processor has them) make the scalar loop's decisions, ties and error bursts included,
// on noisy blocks of every length class.
TEST(Viterbi, VectorisedPortableLoopMatchesTheScalarOne) {
  namespace detail = emu::dsp::viterbi_detail;
  std::mt19937 rng(4242);
  for (double ebN0Db : {0.0, 1.5, 3.0, 8.0}) {
    for (std::size_t bits : {6U, 7U, 200U, 5000U}) {
      const auto block = TerminatedBlock(bits - 6, rng);
      const auto symbols = detail::Quantize(Noisy(ofdm::ConvolutionalEncode(block), ebN0Db, rng), block.size());
      const auto scalar = detail::DecodePortableScalar(symbols, block.size());
      EXPECT_EQ(detail::DecodePortable(symbols, block.size()), scalar) << ebN0Db << " dB, " << bits << " bits";
      const struct {
        detail::PortableKernel kernel;
        const char* name;
      } kernels[] = {{detail::PortableKernel::Sse2, "SSE2"},
                     {detail::PortableKernel::Avx2, "AVX2"},
                     {detail::PortableKernel::Avx512, "AVX-512"}};
      for (const auto& k : kernels) {
        if (!detail::PortableKernelAvailable(k.kernel)) continue;
        EXPECT_EQ(detail::DecodePortableWith(k.kernel, symbols, block.size()), scalar)
            << k.name << ", " << ebN0Db << " dB, " << bits << " bits";
      }
    }
  }
}

// Soft values to 8-bit symbols, 127.5 + 127.5 v rounded half up after
// clipping, NaN as nothing known: each case at every place of a block long
// enough for the sixteen-at-a-time loop and its remainder.
TEST(Viterbi, QuantisesSoftValues) {
  const struct {
    float soft;
    std::uint8_t symbol;
  } cases[] = {{-1.0f, 0},   {1.0f, 255},  {0.0f, 128},   {-0.0f, 128},  {0.5f, 191},       {-0.5f, 64},
               {40.0f, 255}, {-40.0f, 0},  {0.999f, 255}, {-0.999f, 0},  {std::nanf(""), 128}, {0.1f, 140}};
  namespace detail = emu::dsp::viterbi_detail;
  for (std::size_t length : {1U, 15U, 16U, 37U}) {
    for (const auto& c : cases) {
      std::vector<float> soft(length, 1.0f);
      for (std::size_t at = 0; at < length; ++at) {
        soft.assign(length, 1.0f);
        soft[at] = c.soft;
        const auto symbols = detail::Quantize(soft, (length + 1) / 2);
        ASSERT_EQ(symbols[at], c.symbol) << c.soft << " at " << at << " of " << length;
        ASSERT_EQ(symbols[at == 0 ? length - 1 : 0], length == 1 ? c.symbol : 255);
      }
    }
  }
}

TEST(Viterbi, DepunctureRestoresStolenPositions) {
  const struct {
    int mbps;
    std::vector<float> received, expected;
  } cases[] = {
      {6, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {48, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 0, 4, 5, 6, 0}},
      {54, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 0, 0, 4, 5, 6, 7, 0, 0, 8}},
      {54, {1, 2, 3, 4, 5}, {1, 2, 3, 0, 0, 4, 5, 0}},  // an incomplete period filled to whole bits
      {54, {}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(emu::dsp::Depuncture(c.received, *ofdm::FindRate(c.mbps)), c.expected) << c.mbps;
}

// Decoding punctured values in one pass equals depuncturing, cutting or
// extending with erasures to the requested bits, and decoding: noisy values
// (so every position's quantisation counts), lengths that end inside a
// puncturing period, and fewer values than the requested bits need.
TEST(Viterbi, PuncturedDecodingEqualsDepuncturingFirst) {
  std::mt19937 rng(515);
  const struct {
    int mbps;
    std::size_t received, bits;
  } cases[] = {{6, 400, 200}, {6, 399, 230}, {48, 301, 200}, {48, 300, 260},
               {54, 401, 267}, {54, 400, 200}, {54, 7, 40},   {54, 0, 12}};
  std::normal_distribution<float> noise(0.0f, 0.6f);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mbps << " Mbit/s, " << c.received << " values, " << c.bits << " bits");
    const ofdm::RateParams& rate = *ofdm::FindRate(c.mbps);
    std::vector<float> received(c.received);
    for (auto& v : received) v = noise(rng);
    std::vector<float> mother = emu::dsp::Depuncture(received, rate);
    mother.resize(2 * c.bits, 0.0f);
    for (bool terminated : {true, false}) {
      EXPECT_EQ(emu::dsp::ViterbiDecodePunctured(received, rate, c.bits, terminated),
                emu::dsp::ViterbiDecode(mother, terminated));
    }
  }
}

TEST(Viterbi, EdgeInputs) {
  for (ViterbiBackend backend : Backends()) {
    SCOPED_TRACE(Name(backend));
    EXPECT_TRUE(emu::dsp::ViterbiDecode({}, true, backend).empty());
    // Out-of-range and NaN values are clipped or taken as unknown.
    const std::vector<std::uint8_t> bits = {1, 0, 1, 1, 0, 0, 0, 0, 0, 0};
    std::vector<float> soft = Antipodal(ofdm::ConvolutionalEncode(bits));
    for (auto& v : soft) v *= 40.0f;
    soft[3] = std::nanf("");
    EXPECT_EQ(emu::dsp::ViterbiDecode(soft, true, backend), bits);
    // An odd trailing value is ignored.
    soft.push_back(1.0f);
    EXPECT_EQ(emu::dsp::ViterbiDecode(soft, true, backend), bits);
  }
  if (!emu::dsp::ViterbiBackendAvailable(ViterbiBackend::Libfec)) {
    EXPECT_THROW(emu::dsp::ViterbiDecode(std::vector<float>(4, 1.0f), false, ViterbiBackend::Libfec),
                 std::invalid_argument);
  }
}
