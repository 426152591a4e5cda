#include "files/capture_file.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/file_position.h"
#include "files/json_value.h"
#include "files/tar_archive.h"

namespace emu {
namespace {

constexpr std::size_t kChunkSamples = 8192;
constexpr std::uint64_t kMaxMetaBytes = 1 << 20;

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

// The shortest text that reads back as the same double, with '.' whatever
// the host's locale. JSON has no infinity or NaN: those are stored as null,
// which loads as "not given".
std::string Number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : "null";
}

std::string Metadata(const zrapiCapture& c) {
  const bool hasImag = c.imagSamples != nullptr;
  std::string meta = "{\n  \"global\": {\n";
  meta += "    \"core:datatype\": \"cf64_le\",\n";
  meta += "    \"core:sample_rate\": " + Number(c.sampleRate) + ",\n";
  meta += "    \"core:version\": \"1.0.0\",\n";
  meta += "    \"core:num_channels\": 1,\n";
  meta += "    \"core:recorder\": \"zr6050emu\",\n";
  meta += "    \"core:description\": \"ZR6050 virtual tester capture\",\n";
  meta += "    \"core:extensions\": [{\"name\": \"zr6050\", \"version\": \"1.0.0\", \"optional\": true}],\n";
  meta += "    \"zr6050:capture_type\": " + std::to_string(c.GetCaptureType()) + ",\n";
  meta += "    \"zr6050:freq_side1_hz\": " + Number(c.freqSide1Hz) + ",\n";
  meta += "    \"zr6050:freq_center_hz\": " + Number(c.freqCenterHz) + ",\n";
  meta += "    \"zr6050:freq_side2_hz\": " + Number(c.freqSide2Hz) + ",\n";
  meta += "    \"zr6050:num_samples\": " + std::to_string(c.numSamples) + ",\n";
  meta += std::string("    \"zr6050:has_imag\": ") + (hasImag ? "true" : "false") + "\n";
  meta += "  },\n  \"captures\": [{\"core:sample_start\": 0, \"core:frequency\": " + Number(c.freqCenterHz) + "}],\n";
  meta += "  \"annotations\": []\n}\n";
  return meta;
}

void PutLittleEndian(double value, unsigned char* bytes) {
  auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(bits & 0xFF);
    bits >>= 8;
  }
}

double GetLittleEndian(const unsigned char* bytes, int width) {
  std::uint64_t bits = 0;
  for (int i = width - 1; i >= 0; --i) bits = (bits << 8) | bytes[i];
  if (width == 8) return std::bit_cast<double>(bits);
  return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
}

