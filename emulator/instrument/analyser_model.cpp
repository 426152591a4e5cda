#include "instrument/analyser_model.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>

#include "ZRapiExt.h"
#include "control/emulator_hooks.h"
#include "dut/random_source.h"
#include "instrument/overrange.h"
#include "memory/sample_memory.h"
#include "zrcommon/bounded_format.h"

namespace emu {
namespace {

using Complex = std::complex<double>;

constexpr double kSampleRateHz = 80e6;
// Trigger hold-off: samples below the level before a rise counts.
constexpr long long kTriggerQuietSamples = 32;
// Half length of the analyser's band-limiting filter (129 taps, Blackman
// window: about 3.4 MHz from pass to stop band).
constexpr int kFilterHalfTaps = 64;

// A transmission as it reaches the digitiser, before the frequency shift:
// view sample j is at period position j - origin, repeating every period;
// the rest of the period is silence.
struct View {
  std::vector<Complex> samples;
  long long period = 1;
  long long origin = 0;
  double shiftHz = 0.0;
  double noiseMw = 0.0;
  // Source baseband band that reaches the digitiser (when shifted).
  double lowHz = 0.0;
  double highHz = 0.0;
};

// Complex band-pass (windowed sinc) passing lowHz..highHz of the source's
// baseband.
std::vector<Complex> BandPassTaps(double lowHz, double highHz) {
  const int count = 2 * kFilterHalfTaps + 1;
  const double centre = (lowHz + highHz) / 2.0 / kSampleRateHz;
  const double halfWidth = (highHz - lowHz) / 2.0 / kSampleRateHz;
  std::vector<Complex> taps(count);
  for (int k = 0; k < count; ++k) {
    const double m = k - kFilterHalfTaps;
    const double sinc = m == 0 ? 2.0 * halfWidth : std::sin(2.0 * std::numbers::pi * halfWidth * m) / (std::numbers::pi * m);
    const double x = 2.0 * std::numbers::pi * k / (count - 1);
    const double window = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    taps[k] = sinc * window * std::polar(1.0, 2.0 * std::numbers::pi * centre * m);
  }
  return taps;
}

// y[p] = sum over k of h[k] x[p - k + M], over one period: circular when
// the filter's tails would overlap the next burst, else linear with the
// tails kept before and after the burst.
View Filtered(const std::vector<Complex>& burst, long long period, double lowHz, double highHz) {
  const auto taps = BandPassTaps(lowHz, highHz);
  const long long n = static_cast<long long>(burst.size());
  View view;
  view.period = period;
  const bool circular = period <= n + 2 * kFilterHalfTaps;
  const long long length = circular ? period : n + 2 * kFilterHalfTaps;
  view.origin = circular ? 0 : kFilterHalfTaps;
  view.samples.assign(static_cast<std::size_t>(length), Complex());
  for (long long j = 0; j < length; ++j) {
    const long long p = j - view.origin;
    Complex sum;
    for (int k = -kFilterHalfTaps; k <= kFilterHalfTaps; ++k) {
      long long i = p - k;
      if (circular) i = ((i % period) + period) % period;
      if (i >= 0 && i < n) sum += taps[static_cast<std::size_t>(k + kFilterHalfTaps)] * burst[static_cast<std::size_t>(i)];
    }
    view.samples[static_cast<std::size_t>(j)] = sum;
  }
  return view;
}

std::map<std::pair<std::uint64_t, double>, View>& ViewCache() {
  static std::map<std::pair<std::uint64_t, double>, View> cache;
  return cache;
}
void ResetViewCache() { ViewCache().clear(); }
const bool kRegistered = RegisterReset(&ResetViewCache);

// What the analyser tuned to tunedHz on `port` receives from `source`;
// false when nothing of it reaches the digitiser.
bool MakeView(const Emission& source, double tunedHz, int port, View& view) {
  if (source.port != port || source.samples.empty()) return false;
  const double shiftHz = source.carrierHz - tunedHz;
  if (shiftHz == 0.0) {
    view.samples = source.samples;
    view.period = source.periodSamples;
    view.origin = 0;
    view.shiftHz = 0.0;
    view.noiseMw = source.noiseMw;
    return true;
  }
  // Source baseband frequencies f that land inside the alias-free band.
  const double lowHz = std::max(-kSampleRateHz / 2.0, -kAnalyserHalfBandHz - shiftHz);
  const double highHz = std::min(kSampleRateHz / 2.0, kAnalyserHalfBandHz - shiftHz);
  if (highHz - lowHz < 1e6) return false;
  // Filtering is the costly part: keep the last few views of a source.
  auto& cache = ViewCache();
  const auto key = std::make_pair(source.version, shiftHz);
  auto found = source.version != 0 ? cache.find(key) : cache.end();
  if (found == cache.end()) {
    View filtered = Filtered(source.samples, source.periodSamples, lowHz, highHz);
    if (source.version == 0) {
      view = std::move(filtered);
    } else {
      if (cache.size() >= 8) cache.clear();
      found = cache.emplace(key, std::move(filtered)).first;
    }
  }
  if (found != cache.end()) view = found->second;
  view.shiftHz = shiftHz;
  // The transmitter's noise is white: shifted, it has the same density, and
  // the digitiser adds it over its whole band as for a transmitter tuned
  // exactly, so an SNR means the same at any carrier offset.
  view.noiseMw = source.noiseMw;
  view.lowHz = lowHz;
  view.highHz = highHz;
  return true;
}

long long FloorDiv(long long value, long long divisor) {
  const long long q = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? q - 1 : q;
}

// The views of the bursts one capture spans. Burst k is the one whose period
// starts at viewStart + k * period; a source that repeats one burst gives the
// same view for every k, one whose bursts differ gives burst `first + k`.
class BurstViews {
 public:
  BurstViews(const Emission* source, const View* base, std::uint64_t first)
      : source_(source), base_(base), first_(first) {}

