#include "wlan/ofdm/legacy_analysis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

#include "dsp/fft.h"
#include "dsp/quarter_decimator.h"
#include "dsp/resampler.h"
#include "wlan/ofdm/legacy_signal_field.h"
#include "wlan/ofdm/ofdm_burst_scan.h"
#include "wlan/ofdm/ofdm_channel.h"
#include "wlan/ofdm/ofdm_clock_error.h"
#include "wlan/ofdm/ofdm_decode.h"
#include "wlan/ofdm/ofdm_demap.h"
#include "wlan/ofdm/ofdm_format.h"
#include "wlan/ofdm/ofdm_detect.h"
#include "wlan/ofdm/ofdm_metrics.h"
#include "wlan/ofdm/ofdm_phase_noise.h"
#include "wlan/ofdm/ofdm_preamble.h"
#include "wlan/ofdm/ofdm_sync.h"
#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {
namespace {

constexpr double kCoreRate = phy::kSampleRateHz;
constexpr std::size_t kBins = phy::kFftSize;
// Samples of the capture kept before the burst and after it when it is
// brought to 20 MS/s, so the resampler's edges stay clear of the packet.
constexpr double kMarginSec = 2e-6;
// The preamble and SIGNAL last 20 us, and the format shows in the two
// symbols after them: a burst is brought to 20 MS/s over at least this much
// and the search's reach beyond its start.
constexpr double kPreambleSec = 28e-6;
// The longest 802.11a/g packet: preamble, SIGNAL and 1366 DATA symbols
// (4095 octets at 6 Mbit/s), 5.484 ms. A burst longer than that (a capture
// of unbroken signal) is brought to 20 MS/s no further at first.
constexpr double kLongestPacketSec = 5.5e-3;

std::size_t Bin(int k) { return static_cast<std::size_t>(phy::FftBin(k)); }

double ToDbm(double mw) { return 10.0 * std::log10(std::max(mw, 1e-30)); }

class StageClock {
 public:
  explicit StageClock(StageTimes* times) : times_(times), last_(Clock::now()) {}
  void Mark(StageTimes::Stage stage) {
    if (times_ == nullptr) return;
    const auto now = Clock::now();
    times_->seconds[stage] += std::chrono::duration<double>(now - last_).count();
    last_ = now;
  }

 private:
  using Clock = std::chrono::steady_clock;
  StageTimes* times_;
  Clock::time_point last_;
};

void CheckSettings(const RxSettings& s) {
  const auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  if (!in(s.phaseTracking, 1, 3) || !in(s.channelEstimate, 1, 2) || !in(s.symbolTimingCorrection, 1, 2) ||
      !in(s.frequencySync, 1, 3) || !in(s.amplitudeTracking, 1, 2)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "OFDM analysis setting out of range: phaseTracking %d (1..3), channelEstimate %d (1..2), "
                  "symbolTimingCorrection %d (1..2), frequencySync %d (1..3), amplitudeTracking %d (1..2)",
                  s.phaseTracking, s.channelEstimate, s.symbolTimingCorrection, s.frequencySync,
                  s.amplitudeTracking);
    throw AnalysisFailure(kBadSettings, text);
  }
  if (!(s.burstThresholdDb > 0.0) || !(s.maxAnalysisTimeSec >= 0.0)) {
    throw AnalysisFailure(kBadSettings, "OFDM analysis needs burstThresholdDb > 0 and maxAnalysisTimeSec >= 0");
  }
}

// One 64-point FFT of x[pos .. pos + 64).
void Transform(const std::vector<Complex>& x, std::size_t pos, Complex* out) {
  static const FftPlan plan(kBins);
  std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(pos), kBins, out);
  plan.Forward(out);
}

