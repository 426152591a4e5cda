#include "files/capture_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <complex>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "dsp/resampler.h"
#include "files/file_position.h"
#include "files/sigmf_metadata.h"
#include "files/tar_archive.h"
#include "memory/sample_memory.h"
#include "zrcommon/whole_file_writer.h"

namespace emu {
namespace {

constexpr std::size_t kChunkSamples = 8192;
constexpr std::uint64_t kMaxMetaBytes = 1 << 20;
// Largest rate conversion a load performs, either way (dsp/resampler.h).
constexpr double kMaxRateRatio = 1e4;

CaptureSaveObserver saveObserver = nullptr;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Recording name inside the archive: the file's name without folder and
// extensions, reduced to characters every tool accepts.
std::string RecordingName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  std::string base = fileName.substr(slash == std::string::npos ? 0 : slash + 1);
  base = base.substr(0, base.find('.'));
  for (char& c : base) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (base.size() > 40) base.resize(40);
  return base.empty() ? "capture" : base;
}

void PutLittleEndian(double value, unsigned char* bytes) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(bits & 0xFF);
    bits >>= 8;
  }
}

// One component (I or Q) of a sample.
double GetComponent(const unsigned char* bytes, SampleFormat format) {
  switch (format) {
    case SampleFormat::Cf64: {
      std::uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
      return std::bit_cast<double>(bits);
    }
    case SampleFormat::Cf32: {
      std::uint32_t bits = 0;
      for (int i = 3; i >= 0; --i) bits = (bits << 8) | bytes[i];
      return static_cast<double>(std::bit_cast<float>(bits));
    }
    case SampleFormat::Ci16:
      break;
  }
  // Two's complement 16-bit; full scale 32768 is amplitude 1.
  const auto bits = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
  return static_cast<double>(static_cast<std::int16_t>(bits)) / 32768.0;
}

// Only the samples that exist are written: a count without sample arrays
// saves as an empty capture, so the file never declares what it lacks.
std::size_t SavedCount(const zrapiCapture& c) {
  return c.numSamples > 0 && c.realSamples != nullptr ? static_cast<std::size_t>(c.numSamples) : 0;
}

bool WriteSamples(std::FILE* file, const zrapiCapture& c, std::uint64_t written) {
  SampleVector<unsigned char> chunk(kChunkSamples * 16);
  const std::size_t total = SavedCount(c);
  for (std::size_t first = 0; first < total; first += kChunkSamples) {
    const std::size_t count = std::min(kChunkSamples, total - first);
    for (std::size_t n = 0; n < count; ++n) {
      PutLittleEndian(c.realSamples[first + n], &chunk[16 * n]);
      PutLittleEndian(c.imagSamples != nullptr ? c.imagSamples[first + n] : 0.0, &chunk[16 * n + 8]);
    }
    if (std::fwrite(chunk.data(), 1, 16 * count, file) != 16 * count) return false;
    written += 16 * count;
    if (saveObserver != nullptr) saveObserver(written);
  }
  return true;
}

int Refuse(std::string& error, int code, const char* fileName, const std::string& reason) {
  error = std::string("'") + (fileName != nullptr ? fileName : "(null)") + "': " + reason;
  return code;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The archive's first metadata member, and the data member of the same
// recording (same path but the extension), or failing that the first data
// member.
std::pair<const TarMember*, const TarMember*> FindRecording(const std::vector<TarMember>& members) {
  const TarMember* meta = nullptr;
  for (const auto& m : members) {
    if (m.type == '0' && EndsWith(m.name, ".sigmf-meta")) {
      meta = &m;
      break;
    }
  }
  const TarMember* data = nullptr;
  for (const auto& m : members) {
    if (m.type != '0' || !EndsWith(m.name, ".sigmf-data")) continue;
    if (data == nullptr) data = &m;
    if (meta != nullptr && m.name.compare(0, m.name.size() - 5, meta->name, 0, meta->name.size() - 5) == 0 &&
        m.name.size() == meta->name.size()) {
      data = &m;
      break;
    }
  }
  return {meta, data};
}

bool ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size) {
  return SeekFile(file, offset) && std::fread(to, 1, size, file) == size;
}

