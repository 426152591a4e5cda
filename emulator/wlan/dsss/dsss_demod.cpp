#include "wlan/dsss/dsss_demod.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "wlan/dsss/dsss_front_end.h"
#include "wlan/dsss/dsss_modulation.h"

namespace emu::wlan::dsss {
namespace {

// SYNC symbols searched for the SFD: a long SYNC and its SFD, and some.
constexpr int kSfdSearchSymbols = kLongSyncBits + kSfdBits + 32;
// A preamble whose SYNC lost more than this many symbols to the capture's
// start leaves too little to measure it as a preamble.
constexpr int kSyncSymbolsMissingAllowed = 4;

Complex Despread(std::span<const Complex> chips, int first) {
  Complex s = 0.0;
  for (int i = 0; i < kBarkerChips; ++i) s += chips[static_cast<std::size_t>(first + i)] * static_cast<double>(kBarker[static_cast<std::size_t>(i)]);
  return s / static_cast<double>(kBarkerChips);
}

// Quarter turns from `prev` to `cur`.
int QuartersBetween(Complex cur, Complex prev) {
  const double a = std::arg(cur * std::conj(prev));
  return static_cast<int>(std::lround(a / (std::numbers::pi / 2.0))) & 3;
}

class Decider {
 public:
  Decider(std::span<const Complex> chips, Decisions& d) : chips_(chips), d_(d) {}

  int Available(int perSymbol) const { return (static_cast<int>(chips_.size()) - chip_) / perSymbol; }

  // A Barker symbol: DBPSK (1 bit) or DQPSK (2 bits).
  void Barker(bool dqpsk) {
    const Complex s = Despread(chips_, chip_);
    int q = 0;
    if (haveLast_) {
      q = QuartersBetween(s, last_);
      if (!dqpsk) q = (q == 1 || q == 2) ? 2 : 0;  // nearest of 0 and pi
    }
    if (dqpsk) {
      const auto bits = DqpskBits(q);
      d_.scrambled.push_back(bits[0]);
      d_.scrambled.push_back(bits[1]);
    } else {
      d_.scrambled.push_back(static_cast<std::uint8_t>(q == 2 ? 1 : 0));
    }
    phase_ = (phase_ + q) & 3;
    for (int c : kBarker) d_.reference.push_back(QuarterTurn(phase_) * static_cast<double>(c));
    Advance(s, kBarkerChips);
  }

  void Cck(bool fullRate) {
    const CckDecision dec = DecideCck(chips_.data() + chip_, fullRate);
    int q = QuartersBetween(dec.correlation, last_);
    const int extra = (cckIndex_ & 1) != 0 ? 2 : 0;
    const auto b01 = DqpskBits(q - extra);
    d_.scrambled.push_back(b01[0]);
    d_.scrambled.push_back(b01[1]);
    std::uint8_t rest[6];
    CckBits(dec, fullRate, rest);
    for (int i = 0; i < (fullRate ? 6 : 2); ++i) d_.scrambled.push_back(rest[i]);
    phase_ = (phase_ + q) & 3;
    for (int cq : CckChipQuarters(phase_, dec.p2, dec.p3, dec.p4)) d_.reference.push_back(QuarterTurn(cq));
    ++cckIndex_;
    Advance(dec.correlation, kCckChips);
  }

  int Chip() const { return chip_; }

 private:
  void Advance(Complex value, int chips) {
    d_.symbolChips.push_back(chip_);
    last_ = value;
    haveLast_ = true;
    chip_ += chips;
  }