// The capture stretch [begin, end) at 20 MS/s; 20 MS/s input is copied, the
// tester's 80 MS/s goes through the dedicated decimate-by-four filter.
std::vector<Complex> ToCoreRate(const CaptureSamples& capture, std::size_t begin, std::size_t end,
                                double sampleRate) {
  // The region as complex samples when the capture holds separate parts:
  // kept from one packet to the next, at most the longest packet's region.
  thread_local std::vector<Complex> copied;
  const std::span<const Complex> part = capture.Region(begin, end, copied);
  if (sampleRate == kCoreRate) return {part.begin(), part.end()};
  if (sampleRate == 4.0 * kCoreRate) {
    std::vector<Complex> out;
    DecimateByFour(part, out);
    return out;
  }
  return Resample(part, sampleRate, kCoreRate);
}

std::string CutOffText(int announced, int held, const SignalField& signal) {
  char text[256];
  std::snprintf(text, sizeof text,
                "the capture ends inside the packet: SIGNAL announces %d data symbols (%d octets at %d "
                "Mbit/s) and the capture holds %d of them",
                announced, signal.lengthOctets, signal.rate->rateMbps, held);
  return text;
}

// x[from ..) without the coarse offset (zero phase at sample 0) and the
// fine one (zero phase at the long training).
void RemoveOffsets(std::vector<Complex>& x, std::size_t from, double coarse, double fine, std::size_t lts) {
  const double at = static_cast<double>(from);
  RemoveFrequencyOffset(std::span(x).subspan(from), coarse + fine,
                        coarse * at + fine * (at - static_cast<double>(lts)));
}

// A burst brought to 20 MS/s, synchronised on its preamble, with its
// channel estimate and its decoded SIGNAL.
struct Acquired {
  BurstSpan burst;
  std::size_t regionStart = 0, regionStop = 0;  // capture samples brought to 20 MS/s
  std::vector<Complex> x;                       // those samples, without the carrier offset
  std::size_t lts = 0;                          // first long training symbol in x
  double coarse = 0.0, fine = 0.0;              // carrier offset, cycles per sample
  ChannelEstimate channel;
  double meanChannelPower = 0.0;
  SignalField signal;
};

// An HT-mixed or VHT packet behind the legacy preamble and a SIGNAL at
// 6 Mbit/s (ofdm_format.h) is refused: its DATA field is not 802.11a/g.
void RefuseOtherFormats(const Acquired& a) {
  const std::size_t windowOffset = phy::kGuardLength - static_cast<std::size_t>(a.channel.backoff);
  const std::size_t second = a.lts + SymbolStart(2) + windowOffset;
  if (a.signal.rate->rateMbps != 6 || second + kBins > a.x.size()) return;
  std::array<Complex, kBins> bins[2];
  for (std::size_t s = 0; s < 2; ++s) {
    Transform(a.x, a.lts + SymbolStart(static_cast<int>(s) + 1) + windowOffset, bins[s].data());
    for (std::size_t b = 0; b < kBins; ++b) bins[s][b] *= a.channel.inverse[b];
  }
  switch (DetectFormat(bins[0], bins[1], a.channel)) {
    case PacketFormat::kHtMixed:
      throw AnalysisFailure(kOtherFormat,
                            "an 802.11n HT-mixed packet: the two symbols after L-SIG are QBPSK (HT-SIG, 19.3.9.4.3); "
                            "the 802.11n analysis takes it");
    case PacketFormat::kVht:
      throw AnalysisFailure(kOtherFormat,
                            "an 802.11ac VHT packet: the second symbol after L-SIG is QBPSK (VHT-SIG-A, 21.3.8.3.3)");
    case PacketFormat::kLegacy:
      break;
  }
}