// A read that came up short: the file ended early (truncated), or the
// system could not read it.
int ReadFailure(std::FILE* file) { return std::ferror(file) != 0 ? kCaptureFileCannotOpen : kCaptureFileTruncated; }

// Where a recording's parts are: its metadata text, and the file and byte
// range of its samples.
struct RecordingSource {
  File dataFile;
  std::string dataName;  // for messages
  std::uint64_t dataOffset = 0;
  std::uint64_t dataSize = 0;
  std::string metaText;
};

int OpenArchive(const char* fileName, File file, RecordingSource& source, std::string& error) {
  std::uint64_t fileSize = 0;
  if (!FileSize(file.get(), fileSize)) return Refuse(error, kCaptureFileCannotOpen, fileName, "cannot be read");
  std::vector<TarMember> members;
  std::string reason;
  switch (ReadTarMembers(file.get(), fileSize, members, reason)) {
    case TarProblem::Truncated:
      return Refuse(error, kCaptureFileTruncated, fileName, reason);
    case TarProblem::Malformed:
      return Refuse(error, kCaptureFileMalformed, fileName, reason);
    case TarProblem::Unreadable:
      return Refuse(error, kCaptureFileCannotOpen, fileName, reason);
    case TarProblem::None:
      break;
  }
  const auto [metaMember, dataMember] = FindRecording(members);
  if (metaMember == nullptr || dataMember == nullptr) {
    return Refuse(error, kCaptureFileMalformed, fileName, "not a SigMF archive (no .sigmf-meta and .sigmf-data)");
  }
  if (metaMember->size > kMaxMetaBytes) return Refuse(error, kCaptureFileMalformed, fileName, "metadata too large");
  source.metaText.assign(static_cast<std::size_t>(metaMember->size), '\0');
  if (!ReadAt(file.get(), metaMember->offset, source.metaText.data(), source.metaText.size())) {
    return Refuse(error, ReadFailure(file.get()), fileName, "the metadata cannot be read");
  }
  source.dataOffset = dataMember->offset;
  source.dataSize = dataMember->size;
  source.dataName = fileName;
  source.dataFile = std::move(file);
  return 0;
}

// A recording kept as two files: "<stem>.sigmf-meta" and "<stem>.sigmf-data".
int OpenPair(const std::string& stem, RecordingSource& source, std::string& error) {
  const std::string metaName = stem + ".sigmf-meta";
  const std::string dataName = stem + ".sigmf-data";
  File meta(std::fopen(metaName.c_str(), "rb"));
  if (!meta) return Refuse(error, kCaptureFileCannotOpen, metaName.c_str(), "cannot be opened (missing or unreadable)");
  std::uint64_t metaSize = 0;
  if (!FileSize(meta.get(), metaSize)) return Refuse(error, kCaptureFileCannotOpen, metaName.c_str(), "cannot be read");
  if (metaSize > kMaxMetaBytes) return Refuse(error, kCaptureFileMalformed, metaName.c_str(), "metadata too large");
  source.metaText.assign(static_cast<std::size_t>(metaSize), '\0');
  if (!ReadAt(meta.get(), 0, source.metaText.data(), source.metaText.size())) {
    return Refuse(error, kCaptureFileCannotOpen, metaName.c_str(), "the metadata cannot be read");
  }
  source.dataFile.reset(std::fopen(dataName.c_str(), "rb"));
  if (!source.dataFile) {
    return Refuse(error, kCaptureFileCannotOpen, dataName.c_str(), "cannot be opened (missing or unreadable)");
  }
  if (!FileSize(source.dataFile.get(), source.dataSize)) {
    return Refuse(error, kCaptureFileCannotOpen, dataName.c_str(), "cannot be read");
  }
  source.dataName = dataName;
  return 0;
}

