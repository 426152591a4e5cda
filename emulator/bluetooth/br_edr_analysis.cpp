// BR and EDR packets: the access code found by its sync word (any LAP: a
// sync word is a codeword of the (64,30) code), the header's HEC and the
// payload CRC searched over the UAPs and the whitening states (test mode
// sends unwhitened packets; a link whitens with the master clock), the GFSK
// figures and, behind the header, the DPSK part.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "bluetooth/bt_codes.h"
#include "bluetooth/bt_packet.h"
#include "bluetooth/burst_context.h"
#include "dsp/analysis_failure.h"

namespace emu::bt {
namespace {

constexpr std::size_t kAccessCodeBits = 72;
constexpr std::size_t kHeaderAirBits = 54;
constexpr std::size_t kSearchBits = 40;       // where the preamble may start after the burst's edge
constexpr double kBrDeltaF2LimitHz = 115e3;   // RF.TS TRM/CA/07: Δf2max >= 115 kHz
constexpr std::size_t kNoWhitening = 64;      // whitening state "off"
constexpr int kChaseBits = 6;                 // least reliable sync word bits tried flipped

// The type of a header TYPE code on a link of this payload modulation.
const PacketType* TypeOf(int code, Modulation modulation) {
  for (const PacketType& t : PacketTypes()) {
    if (t.family == Family::BrEdr && t.typeCode == code && t.payloadModulation == modulation) return &t;
  }
  return nullptr;
}

struct HeaderCandidate {
  std::size_t whitening;  // 0..63 CLK6..1, or kNoWhitening
  std::uint8_t uap;
  Bits header;            // 18 bits after de-whitening
};

Bits Dewhiten(std::span<const std::uint8_t> bits, std::size_t state) {
  Bits out(bits.begin(), bits.end());
  if (state != kNoWhitening) WhitenBr(out, static_cast<unsigned>(state));
  return out;
}

unsigned HecValue(std::span<const std::uint8_t> ten, std::uint8_t uap) {
  return static_cast<unsigned>(ReadBits(HeaderErrorCheck(ten, uap), 0, 8));
}

// The HEC is linear in (header, UAP): HEC(h, u) = HEC(h, 0) ^ HEC(0, u),
// and u -> HEC(0, u) is one-to-one (ten steps of an invertible LFSR), so
// the UAP of a header follows from a table instead of a search.
const std::array<std::uint8_t, 256>& UapOfPresetHec() {
  static const std::array<std::uint8_t, 256> table = [] {
    std::array<std::uint8_t, 256> t{};
    const Bits zeros(10, 0);
    for (int u = 0; u < 256; ++u) t[HecValue(zeros, static_cast<std::uint8_t>(u))] = static_cast<std::uint8_t>(u);
    return t;
  }();
  return table;
}

// The (whitening, UAP) pairs whose HEC the header satisfies, unwhitened
// first: one per whitening state.
std::vector<HeaderCandidate> HeaderCandidates(const Bits& header18) {
  std::vector<HeaderCandidate> out;
  for (std::size_t w = 0; w <= 64; ++w) {
    const std::size_t state = w == 0 ? kNoWhitening : w - 1;
    const Bits h = Dewhiten(header18, state);
    const std::span<const std::uint8_t> ten(h.data(), 10);
    const auto received = static_cast<unsigned>(ReadBits(h, 10, 8));
    out.push_back({state, UapOfPresetHec()[received ^ HecValue(ten, 0)], h});
  }
  return out;
}

enum class PayloadCheck { Good, Bad, Cut };

// Checks the payload (air bits after the header) of `type` against the
// candidate's UAP and whitening; `payloadBits` counts the bits of the
// payload as sent (header, body and CRC) when the result is not Cut.
PayloadCheck CheckPayload(const HeaderCandidate& c, const PacketType& type, std::span<const std::uint8_t> air,
                          std::size_t& payloadBits) {
  // The whitening runs on from the header into the payload.
  Bits all(18, 0);
  all.insert(all.end(), air.begin(), air.end());
  if (c.whitening != kNoWhitening) WhitenBr(all, static_cast<unsigned>(c.whitening));
  const std::span<const std::uint8_t> p(all.data() + 18, air.size());
  const std::size_t headerBits = type.maxPayload <= 31 ? 8 : 16;
  if (p.size() < headerBits) return PayloadCheck::Cut;
  const auto length = static_cast<std::size_t>(ReadBits(p, 3, headerBits == 8 ? 5 : 10));
  if (length > static_cast<std::size_t>(type.maxPayload)) return PayloadCheck::Bad;
  payloadBits = headerBits + 8 * length + 16;
  if (p.size() < payloadBits) return PayloadCheck::Cut;
  const Bits crc = PayloadCrc(p.first(payloadBits - 16), c.uap);
  return std::equal(crc.begin(), crc.end(), p.begin() + static_cast<long>(payloadBits - 16)) ? PayloadCheck::Good
                                                                                              : PayloadCheck::Bad;
}

void AddCaution(BluetoothAnalysis& out, const std::string& text) {
  out.caution += out.caution.empty() ? text : "; " + text;
}

}  // namespace

bool AnalyseBrEdrBurst(const BurstContext& ctx, double dataRateMbps, BluetoothAnalysis& out) {
  const double rate = kDecimatedRateHz;
  const double sps = rate / 1e6;
  // Symbol timing from the access code and header only: an EDR burst turns
  // to DPSK after them.
  BurstEdges head = ctx.burst;
  head.stop = std::min(ctx.burst.stop, ctx.burst.start + static_cast<std::size_t>(200 * sps));
  // The GFSK part through the channel filter; the DPSK part has its own
  // matched filter.
  // First over the access code and header only (an EDR burst needs no
  // more of it), over the rest when the packet is BR.
  ChannelFilter filter(ctx.x, 1.5e6, rate);
  SymbolGrid grid = ReceiveGfsk(filter, head, sps, rate);
  std::vector<double> f = SymbolFrequencies(filter.Output(), grid, rate);
  std::vector<double> d = DecisionFrequencies(filter.Output(), grid, rate);
  if (f.size() < 16) return false;
  double mean = 0.0;
  const std::size_t probe = std::min<std::size_t>(d.size(), kSearchBits + 68);
  for (std::size_t k = 0; k < probe; ++k) mean += d[k];
  mean /= static_cast<double>(probe);
  Bits bits = SliceBits(d, mean);
  std::size_t start = 0;
  bool found = false;
  for (std::size_t k = 0; k + 68 <= bits.size() && k < kSearchBits; ++k) {
    if (LapOfSyncWord(ReadBits(bits, k + 4, 64)) >= 0) {
      start = k;
      found = true;
      break;
    }
  }
  // With noise a few bits of the sync word may be wrong: try flipping every
  // combination of its six least reliable bits (those whose frequency lies
  // nearest the slicing threshold), a Chase search. A random word passes
  // the 34 parity bits with odds of 2^-34 per try.
  for (std::size_t k = 0; !found && k + 68 <= bits.size() && k < kSearchBits; ++k) {
    std::array<std::size_t, 64> order{};
    for (std::size_t i = 0; i < 64; ++i) order[i] = i;
    std::partial_sort(order.begin(), order.begin() + kChaseBits, order.end(), [&](std::size_t a, std::size_t b) {
      return std::fabs(d[k + 4 + a] - mean) < std::fabs(d[k + 4 + b] - mean);
    });
    const std::uint64_t word = ReadBits(bits, k + 4, 64);
    for (unsigned flips = 1; flips < (1u << kChaseBits) && !found; ++flips) {
      std::uint64_t w = word;
      for (int i = 0; i < kChaseBits; ++i) {
        if ((flips >> i) & 1u) w ^= 1ull << order[static_cast<std::size_t>(i)];
      }
      if (LapOfSyncWord(w) >= 0) {
        start = k;
        found = true;
      }
    }
  }
  if (!found) {
    if (bits.size() < 68 + kSearchBits && ctx.burst.cutAtEnd) {
      throw dsp::AnalysisFailure(kAccessCodeCut, "the capture ends inside the access code");
    }
    return false;
  }
  const std::size_t headerEndBit = start + kAccessCodeBits + kHeaderAirBits;
  if (bits.size() < headerEndBit) {
    throw dsp::AnalysisFailure(kAccessCodeCut, "the capture ends inside the packet header");
  }
  // Carrier of the access code (the first preamble bit follows the idle
  // carrier and is left out) and of the header; bits sliced against it.
  DeviationModel model = FitDeviation(f, bits, start + 1, headerEndBit);
  const double acCarrier = CarrierOf(f, bits, start + 1, start + kAccessCodeBits, model);
  bits = SliceBits(d, acCarrier);
  model = FitDeviation(f, bits, start + 1, headerEndBit);
  const Bits header18 = Majority3(std::span<const std::uint8_t>(bits).subspan(start + kAccessCodeBits, kHeaderAirBits));
  std::vector<HeaderCandidate> candidates = HeaderCandidates(header18);

  // BR or EDR: asked for, or seen in the envelope after the header.
  const double headerEnd = grid.first + (static_cast<double>(headerEndBit) - 0.5) * grid.period;
  bool edr = dataRateMbps == 2.0 || dataRateMbps == 3.0;
  if (dataRateMbps == kRateDetect) edr = LooksLikeDpsk(ctx.x, headerEnd, grid.period, ctx.burst.stop);
  if (!edr) {
    // A BR packet: the timing over the whole burst follows a clock offset.
    grid = ReceiveGfsk(filter, ctx.burst, sps, rate);
    f = SymbolFrequencies(filter.Output(), grid, rate);
    d = DecisionFrequencies(filter.Output(), grid, rate);
    bits = SliceBits(d, acCarrier);
    model = FitDeviation(f, bits, start + 1, std::min(bits.size(), grid.count));
  }
  const double firstSymbol = grid.first + static_cast<double>(start) * grid.period;
  out.packetStartSample = static_cast<std::size_t>(std::lround((firstSymbol - 0.5 * grid.period) * ctx.captureRateHz / rate));
  out.freqEstHz = acCarrier;
  out.freqEstHeaderHz = CarrierOf(f, bits, start + kAccessCodeBits, headerEndBit, model);
  const double omegaI = CarrierOf(f, bits, start + 1, headerEndBit, model);

  // Δf2 over the alternating bits of the access code.
  {
    std::vector<double> fa;
    Bits ba;
    for (std::size_t k = start + 1; k + 1 < start + kAccessCodeBits; ++k) {
      if (bits[k] != bits[k - 1] && bits[k] != bits[k + 1]) {
        fa.push_back(f[k] - acCarrier);
        ba.push_back(bits[k]);
      }
    }
    if (!fa.empty()) {
      DeltaF2 d;
      double sum = 0.0;
      std::vector<double> v;
      for (double x : fa) v.push_back(std::fabs(x));
      for (double x : v) sum += x;
      d.bits = v.size();
      d.average = sum / static_cast<double>(v.size());
      d.largest = *std::max_element(v.begin(), v.end());
      d.max999 = *std::min_element(v.begin(), v.end());
      for (double x : v) d.below += x < kBrDeltaF2LimitHz ? 1 : 0;
      out.deltaF2Access = d;
    }
  }

  std::size_t gfskEndBit = headerEndBit;
  std::span<const std::uint8_t> payloadAir;
  Bits edrPayload;
  if (edr) {
    const int bps = dataRateMbps == 2.0 ? 2 : dataRateMbps == 3.0 ? 3 : 0;
    EdrFigures e = DemodulateEdr(ctx.x, rate, firstSymbol, grid.period, headerEndBit - start - 1, omegaI,
                                 ctx.burst.stop, bps);
    if (!e.found) {
      if (dataRateMbps != kRateDetect) AddCaution(out, "no DPSK part found behind the header");
    } else {
      edrPayload = e.payloadBits;
      out.edr = std::move(e);
    }
  } else {
    gfskEndBit = std::min(bits.size(), grid.count);
    payloadAir = std::span<const std::uint8_t>(bits).subspan(headerEndBit, gfskEndBit - headerEndBit);
  }
  const Modulation seen = out.edr ? out.edr->modulation : Modulation::Gfsk;
  out.dataRateDetect = seen == Modulation::Gfsk ? 1.0 : seen == Modulation::Dqpsk ? 2.0 : 3.0;

  // Header and payload: the candidate whose CRC holds, else the first.
  const std::span<const std::uint8_t> airPayload = out.edr ? std::span<const std::uint8_t>(edrPayload) : payloadAir;
  const PacketType* type = nullptr;
  std::size_t payloadBits = 0;
  bool checked = false;
  for (const HeaderCandidate& c : candidates) {
    const PacketType* t = TypeOf(static_cast<int>(ReadBits(c.header, 3, 4)), seen);
    if (t == nullptr) continue;
    std::size_t n = 0;
    const PayloadCheck check = CheckPayload(c, *t, airPayload, n);
    if (check == PayloadCheck::Good) {
      type = t;
      payloadBits = n;
      checked = true;
      out.payloadErrors = 0;
      break;
    }
    // The unwhitened reading names the type when no CRC holds.
    if (type == nullptr && c.whitening == kNoWhitening) type = t;
  }
  if (!checked) {
    if (ctx.burst.cutAtEnd) {
      AddCaution(out, "the capture ends before the packet does: its payload was cut and its CRC not checked");
    } else {
      out.payloadErrors = 1;
      AddCaution(out, "payload CRC error");
    }
  }
  if (out.edr) {
    // The DEVM runs over the reference, sync and payload symbols: as far as
    // the payload header says when the CRC holds, else up to the burst's
    // end less the two trailer symbols (and one for its ramp).
    const std::size_t bps = out.edr->modulation == Modulation::Dpsk8 ? 3 : 2;
    std::size_t symbols = out.edr->z.size() > 3 ? out.edr->z.size() - 3 : 0;
    if (checked) symbols = 11 + (payloadBits + bps - 1) / bps;
    if (ctx.burst.cutAtEnd) symbols = out.edr->z.size();
    MeasureEdr(ctx.x, rate, firstSymbol, headerEndBit - start - 1, omegaI, symbols, *out.edr);
    out.edrRelativePowerDb =
        10.0 * std::log10(std::max(out.edr->dpskPowerMw, 1e-300) / std::max(out.edr->gfskPowerMw, 1e-300));
  }
  const char* family = seen == Modulation::Gfsk ? "BR" : "EDR";
  out.analysisType = std::string(family) + " " + (type != nullptr ? type->name : "packet");

  // GFSK payload figures (BR): deviation patterns, drift, deviation.
  const std::size_t payloadFirst = headerEndBit;
  std::size_t payloadLast = gfskEndBit;
  if (checked && !out.edr) payloadLast = std::min(gfskEndBit, headerEndBit + payloadBits);
  // The patterns sit in the body: the payload header comes first.
  const std::size_t body = payloadFirst + (type != nullptr && type->maxPayload <= 31 ? 8 : 16);
  if (!out.edr && payloadLast > payloadFirst) {
    if (payloadLast > body) {
      const std::span<const double> fb(f.data() + body, payloadLast - body);
      const std::span<const std::uint8_t> bb(bits.data() + body, payloadLast - body);
      out.deltaF1 = MeasureDeltaF1(fb, bb);
      out.deltaF2 = MeasureDeltaF2(fb, bb, kBrDeltaF2LimitHz);
    }
    const double payloadCarrier = CarrierOf(f, bits, payloadFirst, payloadLast, model);
    out.deviationHz = MeanDeviation(f, payloadFirst, payloadLast, payloadCarrier);
  }
  // Carrier drift: 10-bit blocks of the GFSK payload against the access
  // code's carrier (TRM/CA/09 sends 10101010 in DH1, DH3, DH5); the rate
  // over 50 µs (five blocks). An EDR packet's drift is its ω0.
  const std::vector<double> blocks =
      out.edr ? std::vector<double>() : BlockFrequencies(f, bits, body, payloadLast, model);
  std::optional<double> drift;
  std::optional<double> rateMax;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    if (!drift || std::fabs(blocks[k] - acCarrier) >= std::fabs(*drift)) drift = blocks[k] - acCarrier;
    if (k >= 5) rateMax = std::max(rateMax.value_or(0.0), std::fabs(blocks[k] - blocks[k - 5]));
  }
  out.driftHz = drift;
  if (rateMax) out.maxDriftRateHzPerUs = *rateMax / 50.0;
  const std::size_t gfskLast = out.edr ? headerEndBit : payloadLast;
  const auto [mn, mx] = std::minmax_element(f.begin() + static_cast<long>(start), f.begin() + static_cast<long>(gfskLast));
  out.deviationPkPkHz = *mx - *mn;

  const double startSec = SecondsOf(ctx, firstSymbol - 0.5 * grid.period);
  const double payloadStartSec = out.edr ? SecondsOf(ctx, out.edr->referencePosition - 0.5 * grid.period)
                                         : SecondsOf(ctx, grid.first + (static_cast<double>(payloadFirst) - 0.5) * grid.period);
  const double payloadEndSec = out.edr ? SecondsOf(ctx, out.edr->referencePosition +
                                                            (static_cast<double>(out.edr->symbols) - 0.5) * grid.period)
                                       : SecondsOf(ctx, grid.first + (static_cast<double>(payloadLast) - 0.5) * grid.period);
  out.sequence = {startSec, payloadStartSec, payloadEndSec, SecondsOf(ctx, static_cast<double>(ctx.burst.stop))};
  return true;
}

}  // namespace emu::bt