// The preamble and SIGNAL of one burst. Throws AnalysisFailure when the
// burst is not a whole 802.11a/g packet.
Acquired Acquire(const CaptureSamples& view, double sampleRate, const BurstSpan& burst, std::size_t margin,
                 const char* endText, const RxSettings& settings, StageClock& clock) {
  Acquired a;
  a.burst = burst;
  const double ratio = sampleRate / kCoreRate;
  a.regionStart = burst.start > margin ? burst.start - margin : 0;
  // At least the preamble and SIGNAL, however short the burst looked, and
  // no more than the longest packet, however long it goes on.
  const auto preambleSpan = static_cast<std::size_t>(std::ceil(kPreambleSec * sampleRate));
  const auto longest = static_cast<std::size_t>(std::ceil(kLongestPacketSec * sampleRate));
  a.regionStop =
      std::min(view.size(), std::clamp(burst.stop, burst.start + preambleSpan, burst.start + longest) + margin);
  a.x = ToCoreRate(view, a.regionStart, a.regionStop, sampleRate);
  std::vector<Complex>& x = a.x;
  const auto burstCore = static_cast<std::size_t>(static_cast<double>(burst.start - a.regionStart) / ratio);
  clock.Mark(StageTimes::kFrontEnd);

  // Synchronisation on the preamble. The coarse offset comes out of the
  // preamble first, where the long training is sought and the fine offset
  // measured; the rest of the burst then loses both in one pass.
  const Preamble preamble = AcquirePreamble(x, burstCore, endText);
  const std::size_t preambleEnd = preamble.shortTraining + kPreambleSearch;
  const std::size_t lts = a.lts = preamble.longTraining;
  a.coarse = preamble.coarseOffset;
  if (settings.frequencySync >= 2) {
    // The two 64-sample periods correlated start kTimingBackoff samples
    // early, inside the long training's guard (itself periodic): ending on
    // the last long training sample would take in the start of SIGNAL, which
    // band-limiting filters smear over it and a timing one sample late reads
    // outright (a clean packet then measured a few hundred hertz off).
    a.fine = EstimateLongTrainingOffset(x, lts - kTimingBackoff);
    RemoveFrequencyOffset(std::span(x).first(preambleEnd), a.fine, -a.fine * static_cast<double>(lts));
  }
  RemoveOffsets(x, preambleEnd, a.coarse, a.fine, lts);
  clock.Mark(StageTimes::kSync);

  // The channel on the long training with the windows kTimingBackoff early,
  // then again with them where its impulse response puts them.
  const auto estimate = [&](int backoff) {
    std::array<Complex, kBins> first{}, second{};
    Transform(x, lts - static_cast<std::size_t>(backoff), first.data());
    Transform(x, lts + kBins - static_cast<std::size_t>(backoff), second.data());
    a.channel = EstimateChannel(first, second);
    a.channel.backoff = backoff;
  };
  estimate(kTimingBackoff);
  if (const int backoff = PlaceFftWindow(a.channel); backoff != kTimingBackoff) estimate(backoff);
  const ChannelEstimate& channel = a.channel;
  const auto backoff = static_cast<std::size_t>(channel.backoff);
  for (int k : kOccupied) a.meanChannelPower += std::norm(channel.h[Bin(k)]) / kNumOccupied;
  clock.Mark(StageTimes::kChannel);

  // SIGNAL: BPSK, its own pilot phase (polarity p_0), then decoding.
  std::array<Complex, kBins> signalBins{};
  Transform(x, lts + SymbolStart(0) + phy::kGuardLength - backoff, signalBins.data());
  for (std::size_t b = 0; b < kBins; ++b) signalBins[b] *= channel.inverse[b];
  const Complex signalTurn = std::polar(1.0, -PilotPhase(signalBins, channel, -1));
  std::array<float, phy::kNumDataSubcarriers> signalSoft{};
  for (std::size_t d = 0; d < phy::kNumDataSubcarriers; ++d) {
    const std::size_t bin = Bin(phy::kDataSubcarriers[d]);
    SoftBits(signalBins[bin] * signalTurn, 1, std::norm(channel.h[bin]) / a.meanChannelPower, &signalSoft[d]);
  }
  a.signal = DecodeSignalField(signalSoft);
  RefuseOtherFormats(a);
  clock.Mark(StageTimes::kSignal);
  return a;
}

}  // namespace

PacketAnalysis AnalyzePacket(std::span<const Complex> capture, double sampleRate, const RxSettings& settings,
                             StageTimes* times) {
  return AnalyzePacket(CaptureSamples(capture), sampleRate, settings, times);
}