int OpenRecording(const char* fileName, RecordingSource& source, std::string& error) {
  const std::string name = fileName;
  for (const char* extension : {".sigmf-meta", ".sigmf-data"}) {
    if (EndsWith(name, extension)) return OpenPair(name.substr(0, name.size() - std::strlen(extension)), source, error);
  }
  File file(std::fopen(fileName, "rb"));
  if (file) return OpenArchive(fileName, std::move(file), source, error);
  // A stem that names a pair beside it.
  if (File meta{std::fopen((name + ".sigmf-meta").c_str(), "rb")}) return OpenPair(name, source, error);
  return Refuse(error, kCaptureFileCannotOpen, fileName, "cannot be opened (missing or unreadable)");
}

// Reads `count` samples; false when the read fails.
bool ReadSamples(const RecordingSource& source, const RecordingInfo& info, std::size_t count,
                 SampleVector<double>& re, SampleVector<double>& im) {
  const std::size_t sampleBytes = 2 * static_cast<std::size_t>(info.componentBytes);
  re.resize(count);
  im.resize(count);
  SampleVector<unsigned char> chunk(kChunkSamples * sampleBytes);
  if (!SeekFile(source.dataFile.get(), source.dataOffset)) return false;
  for (std::size_t first = 0; first < count; first += kChunkSamples) {
    const std::size_t m = std::min(kChunkSamples, count - first);
    if (std::fread(chunk.data(), 1, m * sampleBytes, source.dataFile.get()) != m * sampleBytes) return false;
    for (std::size_t i = 0; i < m; ++i) {
      re[first + i] = GetComponent(&chunk[i * sampleBytes], info.format);
      im[first + i] = GetComponent(&chunk[i * sampleBytes + sampleBytes / 2], info.format);
    }
  }
  return true;
}

// Resamples the recording's I and Q to outputRateHz in place.
void ConvertRate(SampleVector<double>& re, SampleVector<double>& im, double inputRateHz, double outputRateHz) {
  SampleVector<std::complex<double>> input(re.size());
  for (std::size_t n = 0; n < re.size(); ++n) input[n] = {re[n], im[n]};
  const std::vector<std::complex<double>> output = dsp::Resample(input, inputRateHz, outputRateHz);
  re.resize(output.size());
  im.resize(output.size());
  for (std::size_t n = 0; n < output.size(); ++n) {
    re[n] = output[n].real();
    im[n] = output[n].imag();
  }
}

}  // namespace

void SetCaptureSaveObserver(CaptureSaveObserver observer) { saveObserver = observer; }

int SaveCaptureFile(const zrapiCapture& capture, const char* fileName, std::string& error) {
  if (fileName == nullptr || fileName[0] == '\0') return Refuse(error, kCaptureFileCannotOpen, fileName, "no file name");
  zrcommon::WholeFileWriter writer;
  std::string reason;
  if (!writer.Open(fileName, reason)) return Refuse(error, kCaptureFileCannotOpen, fileName, reason);
  std::FILE* file = writer.File();
  const std::string name = RecordingName(fileName);
  const std::size_t count = SavedCount(capture);
  const std::string meta = WriteSigmfMetadata(capture, static_cast<long long>(count));
  const std::uint64_t dataBytes = 16ull * count;
  // Bytes before the samples: three headers and the padded metadata.
  const std::uint64_t head = 3 * kTarBlock + (meta.size() + kTarBlock - 1) / kTarBlock * kTarBlock;
  errno = 0;
  const bool written = WriteTarHeader(file, name + "/", 0, '5') &&
                       WriteTarHeader(file, name + "/" + name + ".sigmf-meta", meta.size(), '0') &&
                       std::fwrite(meta.data(), 1, meta.size(), file) == meta.size() &&
                       WriteTarPadding(file, meta.size()) &&
                       WriteTarHeader(file, name + "/" + name + ".sigmf-data", dataBytes, '0') &&
                       WriteSamples(file, capture, head) && WriteTarPadding(file, dataBytes) && WriteTarEnd(file);
  if (!written) {
    const int code = errno;
    return Refuse(error, kCaptureFileCannotOpen, fileName,
                  std::string("cannot be written completely") + (code != 0 ? std::string(" (") + std::strerror(code) + ")" : ""));
  }
  if (!writer.Commit(reason)) return Refuse(error, kCaptureFileCannotOpen, fileName, reason);
  return 0;
}