  const View* Get(long long k) {
    if (base_ == nullptr || source_->bursts == nullptr) return base_;
    auto found = views_.find(k);
    if (found != views_.end()) return &found->second;
    const std::vector<Complex> burst = source_->bursts->Burst(first_ + static_cast<std::uint64_t>(k));
    View view;
    if (base_->shiftHz == 0.0) {
      view.samples = burst;
      view.period = base_->period;
    } else {
      view = Filtered(burst, base_->period, base_->lowHz, base_->highHz);
    }
    view.origin = base_->origin;
    view.shiftHz = base_->shiftHz;
    view.noiseMw = base_->noiseMw;
    view.lowHz = base_->lowHz;
    view.highHz = base_->highHz;
    return &views_.emplace(k, std::move(view)).first->second;
  }

 private:
  const Emission* source_;
  const View* base_;
  std::uint64_t first_;
  std::map<long long, View> views_;
};

// Period positions at which the trigger fires: the power reaches the
// threshold after at least kTriggerQuietSamples below it. A signal that is
// never quiet triggers once per period where it first reaches the level.
std::vector<long long> TriggerPositions(const View& view, double thresholdMw) {
  std::vector<long long> positions;
  const auto& s = view.samples;
  long long quiet = view.period - static_cast<long long>(s.size());
  for (auto it = s.rbegin(); it != s.rend() && std::norm(*it) < thresholdMw; ++it) ++quiet;
  long long firstAbove = -1;
  for (std::size_t j = 0; j < s.size(); ++j) {
    if (std::norm(s[j]) >= thresholdMw) {
      if (firstAbove < 0) firstAbove = static_cast<long long>(j);
      if (quiet >= kTriggerQuietSamples) positions.push_back(static_cast<long long>(j));
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  if (positions.empty() && firstAbove >= 0) positions.push_back(firstAbove);
  return positions;
}


class Digitiser {
 public:
  Digitiser(BurstViews& views, long long viewStart, std::uint64_t seed)
      : views_(views), view_(views.Get(0)), viewStart_(viewStart), random_(seed) {}

  // Writes `count` samples from absolute time `start` at reference level
  // ref. Returns true when any of them clipped at full scale.
  bool Record(long long start, int count, double refLevelDbm, double* re, double* im) {
    const double fullScale = std::sqrt(std::pow(10.0, refLevelDbm / 10.0));
    double noiseMw = std::pow(10.0, (refLevelDbm - kAnalyserDynamicRangeDb) / 10.0);
    if (view_ != nullptr) noiseMw += view_->noiseMw;
    const double sigma = std::sqrt(noiseMw / 2.0);
    long long q = 0;
    long long burst = 0;
    if (view_ != nullptr) {
      burst = FloorDiv(start - viewStart_, view_->period);
      q = start - viewStart_ - burst * view_->period;
      view_ = views_.Get(burst);
    }
    bool clipped = false;
    const bool shifted = view_ != nullptr && view_->shiftHz != 0.0;
    Complex rotor(1.0, 0.0);
    Complex step(1.0, 0.0);
    if (shifted) step = std::polar(1.0, 2.0 * std::numbers::pi * view_->shiftHz / kSampleRateHz);
    for (int n = 0; n < count; ++n) {
      Complex s;
      if (view_ != nullptr) {
        if (q < static_cast<long long>(view_->samples.size())) s = view_->samples[static_cast<std::size_t>(q)];
        if (++q == view_->period) {
          q = 0;
          view_ = views_.Get(++burst);
        }
        if (shifted) {
          // Exact phase every 1024 samples keeps the rotor from drifting.
          if ((n & 1023) == 0) rotor = Phase(start + n);
          s *= rotor;
          rotor *= step;
        }
      }
      s += sigma * random_.FastGaussianPair();
      clipped = clipped || std::fabs(s.real()) > fullScale || std::fabs(s.imag()) > fullScale;
      re[n] = std::clamp(s.real(), -fullScale, fullScale);
      im[n] = std::clamp(s.imag(), -fullScale, fullScale);
    }
    return clipped;
  }

 private:
  Complex Phase(long long t) const {
    const double cycles = view_->shiftHz / kSampleRateHz * static_cast<double>(t);
    return std::polar(1.0, 2.0 * std::numbers::pi * (cycles - std::floor(cycles)));
  }

  BurstViews& views_;
  const View* view_;
  long long viewStart_;
  RandomSource random_;
};

// Where one packet's window lies: absolute sample time of its first sample,
// its length and the reference level it is digitised at.
struct PacketWindow {
  long long start = 0;
  int count = 0;
  double refLevelDbm = 0.0;
};

// Makes `record` own two uninitialised arrays of `total` samples. Storage of
// the same size is reused as it is; otherwise the old arrays are released
// before the new ones are taken, so that a capture never holds two records
// at once. Returns false (record emptied) when there is no memory.
bool PrepareStorage(zrapiCapture& record, long long total) {
  if (record.realSamples != nullptr && record.imagSamples != nullptr && record.numSamples == total) return true;
  record.ReleaseSamples();
  double* re = AllocateSampleArray(static_cast<std::size_t>(total));
  double* im = AllocateSampleArray(static_cast<std::size_t>(total));
  if (re == nullptr || im == nullptr) {
    ReleaseSampleArray(re);
    ReleaseSampleArray(im);
    return false;
  }
  record.realSamples = re;
  record.imagSamples = im;
  record.numSamples = static_cast<int>(total);
  return true;
}

int Fail(std::string& error, int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
int Fail(std::string& error, int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  error = zrcommon::FormatTextV(zrcommon::kTextLimit, format, args);
  va_end(args);
  return code;
}

}  // namespace

int RecordSequence(const SequenceSetup& setup, const Emission* source, std::uint64_t captureNumber,
                   zrapiCapture& record, std::string& error) {
  long long total = 0;
  for (const auto& step : setup.steps) total += static_cast<long long>(step.lengthUs) * 80 * step.packetCount;
  View view;
  const double tunedHz = setup.freqMHz * 1e6;
  const bool seen = source != nullptr && MakeView(*source, tunedHz, setup.port, view);
  RandomSource timing(source != nullptr ? source->seed ^ (captureNumber * 0x9E3779B97F4A7C15ull) : captureNumber);
  // Where the transmitter's period stands when the analyser is armed.
  const long long viewStart = seen ? static_cast<long long>(timing.Next() % static_cast<std::uint64_t>(view.period)) - view.origin : 0;
  // Bursts that differ are numbered on from one capture to the next, as a
  // device keeps sending new packets; burst -1 may open a capture.
  BurstViews views(source, seen ? &view : nullptr, (captureNumber << 20) + 1);
  Digitiser digitiser(views, viewStart, timing.Next());
  std::vector<std::pair<int, int>> clippedWindows;

  const double timeOutSamples = setup.triggerTimeOutSec * kSampleRateHz;
  // Where every packet falls is settled before a sample is written, so a
  // trigger time-out leaves the record as it was.
  std::vector<PacketWindow> windows;
  long long armed = 0;  // absolute sample time at which the analyser waits
  int packetNumber = 0;
  for (std::size_t s = 0; s < setup.steps.size(); ++s) {
    const SequenceStep& step = setup.steps[s];
    const double thresholdMw = std::pow(10.0, (step.refLevelDbm + setup.triggerLevelDb) / 10.0);
    std::map<long long, std::vector<long long>> triggersOf;  // by burst
    auto triggers = [&](long long burst) -> const std::vector<long long>& {
      auto found = triggersOf.find(burst);
      if (found == triggersOf.end()) found = triggersOf.emplace(burst, TriggerPositions(*views.Get(burst), thresholdMw)).first;
      return found->second;
    };
    const long long windowSamples = static_cast<long long>(step.lengthUs) * 80;
    for (int p = -step.skipCount; p < step.packetCount; ++p) {
      if (p >= 0) ++packetNumber;
      if (step.mode == kStepModeFreeRun) {
        if (p < 0) continue;
      } else {
        const long long burst = FloorDiv(armed - viewStart, view.period);
        if (!seen || triggers(burst).empty()) {
          return Fail(error, ZREXT_ERR_TRIGGER_TIMEOUT,
                      "ZREXT_MpsFinishCapture: trigger time-out: no signal reached the trigger level "
                      "(%.1f dB to the reference level %.1f dBm) on port %d at %d MHz within %.3f s "
                      "(step %d, packet %d)",
                      setup.triggerLevelDb, step.refLevelDbm, setup.port, setup.freqMHz,
                      setup.triggerTimeOutSec, static_cast<int>(s) + 1, packetNumber);
        }
        const long long q = armed - viewStart - burst * view.period;
        const auto& now = triggers(burst);
        auto next = std::lower_bound(now.begin(), now.end(), q);
        long long wait = next != now.end() ? *next - q : -1;
        // Otherwise the first trigger of the next bursts (each burst of a
        // source whose bursts differ has its own).
        for (long long later = 1; wait < 0 && later <= 2; ++later) {
          const auto& then = triggers(burst + later);
          if (!then.empty()) wait = then.front() + later * view.period - q;
        }
        if (wait < 0 || static_cast<double>(wait) > timeOutSamples) {
          return Fail(error, ZREXT_ERR_TRIGGER_TIMEOUT,
                      "ZREXT_MpsFinishCapture: trigger time-out: no trigger within %.3f s, the "
                      "signal on port %d repeats every %.3f s (step %d, packet %d)",
                      setup.triggerTimeOutSec, setup.port, static_cast<double>(view.period) / kSampleRateHz,
                      static_cast<int>(s) + 1, packetNumber);
        }
        const long long trigger = armed + wait;
        if (p < 0) {
          armed = trigger + 1;
          continue;
        }
        armed = trigger - kPreTriggerSamples;
      }
      windows.push_back({armed, static_cast<int>(windowSamples - 2), step.refLevelDbm});
      armed += windowSamples;
    }
  }

  if (!PrepareStorage(record, total)) {
    return Fail(error, ZREXT_ERR_CAPTURE_MEMORY, "ZREXT_MpsFinishCapture: no memory for %lld samples", total);
  }
  long long written = 0;
  for (const PacketWindow& window : windows) {
    if (digitiser.Record(window.start, window.count, window.refLevelDbm, record.realSamples + written,
                         record.imagSamples + written)) {
      clippedWindows.emplace_back(static_cast<int>(written), window.count);
    }
    written += window.count;
  }
  // The samples the tester drops between packets make a zero tail.
  std::fill(record.realSamples + written, record.realSamples + total, 0.0);
  std::fill(record.imagSamples + written, record.imagSamples + total, 0.0);
  record.sampleRate = kSampleRateHz;
  record.freqSide1Hz = 0.0;
  record.freqCenterHz = tunedHz;
  record.freqSide2Hz = 0.0;
  record.SetCaptureType(0);
  NoteClipping(record, std::move(clippedWindows));
  return 0;
}

}  // namespace emu
