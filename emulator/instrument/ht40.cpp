// HT40 support of the instrument API: a 40 MHz channel is taken as three
// captures of 80 MS/s, at the channel centre and 40 MHz below and above it.
// Each capture's alias-free band is +-38 MHz, so together they cover
// -78 to +78 MHz around the centre: the 40 MHz channel and its whole
// spectrum mask (+-60 MHz) with overlap to spare.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/journal_format.h"
#include "instrument/instrument_state.h"
#include "instrument/sequence_capture.h"
#include "memory/sample_memory.h"
#include "zrapi.h"

namespace {

constexpr double kSideBandSpacingHz = 40e6;
// A side-band capture sees about half of the 40 MHz channel (3 dB less
// power than the centre capture); its trigger sits a further 10 dB lower
// so that the packets' power ramps do not delay it.
constexpr double kSideBandTriggerBelowDb = 3.0 + 10.0;

// Packet length in a capture of `count` packets back to back, or 0.
int PacketLength(const zrapiCapture& capture, int count) {
  return capture.numSamples / count - 2;
}

// Rms power of the part of a packet within 40 dB of its peak, dBm.
double BurstLevelDbm(const double* re, const double* im, int length) {
  double peak = 0.0;
  for (int n = 0; n < length; ++n) peak = std::max(peak, re[n] * re[n] + (im ? im[n] * im[n] : 0.0));
  double sum = 0.0;
  int active = 0;
  for (int n = 0; n < length; ++n) {
    const double power = re[n] * re[n] + (im ? im[n] * im[n] : 0.0);
    if (power >= peak * 1e-4) {
      sum += power;
      ++active;
    }
  }
  return active > 0 && sum > 0.0 ? 10.0 * std::log10(sum / active) : -200.0;
}

void CopyOrZero(double* to, const double* from, long long start, int count) {
  if (from == nullptr) {
    std::memset(to, 0, sizeof(double) * static_cast<std::size_t>(count));
  } else {
    std::memcpy(to, from + start, sizeof(double) * static_cast<std::size_t>(count));
  }
}

// A band's samples are handed back to the allocator in steps of about this
// many bytes per array while the join consumes them from the end: a step per
// packet would cost a reallocation per 300 KB for little gain.
constexpr long long kReleaseStepBytes = 4LL << 20;

// Shrinks a band's sample array to its first `keep` samples (keep > 0). A
// large array is a memory mapping of its own, and shrinking unmaps its tail,
// so the memory leaves the process; should the allocator refuse, the array
// stays as it was, which is still correct, only larger.
void ShrinkTo(double*& samples, long long keep) {
  samples = emu::ShrinkSampleArray(samples, static_cast<std::size_t>(keep));
}

}  // namespace

int HT40GetSideBandFrequency(zrapiHndl* hndl, double centerFreqHz, double* sideBand1FreqHz,
                             double* sideBand2FreqHz) {
  if (hndl == nullptr) return 2;
  if (int rc = emu::HandleEnter(*hndl, "HT40GetSideBandFrequency",
                                emu::JournalArgs().Add("centerFreqHz", centerFreqHz))) {
    return rc;
  }
  if (sideBand1FreqHz == nullptr || sideBand2FreqHz == nullptr) {
    return emu::HandleFail(*hndl, 2, "HT40GetSideBandFrequency: an output pointer is null");
  }
  if (!(centerFreqHz > kSideBandSpacingHz)) {
    return emu::HandleFail(*hndl, 2, "HT40GetSideBandFrequency: %g Hz is not a channel centre", centerFreqHz);
  }
  *sideBand1FreqHz = centerFreqHz - kSideBandSpacingHz;
  *sideBand2FreqHz = centerFreqHz + kSideBandSpacingHz;
  return 0;
}

// levels[i]: the trigger level for the side-band captures judged from packet
// i of the centre capture, in dB relative to the reference level of the
// centre sequence, less the handle's vsa[0].rfAmplDb: a caller adds
// rfAmplDb back to hand the level to ZREXT_MpsTxSequenceBuild.
int HT40GetSideBandTriggerLevel(zrapiHndl* hndl, zrapiCapture* centerCapture, int captureCount,
                                double* levels, int levelsSize) {
  if (hndl == nullptr) return 2;
  if (int rc = emu::HandleEnter(*hndl, "HT40GetSideBandTriggerLevel",
                                emu::JournalArgs().Add("captureCount", captureCount).Add("levelsSize", levelsSize))) {
    return rc;
  }
  if (centerCapture == nullptr || centerCapture->realSamples == nullptr) {
    return emu::HandleFail(*hndl, 9, "HT40GetSideBandTriggerLevel: there is no centre capture");
  }
  if (captureCount < 1 || levels == nullptr || levelsSize < captureCount) {
    return emu::HandleFail(*hndl, 2, "HT40GetSideBandTriggerLevel: %d packets do not fit %d levels",
                           captureCount, levelsSize);
  }
  const int length = PacketLength(*centerCapture, captureCount);
  if (length < 1) {
    return emu::HandleFail(*hndl, 9, "HT40GetSideBandTriggerLevel: %d samples do not hold %d packets",
                           centerCapture->numSamples, captureCount);
  }
  const double refLevelDbm = emu::LastSequenceRefLevelDbm();
  for (int i = 0; i < captureCount; ++i) {
    const long long start = static_cast<long long>(i) * length;
    const double* im = centerCapture->imagSamples ? centerCapture->imagSamples + start : nullptr;
    const double level = BurstLevelDbm(centerCapture->realSamples + start, im, length);
    levels[i] = level - kSideBandTriggerBelowDb - refLevelDbm - hndl->receiverSettings.vsa[0].rfAmplDb;
  }
  return 0;
}

