#include "dut/receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "control/emulator_hooks.h"
#include "control/zremu_dut_rx.h"

namespace emu {
namespace {

constexpr int kRateCount = 53;
constexpr double kThermalNoiseDbmPerHz = -174.0;  // kT at 290 K
constexpr double kSensitivityPer = 0.1;

enum class Modulation { Bpsk, Qpsk, Qam16, Qam64, Dbpsk, Dqpsk, Dpsk8, Gfsk };

struct RateModel {
  Modulation modulation;
  double bitRateBps;    // information bits per second
  double codingGainDb;  // of the convolutional code at this rate, over the uncoded modulation
};

// Coding gains of the 802.11 constraint-length-7 convolutional code (soft
// decision Viterbi, at the bit error rates that matter for 1000-byte
// packets) by code rate; the punctured rates keep less of the rate-1/2 gain.
constexpr double kGainRate12 = 5.0;
constexpr double kGainRate23 = 4.5;
constexpr double kGainRate34 = 4.0;
constexpr double kGainRate56 = 3.5;

std::array<RateModel, kRateCount> BuildRateTable() {
  std::array<RateModel, kRateCount> t{};
  // 802.11b: Barker DBPSK and DQPSK; CCK taken as QPSK with the gain of its
  // code words (about 2 dB at 5.5 Mbit/s, none at 11 Mbit/s).
  t[0] = {Modulation::Dbpsk, 1e6, 0.0};
  t[1] = {Modulation::Dqpsk, 2e6, 0.0};
  t[2] = {Modulation::Qpsk, 5.5e6, 2.0};
  t[3] = {Modulation::Qpsk, 11e6, 0.0};
  // 802.11a/g OFDM, 6..54 Mbit/s.
  const RateModel ofdm[8] = {{Modulation::Bpsk, 6e6, kGainRate12},   {Modulation::Bpsk, 9e6, kGainRate34},
                             {Modulation::Qpsk, 12e6, kGainRate12},  {Modulation::Qpsk, 18e6, kGainRate34},
                             {Modulation::Qam16, 24e6, kGainRate12}, {Modulation::Qam16, 36e6, kGainRate34},
                             {Modulation::Qam64, 48e6, kGainRate23}, {Modulation::Qam64, 54e6, kGainRate34}};
  for (int k = 0; k < 8; ++k) t[4 + k] = ofdm[k];
  // 802.11n MCS 0..31, 20 MHz, 800 ns guard interval: MCS m uses the
  // modulation and code of m mod 8 on m / 8 + 1 spatial streams.
  const RateModel ht[8] = {{Modulation::Bpsk, 6.5e6, kGainRate12},  {Modulation::Qpsk, 13e6, kGainRate12},
                           {Modulation::Qpsk, 19.5e6, kGainRate34}, {Modulation::Qam16, 26e6, kGainRate12},
                           {Modulation::Qam16, 39e6, kGainRate34},  {Modulation::Qam64, 52e6, kGainRate23},
                           {Modulation::Qam64, 58.5e6, kGainRate34}, {Modulation::Qam64, 65e6, kGainRate56}};
  for (int m = 0; m < 32; ++m) {
    RateModel r = ht[m % 8];
    r.bitRateBps *= m / 8 + 1;
    t[12 + m] = r;
  }
  for (int k = 44; k <= 46; ++k) t[k] = {Modulation::Gfsk, 1e6, 0.0};
  for (int k = 47; k <= 49; ++k) t[k] = {Modulation::Dqpsk, 2e6, 0.0};
  for (int k = 50; k <= 52; ++k) t[k] = {Modulation::Dpsk8, 3e6, 0.0};
  return t;
}

const std::array<RateModel, kRateCount>& Rates() {
  static const std::array<RateModel, kRateCount> table = BuildRateTable();
  return table;
}

double Q(double x) { return 0.5 * std::erfc(x / std::sqrt(2.0)); }

// Bit error rate of the modulation at Eb/N0 (linear), Gray coding.
double BitErrorRate(Modulation modulation, double ebn0) {
  const double pi = 3.14159265358979323846;
  auto qam = [ebn0](double m) {
    const double k = std::log2(m);
    return (4.0 / k) * (1.0 - 1.0 / std::sqrt(m)) * Q(std::sqrt(3.0 * k * ebn0 / (m - 1.0)));
  };
  // Differential M-PSK: (2/k) Q(sqrt(2 k Eb/N0) sin(pi / (sqrt(2) M))).
  auto dpsk = [ebn0, pi](double m) {
    const double k = std::log2(m);
    return (2.0 / k) * Q(std::sqrt(2.0 * k * ebn0) * std::sin(pi / (std::sqrt(2.0) * m)));
  };
  switch (modulation) {
    case Modulation::Bpsk:
    case Modulation::Qpsk:
      return Q(std::sqrt(2.0 * ebn0));
    case Modulation::Qam16:
      return qam(16.0);
    case Modulation::Qam64:
      return qam(64.0);
    case Modulation::Dbpsk:
      return 0.5 * std::exp(-ebn0);
    case Modulation::Dqpsk:
      return dpsk(4.0);
    case Modulation::Dpsk8:
      return dpsk(8.0);
    case Modulation::Gfsk:
      return 0.5 * std::exp(-ebn0 / 2.0);  // non-coherent binary FSK
  }
  return 0.5;
}

struct ReceiverState {
  ZREMU_DutReceiverConfig config{};
  std::array<double, kRateCount> modelSensitivityDbm{};  // 10 % point of the noise-figure model
  std::array<double, kRateCount> sensitivityDbm{};       // in force
  std::mt19937_64 random;
};

// PER of the rate at an input level, from the noise-figure model alone.
double ModelPer(const ZREMU_DutReceiverConfig& c, int rate, double levelDbm) {
  const RateModel& r = Rates()[static_cast<std::size_t>(rate)];
  const double ebn0Db = levelDbm - kThermalNoiseDbmPerHz - c.noiseFigureDb - 10.0 * std::log10(r.bitRateBps) +
                        r.codingGainDb;
  const double ber = std::min(0.5, BitErrorRate(r.modulation, std::pow(10.0, ebn0Db / 10.0)));
  return -std::expm1(8.0 * c.packetBytes * std::log1p(-ber));
}

// The level of 10 % PER, by bisection on the falling PER curve.
double ModelSensitivity(const ZREMU_DutReceiverConfig& c, int rate) {
  double lo = -200.0;
  double hi = 50.0;
  for (int k = 0; k < 100; ++k) {
    const double mid = 0.5 * (lo + hi);
    (ModelPer(c, rate, mid) > kSensitivityPer ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

void Apply(ReceiverState& s, const ZREMU_DutReceiverConfig& c) {
  s.config = c;
  for (int r = 0; r < kRateCount; ++r) s.modelSensitivityDbm[r] = ModelSensitivity(c, r);
  s.sensitivityDbm = s.modelSensitivityDbm;
  s.random.seed(c.seed);
}

ReceiverState& Receiver() {
  static ReceiverState state = [] {
    ReceiverState s;
    ZREMU_DutReceiverConfig c;
    ZREMU_DutRxDefaults(&c);
    Apply(s, c);
    return s;
  }();
  return state;
}

void ResetReceiver() {
  ZREMU_DutReceiverConfig c;
  ZREMU_DutRxDefaults(&c);
  Apply(Receiver(), c);
}
const bool kRegistered = RegisterReset(&ResetReceiver);

// Uniform in [0, 1) from 53 random bits: the same on every platform, unlike
// the standard library's distributions.
double Uniform(std::mt19937_64& random) { return static_cast<double>(random() >> 11) * 0x1.0p-53; }

bool Valid(const ZREMU_DutReceiverConfig& c) {
  return (c.port == 2 || c.port == 3) && std::isfinite(c.channelHz) && c.channelHz > 0.0 &&
         std::isfinite(c.frequencyToleranceHz) && c.frequencyToleranceHz >= 0.0 && c.rateIndex >= 0 &&
         c.rateIndex < kRateCount && c.packetBytes >= 1 && c.packetBytes <= 65535 && std::isfinite(c.noiseFigureDb) &&
         c.noiseFigureDb >= 0.0 && std::isfinite(c.maxInputDbm) && std::isfinite(c.ackResponseUs) &&
         c.ackResponseUs > 0.0 && std::isfinite(c.ackSpreadUs) && c.ackSpreadUs >= 0.0 &&
         c.ackSpreadUs < c.ackResponseUs;
}

}  // namespace

double DutPacketErrorRate(double levelDbm) {
  const ReceiverState& s = Receiver();
  const ZREMU_DutReceiverConfig& c = s.config;
  if (!std::isfinite(levelDbm) || levelDbm > c.maxInputDbm) return 1.0;
  const auto rate = static_cast<std::size_t>(c.rateIndex);
  // A sensitivity set by hand shifts the rate's waterfall along the level axis.
  const double shift = s.modelSensitivityDbm[rate] - s.sensitivityDbm[rate];
  return ModelPer(c, c.rateIndex, levelDbm + shift);
}

bool DutReaches(const DutIncoming& incoming) {
  const ZREMU_DutReceiverConfig& c = Receiver().config;
  return c.listening != 0 && !incoming.silent && incoming.port == c.port &&
         std::fabs(incoming.carrierHz - c.channelHz) <= c.frequencyToleranceHz;
}

DutReception DutReceivePackets(const DutIncoming& incoming, int count, double ackTimeoutUs, bool answerWithAcks) {
  ReceiverState& s = Receiver();
  DutReception reception;
  reception.sent = count;
  if (!answerWithAcks || !DutReaches(incoming)) return reception;
  const double per = DutPacketErrorRate(incoming.levelDbm);
  const ZREMU_DutReceiverConfig& c = s.config;
  for (int k = 0; k < count; ++k) {
    const bool lost = Uniform(s.random) < per;
    const double ackUs = c.ackResponseUs + c.ackSpreadUs * (2.0 * Uniform(s.random) - 1.0);
    if (lost || ackUs > ackTimeoutUs) continue;
    if (reception.acked == 0 || ackUs < reception.ackMinUs) reception.ackMinUs = ackUs;
    if (reception.acked == 0 || ackUs > reception.ackMaxUs) reception.ackMaxUs = ackUs;
    ++reception.acked;
  }
  return reception;
}

}  // namespace emu

extern "C" {

void ZREMU_DutRxDefaults(ZREMU_DutReceiverConfig* config) {
  if (config == nullptr) return;
  *config = ZREMU_DutReceiverConfig{};
  config->listening = 1;
  config->port = 2;
  config->channelHz = 2412e6;
  config->frequencyToleranceHz = 100e3;
  config->rateIndex = 4;
  config->packetBytes = 1000;
  config->noiseFigureDb = 6.0;
  config->maxInputDbm = -10.0;
  config->ackResponseUs = 10.0;
  config->ackSpreadUs = 0.2;
  config->seed = 1;
}

int ZREMU_DutRxConfigure(const ZREMU_DutReceiverConfig* config) {
  if (config == nullptr || !emu::Valid(*config)) return -1;
  emu::Apply(emu::Receiver(), *config);
  return 0;
}

int ZREMU_DutRxSetSensitivity(int rateIndex, double sensitivityDbm) {
  if (rateIndex < 0 || rateIndex >= emu::kRateCount || !std::isfinite(sensitivityDbm)) return -1;
  emu::Receiver().sensitivityDbm[static_cast<std::size_t>(rateIndex)] = sensitivityDbm;
  return 0;
}

double ZREMU_DutRxSensitivity(int rateIndex) {
  if (rateIndex < 0 || rateIndex >= emu::kRateCount) return std::numeric_limits<double>::quiet_NaN();
  return emu::Receiver().sensitivityDbm[static_cast<std::size_t>(rateIndex)];
}

double ZREMU_DutRxPacketErrorRate(double inputDbm) { return emu::DutPacketErrorRate(inputDbm); }

}  // extern "C"
