// LE uncoded packets (Vol 6 Part B 2.1): the preamble found as the first
// run of alternating bits of the burst, any access address, the PDU length
// from its header and the CRC-24 with the advertising and test-mode
// CRCInit, unwhitened (direct test mode) or whitened on any channel index;
// then the figures of RF-PHY.TS TRM-LE/CA/05 and TRM-LE/CA/06.
#include <algorithm>
#include <cmath>

#include "bluetooth/bt_codes.h"
#include "bluetooth/bt_packet.h"
#include "bluetooth/burst_context.h"
#include "dsp/analysis_failure.h"

namespace emu::bt {
namespace {

constexpr std::size_t kSearchBits = 24;
constexpr std::size_t kAccessAddressBits = 32;
// Δf2max limit: 185 kHz on LE 1M, 370 kHz on LE 2M (TRM-LE/CA/05).
constexpr double kLe1MDeltaF2LimitHz = 185e3;
constexpr double kLe2MDeltaF2LimitHz = 370e3;

std::vector<std::uint8_t> Slice(const Bits& bits, std::size_t from, std::size_t count) {
  return std::vector<std::uint8_t>(bits.begin() + static_cast<long>(from), bits.begin() + static_cast<long>(from + count));
}

}  // namespace

bool AnalyseLeBurst(const BurstContext& ctx, bool twoMbps, BluetoothAnalysis& out) {
  const double rate = kDecimatedRateHz;
  const double sps = rate / (twoMbps ? 2e6 : 1e6);
  const std::size_t preambleBits = twoMbps ? 16 : 8;
  ChannelFilter filter(ctx.x, twoMbps ? 3e6 : 1.5e6, rate);
  const SymbolGrid grid = ReceiveGfsk(filter, ctx.burst, sps, rate);
  const std::vector<double> f = SymbolFrequencies(filter.Output(), grid, rate);
  const std::vector<double> d = DecisionFrequencies(filter.Output(), grid, rate);
  if (f.size() < preambleBits + 8) return false;
  double mean = 0.0;
  for (std::size_t k = 0; k < preambleBits + 8; ++k) mean += d[k];
  mean /= static_cast<double>(preambleBits + 8);
  Bits bits = SliceBits(d, mean);
  // The preamble: the first run of alternating bits as long as it.
  std::size_t start = 0;
  bool found = false;
  for (std::size_t k = 0; k + preambleBits <= bits.size() && k < kSearchBits; ++k) {
    bool alternating = true;
    for (std::size_t i = 1; i < preambleBits && alternating; ++i) alternating = bits[k + i] != bits[k + i - 1];
    if (alternating) {
      start = k;
      found = true;
      break;
    }
  }
  if (!found) return false;
  // The deviation of an LE preamble is far above a BR one's (index 0.5
  // against 0.32): half the spread between ones and zeros.
  const std::size_t usable = bits.size() > start + 4 ? bits.size() - 3 : bits.size();
  DeviationModel model = FitDeviation(f, bits, start + 1, usable);
  const double pre1 = CarrierOf(f, bits, start + 1, start + preambleBits, model);
  double hi = 0.0;
  double lo = 0.0;
  std::size_t ones = 0;
  for (std::size_t k = start + 1; k < start + preambleBits; ++k) {
    if (bits[k]) {
      hi += f[k];
      ++ones;
    } else {
      lo += f[k];
    }
  }
  const std::size_t zeros = preambleBits - 1 - ones;
  const double deviation = ones && zeros ? (hi / static_cast<double>(ones) - lo / static_cast<double>(zeros)) / 2.0 : 0.0;
  const double nominal = 0.5 * (twoMbps ? 2e6 : 1e6) / 2.0;  // h 0.5: 250 kHz (1M), 500 kHz (2M)
  if (!(deviation > 0.6 * nominal && deviation < 1.5 * nominal)) return false;
  const std::size_t aaFirst = start + preambleBits;
  const std::size_t pduFirst = aaFirst + kAccessAddressBits;
  if (bits.size() < pduFirst + 16) {
    if (ctx.burst.cutAtEnd) throw dsp::AnalysisFailure(kAccessCodeCut, "the capture ends inside the LE access address or PDU header");
    return false;
  }
  bits = SliceBits(d, pre1);
  model = FitDeviation(f, bits, start + 1, usable);

  LeFigures le;
  le.twoMbps = twoMbps;
  le.accessAddress = static_cast<std::uint32_t>(ReadBits(bits, aaFirst, 32));
  // PDU: unwhitened first (direct test mode), then every channel index.
  Bits pdu;
  bool crcChecked = false;
  bool cut = false;
  for (int channel = -1; channel < 40 && !crcChecked; ++channel) {
    Bits candidate(bits.begin() + static_cast<long>(pduFirst), bits.end());
    if (channel >= 0) WhitenLe(candidate, static_cast<unsigned>(channel));
    const auto length = static_cast<std::size_t>(ReadBits(candidate, 8, 8));
    const std::size_t total = 16 + 8 * length + 24;
    if (candidate.size() < total) {
      if (channel < 0) {
        cut = ctx.burst.cutAtEnd;
        pdu = candidate;
        le.pduLength = static_cast<int>(length);
      }
      continue;
    }
    const Bits crc = LeCrc(std::span<const std::uint8_t>(candidate).first(total - 24), kLeTestCrcInit);
    if (std::equal(crc.begin(), crc.end(), candidate.begin() + static_cast<long>(total - 24))) {
      crcChecked = true;
      cut = false;
      candidate.resize(total);
      pdu = candidate;
      le.pduLength = static_cast<int>(length);
      if (channel >= 0) le.whiteningChannel = channel;
    } else if (channel < 0) {
      pdu = candidate;
      pdu.resize(total);
      le.pduLength = static_cast<int>(length);
    }
  }
  if (crcChecked) {
    le.crcOk = true;
  } else if (cut) {
    out.caution = "the capture ends before the packet does: its payload was cut and its CRC not checked";
  } else {
    le.crcOk = false;
    out.caution = "CRC error (or a CRCInit other than the advertising and test-mode one)";
  }
  out.payloadErrors = le.crcOk ? std::optional<int>(*le.crcOk ? 0 : 1) : std::nullopt;
  const std::size_t pduBits = std::min(pdu.size(), bits.size() - pduFirst);
  const std::size_t payloadFirst = pduFirst + 16;
  const std::size_t payloadBits = le.pduLength > 0 ? std::min<std::size_t>(8 * static_cast<std::size_t>(le.pduLength), pduBits > 16 ? pduBits - 16 : 0) : 0;
  const std::size_t payloadLast = payloadFirst + payloadBits;
  le.preamble = Slice(bits, start, preambleBits);
  le.accessAddressBits = Slice(bits, aaFirst, kAccessAddressBits);
  le.pduHeader = Slice(pdu, 0, 16);
  le.lengthBits = Slice(pdu, 8, 8);
  le.payload = Slice(pdu, 16, payloadBits);
  if (pdu.size() >= 16 + payloadBits + 24) le.crc = Slice(pdu, 16 + payloadBits, 24);

  // Frequencies: f0 over the preamble (its first bit, after the idle
  // carrier, left out), fn over 10-bit blocks of the payload.
  le.f0Hz = CarrierOf(f, bits, start + 1, start + preambleBits, model);
  const std::size_t end = std::min(bits.size(), pduFirst + pduBits);
  le.offsetHz = CarrierOf(f, bits, start + 1, end, model);
  le.syncDeviationHz = MeanDeviation(f, aaFirst, pduFirst, le.offsetHz);
  const std::vector<double> blocks = BlockFrequencies(f, bits, payloadFirst, payloadLast, model);
  for (std::size_t n = 0; n < blocks.size(); ++n) {
    const double fn = blocks[n];
    le.fnHz.push_back(fn);
    if (!le.fnMaxHz || std::fabs(fn) >= std::fabs(*le.fnMaxHz)) le.fnMaxHz = fn;
    le.deltaF0FnMaxHz = std::max(le.deltaF0FnMaxHz.value_or(0.0), std::fabs(le.f0Hz - fn));
    if (n == 0) le.deltaF1F0Hz = std::fabs(fn - le.f0Hz);
    if (n >= 5) {
      le.deltaFnFn5MaxHz = std::max(le.deltaFnFn5MaxHz.value_or(0.0), std::fabs(fn - blocks[n - 5]));
    }
  }
  if (payloadLast > payloadFirst) {
    const std::span<const double> fp(f.data() + payloadFirst, payloadBits);
    const std::span<const std::uint8_t> bp(bits.data() + payloadFirst, payloadBits);
    out.deltaF1 = MeasureDeltaF1(fp, bp);
    out.deltaF2 = MeasureDeltaF2(fp, bp, twoMbps ? kLe2MDeltaF2LimitHz : kLe1MDeltaF2LimitHz);
    out.deviationHz = MeanDeviation(f, payloadFirst, payloadLast, le.offsetHz);
  }
  const auto [mn, mx] = std::minmax_element(f.begin() + static_cast<long>(start), f.begin() + static_cast<long>(end));
  out.deviationPkPkHz = *mx - *mn;
  out.freqEstHz = le.f0Hz;
  out.freqEstHeaderHz = CarrierOf(f, bits, pduFirst, std::min(end, pduFirst + 16), model);
  if (le.deltaF0FnMaxHz) {
    double drift = 0.0;
    for (double fn : le.fnHz) {
      if (std::fabs(fn - le.f0Hz) >= std::fabs(drift)) drift = fn - le.f0Hz;
    }
    out.driftHz = drift;
  }
  if (le.deltaFnFn5MaxHz) out.maxDriftRateHzPerUs = *le.deltaFnFn5MaxHz / (50.0 * (twoMbps ? 0.5 : 1.0));

  const double firstSymbol = grid.first + static_cast<double>(start) * grid.period;
  out.packetStartSample = static_cast<std::size_t>(std::lround((firstSymbol - 0.5 * grid.period) * ctx.captureRateHz / rate));
  const auto at = [&](std::size_t bit) { return SecondsOf(ctx, grid.first + (static_cast<double>(bit) - 0.5) * grid.period); };
  out.sequence = {at(start), at(payloadFirst), at(payloadLast), SecondsOf(ctx, static_cast<double>(ctx.burst.stop))};
  out.dataRateDetect = twoMbps ? kRateLe2M : kRateLe1M;
  out.analysisType = twoMbps ? "LE 2M" : "LE 1M";
  out.le = std::move(le);
  return true;
}

}  // namespace emu::bt