int HT40ConcatenateData(zrapiHndl* hndl, zrapiCapture* sideBand1, zrapiCapture* center,
                        zrapiCapture* sideBand2, int captureCount, double sideBand1FreqHz,
                        double centerFreqHz, double sideBand2FreqHz) {
  if (hndl == nullptr) return 2;
  if (int rc = emu::HandleEnter(*hndl, "HT40ConcatenateData",
                                emu::JournalArgs()
                                    .Add("captureCount", captureCount)
                                    .Add("sideBand1FreqHz", sideBand1FreqHz)
                                    .Add("centerFreqHz", centerFreqHz)
                                    .Add("sideBand2FreqHz", sideBand2FreqHz))) {
    return rc;
  }
  zrapiCapture* const bands[3] = {center, sideBand1, sideBand2};  // order within a joined packet
  if (captureCount < 1) return emu::HandleFail(*hndl, 2, "HT40ConcatenateData: capture count %d", captureCount);
  for (const zrapiCapture* band : bands) {
    if (band == nullptr || band->realSamples == nullptr) {
      return emu::HandleFail(*hndl, 9, "HT40ConcatenateData: a band holds no capture");
    }
  }
  const int length = PacketLength(*center, captureCount);
  if (length < 1 || PacketLength(*sideBand1, captureCount) != length ||
      PacketLength(*sideBand2, captureCount) != length) {
    return emu::HandleFail(*hndl, 9,
                           "HT40ConcatenateData: the three captures (%d, %d, %d samples) do not hold %d "
                           "packets of one length",
                           sideBand1->numSamples, center->numSamples, sideBand2->numSamples, captureCount);
  }
  const long long joined = static_cast<long long>(length) * 3;
  const long long total = static_cast<long long>(captureCount) * (joined + 2);
  // The old record goes first (unless it is one of the bands), so that it
  // and the joined one are never held together; every sample of the new one
  // is written once.
  if (hndl->capturedData == nullptr) hndl->capturedData = new zrapiCapture();
  zrapiCapture* old = hndl->capturedData;
  if (old != center && old != sideBand1 && old != sideBand2) old->ReleaseSamples();
  double* re = emu::AllocateSampleArray(static_cast<std::size_t>(total));
  double* im = emu::AllocateSampleArray(static_cast<std::size_t>(total));
  if (re == nullptr || im == nullptr) {
    emu::ReleaseSampleArray(re);
    emu::ReleaseSampleArray(im);
    return emu::HandleFail(*hndl, 7, "HT40ConcatenateData: no memory for %lld samples", total);
  }
  // The bands' samples move into the joined record: packets are taken from
  // the last to the first, and each band is shrunk behind them, so the pages
  // the joined record touches are about those the bands give back and the
  // process holds little more than one record's worth of samples at a time
  // (the largest capture is some 475 MB). The tester's 2 dropped samples per
  // packet make a zero tail.
  std::fill(re + captureCount * joined, re + total, 0.0);
  std::fill(im + captureCount * joined, im + total, 0.0);
  const double sampleRate = center->sampleRate;
  const long long releaseStep = std::max(1LL, kReleaseStepBytes / (static_cast<long long>(length) * 8));
  long long held = captureCount;  // packets each band still holds
  for (int i = captureCount - 1; i >= 0; --i) {
    for (int b = 0; b < 3; ++b) {
      const long long to = i * joined + b * static_cast<long long>(length);
      const long long from = static_cast<long long>(i) * length;
      CopyOrZero(re + to, bands[b]->realSamples, from, length);
      CopyOrZero(im + to, bands[b]->imagSamples, from, length);
    }
    if (i > 0 && held - i >= releaseStep) {
      held = i;
      for (zrapiCapture* band : bands) {
        ShrinkTo(band->realSamples, held * length);
        ShrinkTo(band->imagSamples, held * length);
      }
    }
  }
  for (zrapiCapture* band : bands) band->ReleaseSamples();
  zrapiCapture& record = *hndl->capturedData;
  record.ReleaseSamples();
  record.realSamples = re;
  record.imagSamples = im;
  record.numSamples = static_cast<int>(total);
  record.sampleRate = sampleRate;
  record.freqSide1Hz = sideBand1FreqHz;
  record.freqCenterHz = centerFreqHz;
  record.freqSide2Hz = sideBand2FreqHz;
  record.SetCaptureType(1);
  return 0;
}
