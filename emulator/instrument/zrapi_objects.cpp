// Value classes of the instrument API: measurements, captures, analyses and
// results. The handle's operations live in handle.cpp.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "memory/sample_memory.h"
#include "zrapi.h"

// ---- zrapiMeasurement ----
zrapiMeasurement::zrapiMeasurement(double* realPart, double* imagPart, int count)
    : real(realPart), imag(imagPart), length(count) {}

zrapiMeasurement::~zrapiMeasurement() = default;

void zrapiMeasurement::Assign(const double* realPart, const double* imagPart, int count) {
  if (count < 0) count = 0;
  ownedReal_.assign(realPart, realPart + count);
  if (imagPart != nullptr) {
    ownedImag_.assign(imagPart, imagPart + count);
  } else {
    ownedImag_.clear();
  }
  real = ownedReal_.empty() ? nullptr : ownedReal_.data();
  imag = (imagPart != nullptr && count > 0) ? ownedImag_.data() : nullptr;
  length = count;
}

void zrapiMeasurement::Assign(const std::vector<double>& realPart) {
  Assign(realPart.data(), nullptr, static_cast<int>(realPart.size()));
}

void zrapiMeasurement::Assign(const std::vector<double>& realPart,
                              const std::vector<double>& imagPart) {
  const std::size_t n = realPart.size() < imagPart.size() ? realPart.size() : imagPart.size();
  Assign(realPart.data(), imagPart.data(), static_cast<int>(n));
}

void zrapiMeasurement::Assign(std::vector<double>&& realPart) {
  ownedReal_ = std::move(realPart);
  ownedImag_.clear();
  real = ownedReal_.empty() ? nullptr : ownedReal_.data();
  imag = nullptr;
  length = static_cast<int>(ownedReal_.size());
}

void zrapiMeasurement::AssignScalar(double value) { Assign(&value, nullptr, 1); }

void zrapiMeasurement::Clear() {
  ownedReal_.clear();
  ownedImag_.clear();
  real = nullptr;
  imag = nullptr;
  length = 0;
}

// ---- zrapiSignalData / zrapiCapture ----
zrapiSignalData::~zrapiSignalData() = default;

namespace {

double* CopyArray(const double* source, int count) {
  if (source == nullptr || count <= 0) return nullptr;
  double* copy = emu::AllocateSampleArray(static_cast<std::size_t>(count));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, source, sizeof(double) * static_cast<std::size_t>(count));
  return copy;
}

}  // namespace

zrapiCapture::zrapiCapture(const zrapiCapture& other) : zrapiSignalData() { *this = other; }

zrapiCapture& zrapiCapture::operator=(const zrapiCapture& other) {
  if (this == &other) return *this;
  AssignSamples(other.realSamples, other.imagSamples, other.numSamples);
  sampleRate = other.sampleRate;
  freqSide1Hz = other.freqSide1Hz;
  freqCenterHz = other.freqCenterHz;
  freqSide2Hz = other.freqSide2Hz;
  captureType_ = other.captureType_;
  return *this;
}

zrapiCapture::~zrapiCapture() { ReleaseSamples(); }

int zrapiCapture::GetCaptureType() const { return captureType_; }

void zrapiCapture::SetCaptureType(int captureType) { captureType_ = captureType; }

void zrapiCapture::AssignSamples(const double* real, const double* imag, int count) {
  double* newReal = CopyArray(real, count);
  double* newImag = nullptr;
  try {
    newImag = CopyArray(imag, count);
  } catch (...) {
    emu::ReleaseSampleArray(newReal);
    throw;
  }
  ReleaseSamples();
  realSamples = newReal;
  imagSamples = newImag;
  numSamples = real != nullptr && count > 0 ? count : 0;
}

void zrapiCapture::ReleaseSamples() {
  emu::ReleaseSampleArray(realSamples);
  emu::ReleaseSampleArray(imagSamples);
  realSamples = nullptr;
  imagSamples = nullptr;
  numSamples = 0;
}

