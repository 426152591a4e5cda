#include "wlan/ofdm/ofdm_preamble.h"

#include <algorithm>
#include <string>

#include "wlan/ofdm/ofdm_detect.h"
#include "wlan/ofdm/ofdm_sync.h"

namespace emu::dsp::ofdm {
namespace {

// The short training is sought from a little before the burst's rising edge
// (the 0.8 us power average crosses the level before the packet's first
// sample) over 16 us: the preamble belongs at the start of the burst, and
// a periodic stretch deep inside a burst is not one.
constexpr std::size_t kBeforeEdge = 24;
constexpr std::size_t kEdgeSearch = 320;
// The long training is sought from just after the plateau's start to well
// past where a whole short training puts it (kShortToLong after its first
// sample; the plateau starts up to about 24 samples early when silence
// precedes the packet and a little late in noise). A capture that cuts the
// short training moves the plateau later while the long training stays: the
// wide window still finds it, and the check of the first period refuses it.
constexpr std::size_t kLongSearchBegin = 16;
constexpr std::size_t kLongSearchEnd = 240;  // as kPreambleSearch counts
// Each long training symbol on its own must match the known symbol this
// well: a clean one gives 1, one at 3 dB SNR about 0.8, while a lock one
// period late puts SIGNAL (about 0.15) in the second window.
constexpr double kLongTrainingMatch = 0.6;
// The first short training period must hold at least this share of the
// mean power of the other nine: more than half of it is
// there, allowing for the halved first sample of a windowed transmitter and
// the receive filter's rise.
constexpr double kFirstPeriodShare = 0.5;

double MeanPower(std::span<const Complex> x, std::size_t begin, std::size_t end) {
  double sum = 0.0;
  for (std::size_t n = begin; n < end; ++n) sum += std::norm(x[n]);
  return sum / static_cast<double>(end - begin);
}

[[noreturn]] void BeginsInside(const char* why) {
  throw AnalysisFailure(kPacketCutOff, std::string(kBeginsInsideText) + ": " + why);
}

}  // namespace

Preamble AcquirePreamble(std::span<Complex> x, std::size_t edge, const char* endText) {
  const std::size_t from = edge > kBeforeEdge ? edge - kBeforeEdge : 0;
  ShortTrainingSpan stf;
  try {
    stf = FindShortTraining(x, from, kEdgeSearch + (edge - from));
  } catch (const AnalysisFailure&) {
    if (LongTrainingRepeats(x, from, kEdgeSearch + (edge - from))) {
      BeginsInside("its long training has no short training before it");
    }
    throw;
  }
  const std::size_t preambleEnd = stf.start + kPreambleSearch;
  if (x.size() < preambleEnd) throw AnalysisFailure(kPacketCutOff, endText);

  Preamble p;
  p.shortTraining = stf.start;
  // The coarse offset over the plateau (the 16-sample lag stays inside the
  // short training), at most its first 112 positions.
  p.coarseOffset = EstimateShortTrainingOffset(x, stf.start + 8, std::min(stf.start + 120, stf.plateauEnd + 16));
  RemoveFrequencyOffset(x.first(preambleEnd), p.coarseOffset, 0.0);

  const LongTrainingMatch lts = FindLongTraining(x, stf.start + kLongSearchBegin, stf.start + kLongSearchEnd);
  if (lts.onEdge && lts.position == stf.start + kLongSearchBegin &&
      std::min(lts.first, lts.second) >= kLongTrainingMatch) {
    BeginsInside("its long training follows too little short training");
  }
  if (lts.onEdge || std::min(lts.first, lts.second) < kLongTrainingMatch) {
    throw AnalysisFailure(kNoPacket, std::string(kNotOfdmText) +
                                         ": no 802.11a/g long training after the short training");
  }
  p.longTraining = lts.position;
  // The whole short training before it: ten periods from kShortToLong before
  // T1, the first holding the packet's power (17.3.3).
  if (p.longTraining < kShortToLong) BeginsInside("its short training starts before the first sample");
  const std::size_t first = p.longTraining - kShortToLong;
  const double firstPeriod = MeanPower(x, first, first + 16);
  const double laterPeriods = MeanPower(x, first + 16, first + 160);
  if (!(firstPeriod >= kFirstPeriodShare * laterPeriods)) BeginsInside("the start of its short training is missing");
  return p;
}

}  // namespace emu::dsp::ofdm
