// Parameters of the 802.11a/g OFDM PHY (IEEE Std 802.11-2016, clause 17)
// shared by the transmitter and the analyser (emulator/wlan/ofdm).
//
// Subcarrier numbering: k = -26..26 relative to the carrier, 0 (DC) unused.
// FFT bins in "FFT order": bin k for k >= 0, bin 64 + k for k < 0.
#ifndef ZREMU_WLAN_OFDM_OFDM_PARAMS_H
#define ZREMU_WLAN_OFDM_OFDM_PARAMS_H

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace emu::phy::ofdm {

constexpr double kSampleRateHz = 20e6;  // 20 MHz channel spacing (Table 17-5)
constexpr int kFftSize = 64;
constexpr int kGuardLength = 16;        // T_GI = 0.8 us
constexpr int kSymbolLength = 80;       // T_SYM = 4 us
constexpr int kShortTrainingLength = 160;  // t_SHORT = 8 us, ten 16-sample periods
constexpr int kLongTrainingLength = 160;   // t_LONG = 8 us: 32-sample guard, two symbols
constexpr int kPreambleLength = kShortTrainingLength + kLongTrainingLength;
constexpr int kNumDataSubcarriers = 48;
constexpr int kNumPilots = 4;
constexpr int kServiceBits = 16;
constexpr int kTailBits = 6;

// Pilot subcarriers (17.3.5.10) and the 48 data subcarriers in the order
// the mapper fills them: data index 0..47 onto k = -26..-22, -20..-8, -6..-1,
// 1..6, 8..20, 22..26 (equation 17-24).
constexpr std::array<int, kNumPilots> kPilotSubcarriers = {-21, -7, 7, 21};
extern const std::array<int, kNumDataSubcarriers> kDataSubcarriers;

// Pilot values of one symbol before the polarity: P_{-21,-7,7,21} = 1, 1, 1, -1
// (equation 17-25).
constexpr std::array<int, kNumPilots> kPilotValues = {1, 1, 1, -1};

// FFT bin of subcarrier k (-32 <= k < 32).
constexpr int FftBin(int k) { return k >= 0 ? k : kFftSize + k; }

// Modulation-dependent parameters of one data rate (Table 17-4) and the
// RATE field R1..R4 of SIGNAL (Table 17-6).
struct RateParams {
  int rateMbps;            // 6, 9, 12, 18, 24, 36, 48 or 54
  int bitsPerSubcarrier;   // N_BPSC: 1 BPSK, 2 QPSK, 4 16-QAM, 6 64-QAM
  int codedBitsPerSymbol;  // N_CBPS
  int dataBitsPerSymbol;   // N_DBPS
  int codeRateNum;         // coding rate R = num/den: 1/2, 2/3 or 3/4
  int codeRateDen;
  int signalRate;          // R1..R4 with R1 as bit 0 (R1 is transmitted first)
};
extern const std::array<RateParams, 8> kRates;
// The rate with this speed or SIGNAL RATE field, or null.
const RateParams* FindRate(int rateMbps);
const RateParams* FindRateBySignalField(int signalRate);

// Pilot polarity p_n of OFDM symbol n (n = 0 is SIGNAL, the first DATA
// symbol is n = 1): the 127-element sequence of equation 17-26, cyclic.
int PilotPolarity(int symbolIndex);

// Long training sequence L_k, k = -26..26 at index k + 26 (equation 17-8).
extern const std::array<int, 53> kLongTraining;
// Short training value S_k including its sqrt(13/6) scale (equation 17-6);
// zero for k outside the 12 used subcarriers.
std::complex<double> ShortTraining(int k);

// Scrambler and descrambler of 17.3.5.5: generator S(x) = x^7 + x^4 + 1.
// `state` holds x1..x7 with x1 as bit 0 ... x7 as bit 6; each output bit is
// x7 XOR x4, which is then shifted in as the new x1. Scrambling and
// descrambling are the same XOR with this sequence. A state of 0 is
// refused by the transmitter (the sequence would be all zeros).
class Scrambler {
 public:
  explicit Scrambler(std::uint8_t state) : state_(state & 0x7F) {}
  std::uint8_t NextBit();
  // Bits are one per byte (0 or 1), in transmission order.
  void Apply(std::span<std::uint8_t> bits);
  std::uint8_t State() const { return state_; }

 private:
  std::uint8_t state_;
};
// The initial scrambler state (the transmitter's seed) that produced these
// first 7 scrambled SERVICE bits, whose plain values are zero (17.3.5.5):
// Scrambler(RecoverScramblerState(bits)).Apply(...) over the whole DATA
// field, SERVICE included, descrambles it. Needs at least 7 bits.
std::uint8_t RecoverScramblerState(std::span<const std::uint8_t> firstSevenScrambledBits);

// Convolutional encoder of 17.3.5.6: K = 7, g0 = 133 (octal), g1 = 171
// (octal), output A (g0) then B (g1) for each input bit; encoder starts in
// the all-zero state.
std::vector<std::uint8_t> ConvolutionalEncode(std::span<const std::uint8_t> bits);
// The encoder's output pair for every register value (register bit d holds
// the input d bits back, Figure 17-8): A (g0) at bit 0, B (g1) at bit 1.
const std::array<std::uint8_t, 128>& EncoderOutputs();
// Puncturing pattern of a coding rate over the rate-1/2 output stream
// (Figure 17-9): true where a coded bit is transmitted, one period of the
// pattern (2 for R = 1/2, 4 for 2/3, 6 for 3/4 coded bits).
std::vector<bool> PuncturePattern(int codeRateNum, int codeRateDen);
std::vector<std::uint8_t> Puncture(std::span<const std::uint8_t> coded, const RateParams& rate);

// Interleaver of 17.3.5.7 (equations 17-17 and 17-18): element k of the
// result is the position j that coded bit k takes in the interleaved symbol
// of N_CBPS bits. A receiver deinterleaves with the same table.
std::vector<int> InterleaverTable(const RateParams& rate);

// Constellation point of N_BPSC bits (17.3.5.8, Tables 17-8 to 17-11,
// Gray-coded, normalised by K_MOD so the average power is 1). `bits` holds
// N_BPSC values of 0 or 1, b0 first.
std::complex<double> MapBits(std::span<const std::uint8_t> bits, int bitsPerSubcarrier);

// CRC-32 of the frame check sequence (IEEE 802.3 polynomial, as 802.11's
// FCS, 9.2.4.8), computed over `octets`; the FCS is sent least significant
// octet first.
std::uint32_t Crc32(std::span<const std::uint8_t> octets);

}  // namespace emu::phy::ofdm

#endif