// ---- analyses ----
zrapiAnalysis::~zrapiAnalysis() = default;

zrapiAnalysisOFDM::zrapiAnalysisOFDM() { SetDefault(); }
void zrapiAnalysisOFDM::SetDefault() {
  phaseTracking = 2;
  channelEstimate = 1;
  symbolTimingCorrection = 2;
  frequencySync = 2;
  amplitudeTracking = 1;
  burstThresholdDb = 20.0;
  maxAnalysisTimeSec = 0.0;
}
const char* zrapiAnalysisOFDM::KindName() const { return "OFDM"; }

zrapiAnalysis11b::zrapiAnalysis11b() { SetDefault(); }
void zrapiAnalysis11b::SetDefault() {
  equalizerTaps = 1;
  dcRemoval = 1;
  referenceFilter = 1;
  evmMethod = 2;
}
const char* zrapiAnalysis11b::KindName() const { return "11b"; }

zrapiAnalysisMimo::zrapiAnalysisMimo() { SetDefault(); }
void zrapiAnalysisMimo::SetDefault() {
  type = "EWC";
  phaseTracking = 1;
  symbolTimingCorrection = 1;
  amplitudeTracking = 0;
  decodePsdu = 1;
  channelEstimate = 0;
  frequencyCorrection = 2;
  referenceStream = 0;
  packetFormat = 0;
}
const char* zrapiAnalysisMimo::KindName() const { return "Mimo"; }

zrapiAnalysisFFT::zrapiAnalysisFFT() { SetDefault(); }
void zrapiAnalysisFFT::SetDefault() {
  resBwHz = 100e3;
  videoBwHz = 0.0;
  windowType = 0;
  averages = 0;
}
const char* zrapiAnalysisFFT::KindName() const { return "FFT"; }
void zrapiAnalysisFFT::UnpackFftAnalysis(double* resBw, double* videoBw, int* window) const {
  if (resBw != nullptr) *resBw = resBwHz;
  if (videoBw != nullptr) *videoBw = videoBwHz;
  if (window != nullptr) *window = windowType;
}

zrapiAnalysisHT40::zrapiAnalysisHT40() { SetDefault(); }
void zrapiAnalysisHT40::SetDefault() {
  resBwHz = 100e3;
  videoBwHz = 0.0;
  windowType = 0;
}
const char* zrapiAnalysisHT40::KindName() const { return "HT40"; }

zrapiAnalysisPower::zrapiAnalysisPower() { SetDefault(); }
void zrapiAnalysisPower::SetDefault() {
  minGapSec = 3.2e-6;
  thresholdDb = 15.0;
}
const char* zrapiAnalysisPower::KindName() const { return "Power"; }

zrapiAnalysisPowerRamp::zrapiAnalysisPowerRamp(bool ofdm) : isOfdm(ofdm) {}
void zrapiAnalysisPowerRamp::SetDefault() { smoothingSec = 0.2e-6; }
const char* zrapiAnalysisPowerRamp::KindName() const { return "PowerRamp"; }

zrapiAnalysisBluetooth::zrapiAnalysisBluetooth() { SetDefault(); }
void zrapiAnalysisBluetooth::SetDefault() {
  dataRateMbps = 0.0;
  acpRange = 0;
}
const char* zrapiAnalysisBluetooth::KindName() const { return "Bluetooth"; }

// ---- results ----
zrapiResult::~zrapiResult() = default;

const char* zrapiResult::KeepText(const std::string& text) {
  texts_.push_back(text);
  return texts_.back().c_str();
}

zrapiResultHT40::~zrapiResultHT40() {
  for (zrapiResultFFT* sub : owned_) delete sub;
}

void zrapiResultHT40::Add(zrapiResultFFT* subResult) {
  // Ownership passes on the call: a sub-result that cannot be stored is
  // deleted here, not left to a caller who already let go of it.
  try {
    owned_.push_back(subResult);
  } catch (...) {
    delete subResult;
    throw;
  }
  results = owned_.data();
  numResults = static_cast<int>(owned_.size());
}