PacketAnalysis AnalyzePacket(const CaptureSamples& capture, double sampleRate, const RxSettings& settings,
                             StageTimes* times) {
  CheckSettings(settings);
  if (!(sampleRate >= kCoreRate) || !std::isfinite(sampleRate)) {
    throw AnalysisFailure(kBadSettings, "OFDM analysis needs a finite sample rate of at least 20 MS/s");
  }
  StageClock clock(times);
  PacketAnalysis out;

  // Front end: the analysed samples, the burst, and the burst at 20 MS/s.
  CaptureSamples view = capture;
  bool limited = false;
  if (settings.maxAnalysisTimeSec > 0.0) {
    const double limit = std::floor(settings.maxAnalysisTimeSec * sampleRate);
    if (limit < static_cast<double>(capture.size())) {
      view = capture.First(static_cast<std::size_t>(limit));
      limited = true;
    }
  }
  // The capture is read in place a block at a time, and a burst is looked
  // for only until one is a whole packet: time and memory follow the
  // packet, not the capture.
  BurstScan scan(view, sampleRate, settings.burstThresholdDb);
  const double ratio = sampleRate / kCoreRate;
  const auto margin = static_cast<std::size_t>(std::ceil(kMarginSec * sampleRate));
  const char* endText = limited ? "maxAnalysisTimeSec ends the analysis inside the preamble"
                                : "the capture ends inside the preamble";

  // The first burst that is a whole packet: a burst that is not one (another
  // standard's, noise, a packet the capture cut at its start, a SIGNAL that
  // does not decode) passes the search on to the next. When none is, the
  // refusal names the first burst that showed OFDM training, or says that
  // none did.
  Acquired packet;
  std::optional<AnalysisFailure> refusal;
  bool acquired = false;
  for (BurstSpan candidate; scan.Next(candidate);) {
    try {
      packet = Acquire(view, sampleRate, candidate, margin, endText, settings, clock);
      acquired = true;
      break;
    } catch (const AnalysisFailure& failure) {
      if (!refusal || (refusal->Code() == kNoPacket && failure.Code() != kNoPacket)) refusal = failure;
    }
  }
  if (!acquired) throw refusal ? *refusal : AnalysisFailure(kNoPacket, "no burst in the capture");
  std::vector<Complex>& x = packet.x;
  const BurstSpan burst = packet.burst;
  const std::size_t regionStart = packet.regionStart;
  std::size_t regionStop = packet.regionStop;
  const std::size_t lts = packet.lts;
  const double coarse = packet.coarse, fine = packet.fine;
  ChannelEstimate& channel = packet.channel;
  const double meanChannelPower = packet.meanChannelPower;
  const SignalField& signal = packet.signal;
  out.burstStart = burst.start;
  out.burstStop = burst.stop;
  const auto removeBoth = [&](std::size_t from) { RemoveOffsets(x, from, coarse, fine, lts); };
  const phy::RateParams& rate = *signal.rate;
  out.rateMbps = rate.rateMbps;
  out.codingRate = static_cast<double>(rate.codeRateNum) / rate.codeRateDen;
  out.numDataSymbols = signal.numDataSymbols;
  out.lengthOctets = signal.lengthOctets;
  out.plcpBits.assign(signal.bits.begin(), signal.bits.end());

  // The burst may have looked shorter than the packet: bring the rest of
  // the packet to 20 MS/s, with the same origin so every index holds.
  const std::size_t firstData = lts + SymbolStart(1);
  const std::size_t packetEndCore = firstData + static_cast<std::size_t>(signal.numDataSymbols) * phy::kSymbolLength;
  const std::size_t neededStop =
      std::min(view.size(), regionStart + static_cast<std::size_t>(std::ceil(packetEndCore * ratio)) + margin);
  if (neededStop > regionStop) {
    regionStop = neededStop;
    x = ToCoreRate(view, regionStart, regionStop, sampleRate);
    removeBoth(0);
  }
  const std::size_t windowOffset = phy::kGuardLength - static_cast<std::size_t>(channel.backoff);
  int held = 0;
  while (held < signal.numDataSymbols &&
         firstData + static_cast<std::size_t>(held) * phy::kSymbolLength + windowOffset + kBins <= x.size()) {
    ++held;
  }
  if (held < signal.numDataSymbols && (!limited || held == 0)) {
    throw AnalysisFailure(kPacketCutOff, CutOffText(signal.numDataSymbols, held, signal) +
                                             (limited ? " within maxAnalysisTimeSec" : ""));
  }
  const int count = held;
  out.numAnalysedSymbols = count;

  // FFT and equalisation of the data symbols.
  std::vector<Complex> rows(static_cast<std::size_t>(count) * kBins);
  for (int n = 0; n < count; ++n) {
    Complex* row = rows.data() + static_cast<std::size_t>(n) * kBins;
    Transform(x, firstData + static_cast<std::size_t>(n) * phy::kSymbolLength + windowOffset, row);
    for (std::size_t b = 0; b < kBins; ++b) row[b] = Multiply(row[b], channel.inverse[b]);
  }
  clock.Mark(StageTimes::kDemodulate);

  // Tracking: symbol clock drift (first on the pilots alone, then on every
  // decided subcarrier), residual carrier offset, common phase, amplitude.
  double drift = 0.0;
  if (settings.symbolTimingCorrection == 2) drift = TrackClockDrift(rows, channel, count);
  std::vector<double> phase = CommonPhase(rows, channel, count);
  double residualSlope = 0.0;
  if (settings.frequencySync == 3) {
    residualSlope = PhaseSlope(phase);
    RemovePhaseSlope(rows, count, residualSlope);
    phase = CommonPhase(rows, channel, count);
  }
  std::vector<Complex> corrected, decided;
  const auto track = [&] {
    corrected = rows;
    std::vector<double> gain;
    if (settings.amplitudeTracking == 2) {
      for (int n = 0; n < count; ++n) {
        gain.push_back(PilotAmplitude(std::span(rows).subspan(static_cast<std::size_t>(n) * kBins, kBins), channel, n));
      }
    }
    ApplyCorrection(corrected, TrackedPhase(phase, settings.phaseTracking), gain);
    decided = Decide(corrected, count, rate.bitsPerSubcarrier);
  };
  track();
  if (settings.symbolTimingCorrection == 2) {
    // On every decided subcarrier, fitted as the reported figure is
    // (wlan/ofdm/ofdm_clock_error.h).
    const double more = ClockDriftAgainstReference(corrected, decided, channel, count);
    RemoveClockDrift(rows, count, more);
    drift += more;
    phase = CommonPhase(rows, channel, count);
    track();
  }
  if (settings.channelEstimate == 2) {
    const auto factor = RefineChannel(channel, corrected, decided, count);
    for (int n = 0; n < count; ++n) {
      for (int k : kOccupied) corrected[static_cast<std::size_t>(n) * kBins + Bin(k)] /= factor[Bin(k)];
    }
    decided = Decide(corrected, count, rate.bitsPerSubcarrier);
  }
  clock.Mark(StageTimes::kTrack);

  // Soft bits, deinterleaving, Viterbi decoding, descrambling. What was
  // decoded, encoded again, is what was sent: a reference free of the
  // decision errors that slicing makes on a badly impaired packet.
  std::vector<Complex> sent;
  if (count == signal.numDataSymbols) {
    const std::vector<int> table = phy::InterleaverTable(rate);
    const auto codedPerSymbol = static_cast<std::size_t>(rate.codedBitsPerSymbol);
    std::vector<float> soft(static_cast<std::size_t>(count) * codedPerSymbol);
    std::vector<float> symbolSoft(codedPerSymbol);
    std::array<double, kBins> weight{};
    for (int k : kOccupied) weight[Bin(k)] = std::norm(channel.h[Bin(k)]) / meanChannelPower;
    for (int n = 0; n < count; ++n) {
      SymbolSoftBits(corrected.data() + static_cast<std::size_t>(n) * kBins, rate.bitsPerSubcarrier, weight.data(),
                     symbolSoft.data());
      Deinterleave(symbolSoft, table, std::span(soft).subspan(static_cast<std::size_t>(n) * codedPerSymbol, codedPerSymbol));
    }
    const std::vector<std::uint8_t> bits = DecodeCodedBits(soft, rate, count * rate.dataBitsPerSymbol, false);
    sent = ReencodeData(bits, rate, count);
    DataField data = DescrambleData(bits, signal.lengthOctets);
    out.psduDecoded = true;
    out.scramblerState = data.scramblerState;
    out.plcpBits.insert(out.plcpBits.end(), data.service.begin(), data.service.end());
    out.psduBits = std::move(data.psduBits);
    out.psduOctets = std::move(data.octets);
    out.fcsOk = data.fcsOk;
  }
  clock.Mark(StageTimes::kDecode);

  // Figures of the packet.
  const ErrorVectors ev = MeasureErrorVectors(corrected, decided, count);
  out.evmAll = ev.all;
  out.evmData = ev.data;
  out.evmPilot = ev.pilot;
  out.evmPerSymbol = ev.perSymbol;
  for (int n = 0; n < std::min(count, kConstellationSymbols); ++n) {
    for (int k : phy::kDataSubcarriers) out.dataPoints.push_back(corrected[static_cast<std::size_t>(n) * kBins + Bin(k)]);
  }
  out.channel = ReportedChannel(channel);
  const double offset = coarse + fine + residualSlope / (2.0 * std::numbers::pi);
  out.freqErrHz = offset * kCoreRate;
  // What was sent is the reference of the figures that need one; the
  // slicer's points stand in where the packet was not decoded.
  const std::vector<Complex>& reference = sent.empty() ? decided : sent;
  // The drift the tracking left, fitted with the channel estimate's own
  // error (ofdm_clock_error.h): that fit's error is the reported one's.
  // Each symbol's common phase against the reference comes out of that fit
  // for the phase noise below.
  std::vector<Complex> common;
  std::vector<double> commonWeight;
  if (settings.symbolTimingCorrection == 2) {
    drift += ClockDriftAgainstReference(rows, reference, channel, count, &common, &commonWeight);
  }
  out.clockErrPpm = drift * 1e6;
  const IqImbalance iq = EstimateIqImbalance(corrected, reference, channel, count);
  out.iqGain = iq.gain;
  out.iqPhaseDeg = iq.phaseRad * 180.0 / std::numbers::pi;
  out.rmsPhaseNoiseDeg =
      RmsPhaseNoise(rows, reference, channel, count, common, commonWeight) * 180.0 / std::numbers::pi;
  // Carrier offset along the packet: the estimate plus the rate of change
  // of each symbol's common phase (zero at the long training).
  double previousPhase = 0.0;
  double previousDelay = 0.0;
  for (int n = 0; n < count; ++n) {
    const double delay = SymbolDelay(n);
    const double total = phase[static_cast<std::size_t>(n)] + residualSlope * delay;
    out.freqVectorHz.push_back(out.freqErrHz + (total - previousPhase) / (2.0 * std::numbers::pi * (delay - previousDelay)) * kCoreRate);
    previousPhase = total;
    previousDelay = delay;
    const double middle = static_cast<double>(firstData + static_cast<std::size_t>(n) * phy::kSymbolLength) +
                          phy::kSymbolLength / 2.0;
    out.freqVectorTimeSec.push_back((static_cast<double>(regionStart) + middle * ratio) / sampleRate);
  }
  const BurstPower burstPower = scan.PowerOf(burst, static_cast<std::size_t>(std::lround(4e-6 * sampleRate)));
  out.rmsPowerDbm = ToDbm(burstPower.averageMw);
  out.rmsPowerNoGapDbm = ToDbm(burstPower.averageNoGapMw);
  out.peakPowerDbm = ToDbm(burstPower.peakMw);
  out.maxAvgPowerDbm = ToDbm(burstPower.maxWindowMw);
  clock.Mark(StageTimes::kMetrics);
  return out;
}

}  // namespace emu::dsp::ofdm