  std::span<const Complex> chips_;
  Decisions& d_;
  int chip_ = 0;
  int phase_ = 0;
  int cckIndex_ = 0;
  Complex last_ = 0.0;
  bool haveLast_ = false;
};

// Position just after the first SFD of either kind in the descrambled bits
// (searched from bit 8, once the descrambler has synchronised), or -1.
int FindSfd(const Bits& bits, bool& longPreamble) {
  Bits longSfd, shortSfd;
  AppendLsbFirst(longSfd, kLongSfd, kSfdBits);
  AppendLsbFirst(shortSfd, kShortSfd, kSfdBits);
  for (std::size_t i = 8; i + kSfdBits <= bits.size(); ++i) {
    const auto at = bits.begin() + static_cast<long>(i);
    // An SFD follows at least a few bits of its SYNC (ones or zeros).
    if (std::equal(longSfd.begin(), longSfd.end(), at) && bits[i - 1] == 1 && bits[i - 2] == 1) {
      longPreamble = true;
      return static_cast<int>(i + kSfdBits);
    }
    if (std::equal(shortSfd.begin(), shortSfd.end(), at) && bits[i - 1] == 0 && bits[i - 2] == 0) {
      longPreamble = false;
      return static_cast<int>(i + kSfdBits);
    }
  }
  return -1;
}

}  // namespace

Decisions Decide(std::span<const Complex> chips, bool startsAtCapture) {
  Decisions d;
  Decider decider(chips, d);
  // SYNC and SFD, symbol by symbol, until an SFD shows up.
  int sfdEnd = -1;
  const int searchSymbols = std::min(kSfdSearchSymbols, decider.Available(kBarkerChips));
  for (int m = 0; m < searchSymbols && sfdEnd < 0; ++m) {
    decider.Barker(false);
    if (m >= 24) sfdEnd = FindSfd(Descramble(d.scrambled), d.longPreamble);
  }
  if (sfdEnd < 0) {
    if (startsAtCapture) {
      throw AnalysisFailure(kPreambleCut, "the capture starts inside the packet: no DSSS preamble (SYNC and SFD) in it");
    }
    throw AnalysisFailure(kNoBurst, "the burst is not DSSS/CCK: no 802.11b SFD after a Barker-coded SYNC");
  }
  const int sfdSymbols = sfdEnd;  // one bit per 1 Mbit/s symbol
  d.syncSymbolsSeen = sfdSymbols - kSfdBits;
  const int fullSync = d.longPreamble ? kLongSyncBits : kShortSyncBits;
  if (startsAtCapture && d.syncSymbolsSeen < fullSync - kSyncSymbolsMissingAllowed) {
    throw AnalysisFailure(kPreambleCut, "the capture starts inside the packet's preamble: " +
                                            std::to_string(fullSync - d.syncSymbolsSeen) + " of its " +
                                            std::to_string(fullSync) + " SYNC symbols are missing");
  }
  // The search may have run past the SFD: replay the preamble's symbols to
  // the SFD's end (cheap: at most 144 symbols) and go on from there.
  Decider header(chips, d);
  d.scrambled.clear();
  d.reference.clear();
  d.symbolChips.clear();
  for (int m = 0; m < sfdSymbols; ++m) header.Barker(false);
  d.headerChip = header.Chip();

  const bool shortHeader = !d.longPreamble;
  const int headerSymbols = shortHeader ? kHeaderBits / 2 : kHeaderBits;
  const int headerChips = headerSymbols * kBarkerChips;
  if (static_cast<int>(chips.size()) - d.headerChip < headerChips) {
    throw AnalysisFailure(kBadHeader, "the capture ends inside the PLCP header");
  }
  for (int m = 0; m < headerSymbols; ++m) header.Barker(shortHeader);
  d.psduChip = header.Chip();
  d.endChip = d.psduChip;

  Bits plain = Descramble(d.scrambled);
  d.plcpBits.assign(plain.begin() + sfdSymbols, plain.begin() + sfdSymbols + kHeaderBits);
  d.header = ParseHeader(d.plcpBits, d.headerCrcOk);
  // The seed from the SYNC as received, run back to the SYNC's first bit
  // (bits before it, noise taken for symbols, are skipped).
  const int extra = d.syncSymbolsSeen - fullSync;
  d.scramblerSeed = extra >= 0 ? ScramblerSeedFrom(std::span(d.scrambled).subspan(static_cast<std::size_t>(extra)),
                                                   d.longPreamble ? 1 : 0, 0)
                               : ScramblerSeedFrom(d.scrambled, d.longPreamble ? 1 : 0, -extra);
  const auto rate = RateFromSignal(d.header.signal);
  if (d.headerCrcOk && rate) {
    d.rateKnown = true;
    d.rate = *rate;
    d.octets = OctetsFrom(d.rate, d.header.lengthUs, (d.header.service & kServiceLengthExtension) != 0);
    const RateInfo& info = Info(d.rate);
    d.psduSymbols = 8 * d.octets / info.bitsPerSymbol;
    d.decodedSymbols = std::min(d.psduSymbols, header.Available(info.chipsPerSymbol));
    for (int m = 0; m < d.decodedSymbols; ++m) {
      if (info.modulation == Modulation::kCck) {
        header.Cck(d.rate == Rate::k11Mbps);
      } else {
        header.Barker(info.modulation == Modulation::kDqpsk);
      }
    }
    d.endChip = header.Chip();
    plain = Descramble(d.scrambled);
    d.psduBits.assign(plain.begin() + sfdSymbols + kHeaderBits, plain.end());
  }
  d.symbolChips.push_back(d.endChip);
  return d;
}

}  // namespace emu::wlan::dsss