int LoadCaptureFile(const char* fileName, zrapiCapture& capture, std::string& error, double outputRateHz) {
  if (fileName == nullptr || fileName[0] == '\0') return Refuse(error, kCaptureFileCannotOpen, fileName, "no file name");
  RecordingSource source;
  if (int rc = OpenRecording(fileName, source, error)) return rc;
  RecordingInfo info;
  std::string reason;
  if (!ReadSigmfMetadata(source.metaText, info, reason)) return Refuse(error, kCaptureFileMalformed, fileName, reason);

  const std::uint64_t sampleBytes = 2ull * static_cast<std::uint64_t>(info.componentBytes);
  if (source.dataSize % sampleBytes != 0) {
    return Refuse(error, kCaptureFileTruncated, fileName, "the sample data ends inside a sample");
  }
  const std::uint64_t count = source.dataSize / sampleBytes;
  if (count > static_cast<std::uint64_t>(INT_MAX)) return Refuse(error, kCaptureFileMalformed, fileName, "too many samples");
  if (info.declaresCount && info.declaredCount != static_cast<double>(count)) {
    // Fewer samples than declared: the data was cut short. More: the
    // metadata does not describe this data.
    const bool fewer = static_cast<double>(count) < info.declaredCount;
    char declared[32];
    std::snprintf(declared, sizeof declared, "%.17g", info.declaredCount);
    return Refuse(error, fewer ? kCaptureFileTruncated : kCaptureFileMalformed, fileName,
                  "holds " + std::to_string(count) + " samples of the " + declared + " its metadata declares");
  }

  const bool resample = outputRateHz > 0.0 && info.sampleRateHz != outputRateHz;
  if (resample) {
    // The resampler's filter bank spans at most a 1:10000 ratio; beyond it
    // the recording's rate is not a plausible one for this signal.
    const double ratio = outputRateHz / info.sampleRateHz;
    if (!(ratio <= kMaxRateRatio && ratio >= 1.0 / kMaxRateRatio)) {
      char text[160];
      std::snprintf(text, sizeof text, "sample rate %.9g Hz cannot be converted to %.9g Hz (ratio beyond 1:%.0f)",
                    info.sampleRateHz, outputRateHz, kMaxRateRatio);
      return Refuse(error, kCaptureFileMalformed, fileName, text);
    }
    if (std::ceil(static_cast<double>(count) * ratio) > static_cast<double>(INT_MAX)) {
      return Refuse(error, kCaptureFileMalformed, fileName, "too many samples once converted to the tester's rate");
    }
  }

  try {
    SampleVector<double> re;
    SampleVector<double> im;
    if (!ReadSamples(source, info, static_cast<std::size_t>(count), re, im)) {
      return Refuse(error, ReadFailure(source.dataFile.get()), fileName, "the samples cannot be read");
    }
    // An infinity or NaN would spread through every filter and analysis.
    for (std::size_t n = 0; n < re.size(); ++n) {
      if (!std::isfinite(re[n]) || !std::isfinite(im[n])) {
        return Refuse(error, kCaptureFileMalformed, fileName,
                      "sample " + std::to_string(n) + " is not a finite number");
      }
    }
    double rate = info.sampleRateHz;
    if (resample) {
      ConvertRate(re, im, info.sampleRateHz, outputRateHz);
      rate = outputRateHz;
    }
    capture.AssignSamples(re.data(), info.keepImag ? im.data() : nullptr, static_cast<int>(re.size()));
    capture.sampleRate = rate;
  } catch (const std::bad_alloc&) {
    return Refuse(error, kCaptureFileCannotOpen, fileName, "no memory for the samples");
  } catch (const std::invalid_argument& e) {
    return Refuse(error, kCaptureFileMalformed, fileName, e.what());
  }
  capture.freqSide1Hz = info.side1Hz;
  capture.freqCenterHz = info.centerHz;
  capture.freqSide2Hz = info.side2Hz;
  capture.SetCaptureType(info.captureType);
  return 0;
}

}  // namespace emu