bool WriteSamples(std::FILE* file, const zrapiCapture& c) {
  std::vector<unsigned char> chunk(kChunkSamples * 16);
  const std::size_t total = c.numSamples > 0 && c.realSamples != nullptr ? static_cast<std::size_t>(c.numSamples) : 0;
  for (std::size_t first = 0; first < total; first += kChunkSamples) {
    const std::size_t count = std::min(kChunkSamples, total - first);
    for (std::size_t n = 0; n < count; ++n) {
      PutLittleEndian(c.realSamples[first + n], &chunk[16 * n]);
      PutLittleEndian(c.imagSamples != nullptr ? c.imagSamples[first + n] : 0.0, &chunk[16 * n + 8]);
    }
    if (std::fwrite(chunk.data(), 1, 16 * count, file) != 16 * count) return false;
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

const TarMember* FindMember(const std::vector<TarMember>& members, const char* suffix) {
  for (const auto& m : members) {
    if (m.type == '0' && EndsWith(m.name, suffix)) return &m;
  }
  return nullptr;
}

bool ReadAt(std::FILE* file, std::uint64_t offset, void* to, std::size_t size) {
  return SeekFile(file, offset) && std::fread(to, 1, size, file) == size;
}

// A read that came up short: the file ended early (truncated), or the
// system could not read it.
int ReadFailure(std::FILE* file) { return std::ferror(file) != 0 ? kCaptureFileCannotOpen : kCaptureFileTruncated; }

const JsonValue* NumberMember(const JsonValue& object, const char* name) {
  const JsonValue* value = object.Find(name);
  return value != nullptr && value->kind == JsonValue::Kind::Number ? value : nullptr;
}

}  // namespace

int SaveCaptureFile(const zrapiCapture& capture, const char* fileName, std::string& error) {
  if (fileName == nullptr || fileName[0] == '\0') return Refuse(error, kCaptureFileCannotOpen, fileName, "no file name");
  File file(std::fopen(fileName, "wb"));
  if (!file) return Refuse(error, kCaptureFileCannotOpen, fileName, "cannot be created");
  const std::string name = RecordingName(fileName);
  const std::string meta = Metadata(capture);
  const std::uint64_t dataBytes =
      capture.numSamples > 0 && capture.realSamples != nullptr ? 16ull * static_cast<std::uint64_t>(capture.numSamples) : 0;
  const bool written = WriteTarHeader(file.get(), name + "/", 0, '5') &&
                       WriteTarHeader(file.get(), name + "/" + name + ".sigmf-meta", meta.size(), '0') &&
                       std::fwrite(meta.data(), 1, meta.size(), file.get()) == meta.size() &&
                       WriteTarPadding(file.get(), meta.size()) &&
                       WriteTarHeader(file.get(), name + "/" + name + ".sigmf-data", dataBytes, '0') &&
                       WriteSamples(file.get(), capture) && WriteTarPadding(file.get(), dataBytes) &&
                       WriteTarEnd(file.get());
  if (!written || std::fclose(file.release()) != 0) {
    return Refuse(error, kCaptureFileCannotOpen, fileName, "cannot be written completely");
  }
  return 0;
}

int LoadCaptureFile(const char* fileName, zrapiCapture& capture, std::string& error) {
  if (fileName == nullptr || fileName[0] == '\0') return Refuse(error, kCaptureFileCannotOpen, fileName, "no file name");
  File file(std::fopen(fileName, "rb"));
  if (!file) return Refuse(error, kCaptureFileCannotOpen, fileName, "cannot be opened (missing or unreadable)");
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
  const TarMember* metaMember = FindMember(members, ".sigmf-meta");
  const TarMember* dataMember = FindMember(members, ".sigmf-data");
  if (metaMember == nullptr || dataMember == nullptr) {
    return Refuse(error, kCaptureFileMalformed, fileName, "not a SigMF archive (no .sigmf-meta and .sigmf-data)");
  }
  if (metaMember->size > kMaxMetaBytes) return Refuse(error, kCaptureFileMalformed, fileName, "metadata too large");
  std::string metaText(static_cast<std::size_t>(metaMember->size), '\0');
  if (!ReadAt(file.get(), metaMember->offset, metaText.data(), metaText.size())) {
    return Refuse(error, ReadFailure(file.get()), fileName, "the metadata cannot be read");
  }
  JsonValue meta;
  if (!ParseJson(metaText, meta, reason)) return Refuse(error, kCaptureFileMalformed, fileName, "metadata: " + reason);
  const JsonValue* global = meta.Find("global");
  const JsonValue* datatype = global != nullptr ? global->Find("core:datatype") : nullptr;
  const JsonValue* rate = global != nullptr ? NumberMember(*global, "core:sample_rate") : nullptr;
  if (datatype == nullptr || datatype->kind != JsonValue::Kind::String || rate == nullptr || !(rate->number > 0.0)) {
    return Refuse(error, kCaptureFileMalformed, fileName, "metadata without core:datatype or core:sample_rate");
  }
  int width = 0;
  if (datatype->text == "cf64_le") width = 8;
  if (datatype->text == "cf32_le") width = 4;
  if (width == 0) {
    return Refuse(error, kCaptureFileMalformed, fileName, "sample type '" + datatype->text + "' (cf64_le or cf32_le expected)");
  }
  const std::uint64_t sampleBytes = 2ull * static_cast<std::uint64_t>(width);
  if (dataMember->size % sampleBytes != 0) {
    return Refuse(error, kCaptureFileTruncated, fileName, "the sample data ends inside a sample");
  }
  const std::uint64_t count = dataMember->size / sampleBytes;
  if (count > static_cast<std::uint64_t>(INT_MAX)) return Refuse(error, kCaptureFileMalformed, fileName, "too many samples");
  const JsonValue* declared = NumberMember(*global, "zr6050:num_samples");
  if (declared != nullptr && declared->number != static_cast<double>(count)) {
    // Fewer samples than declared: the data was cut short. More: the
    // metadata does not describe this data.
    const bool fewer = static_cast<double>(count) < declared->number;
    return Refuse(error, fewer ? kCaptureFileTruncated : kCaptureFileMalformed, fileName,
                  "holds " + std::to_string(count) + " samples of the " + Number(declared->number) + " its metadata declares");
  }
  // 0 for a plain capture, 1 for an HT40 capture joined from two halves;
  // checked here because any other number would not fit the record.
  const JsonValue* captureType = NumberMember(*global, "zr6050:capture_type");
  if (captureType != nullptr && captureType->number != 0.0 && captureType->number != 1.0) {
    return Refuse(error, kCaptureFileMalformed, fileName,
                  "zr6050:capture_type " + Number(captureType->number) + " (0 or 1 expected)");
  }
  const int type = captureType != nullptr && captureType->number == 1.0 ? 1 : 0;
  const JsonValue* hasImag = global->Find("zr6050:has_imag");
  const bool keepImag = hasImag == nullptr || hasImag->kind != JsonValue::Kind::Bool || hasImag->boolean;

  const auto n = static_cast<std::size_t>(count);
  auto* re = static_cast<double*>(std::malloc(std::max<std::size_t>(n, 1) * sizeof(double)));
  auto* im = static_cast<double*>(std::malloc(std::max<std::size_t>(n, 1) * sizeof(double)));
  std::vector<unsigned char> chunk(kChunkSamples * sampleBytes);
  bool read = re != nullptr && im != nullptr && SeekFile(file.get(), dataMember->offset);
  for (std::size_t first = 0; read && first < n; first += kChunkSamples) {
    const std::size_t m = std::min(kChunkSamples, n - first);
    read = std::fread(chunk.data(), 1, m * sampleBytes, file.get()) == m * sampleBytes;
    for (std::size_t i = 0; read && i < m; ++i) {
      re[first + i] = GetLittleEndian(&chunk[i * sampleBytes], width);
      im[first + i] = GetLittleEndian(&chunk[i * sampleBytes + width], width);
    }
  }
  if (!read) {
    const bool noMemory = re == nullptr || im == nullptr;
    std::free(re);
    std::free(im);
    if (noMemory) return Refuse(error, kCaptureFileCannotOpen, fileName, "no memory for the samples");
    return Refuse(error, ReadFailure(file.get()), fileName, "the samples cannot be read");
  }
  capture.ReleaseSamples();
  capture.realSamples = re;
  if (keepImag) {
    capture.imagSamples = im;
  } else {
    std::free(im);
  }
  capture.numSamples = static_cast<int>(n);
  capture.sampleRate = rate->number;
  const auto frequency = [&](const char* name) {
    const JsonValue* v = NumberMember(*global, name);
    return v != nullptr ? v->number : 0.0;
  };
  capture.freqSide1Hz = frequency("zr6050:freq_side1_hz");
  capture.freqCenterHz = frequency("zr6050:freq_center_hz");
  capture.freqSide2Hz = frequency("zr6050:freq_side2_hz");
  if (global->Find("zr6050:freq_center_hz") == nullptr) {
    const JsonValue* captures = meta.Find("captures");
    if (captures != nullptr && captures->kind == JsonValue::Kind::Array && !captures->items.empty()) {
      const JsonValue* f = NumberMember(captures->items.front(), "core:frequency");
      if (f != nullptr) capture.freqCenterHz = f->number;
    }
  }
  capture.SetCaptureType(type);
  return 0;
}

}  // namespace emu
