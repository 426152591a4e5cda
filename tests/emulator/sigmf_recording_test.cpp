// SigMF recordings from other instruments, written here byte by byte as an
// SDR's or a scope's software would write them (little-endian components
// laid out with shifts, the tar archive's headers filled in field by field),
// played through the virtual tester: loaded by the analyser and sent by the
// DUT, resampled from their own rate to 80 MS/s. A tone's frequency, level
// and phase after resampling are checked against the closed form; what a
// recording declares that cannot be read as written is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "files/capture_file.h"
#include "support/sequence_fixture.h"
#include "zrapi.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void PutLittleEndian(std::string& bytes, std::uint64_t bits, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Samples of amplitude * exp(j(2 pi f n / rate + phase)) in a SigMF datatype.
std::string ToneData(const std::string& datatype, double rateHz, double frequencyHz, double amplitude, double phase,
                     int count) {
  std::string bytes;
  for (int n = 0; n < count; ++n) {
    const std::complex<double> s = std::polar(amplitude, kTwoPi * frequencyHz * n / rateHz + phase);
    for (double component : {s.real(), s.imag()}) {
      if (datatype == "cf64_le") {
        std::uint64_t bits;
        std::memcpy(&bits, &component, sizeof bits);
        PutLittleEndian(bytes, bits, 8);
      } else if (datatype == "cf32_le") {
        const float single = static_cast<float>(component);
        std::uint32_t bits;
        std::memcpy(&bits, &single, sizeof bits);
        PutLittleEndian(bytes, bits, 4);
      } else {  // ci16_le, full scale 32768
        const auto value = static_cast<std::int16_t>(std::lround(component * 32768.0));
        PutLittleEndian(bytes, static_cast<std::uint16_t>(value), 2);
      }
    }
  }
  return bytes;
}

std::string Meta(const std::string& datatype, const std::string& rate, const std::string& moreGlobal = "") {
  return "{\n  \"global\": {\n    \"core:datatype\": \"" + datatype + "\",\n    \"core:sample_rate\": " + rate +
         ",\n    \"core:version\": \"1.0.0\"" + moreGlobal +
         "\n  },\n  \"captures\": [{\"core:sample_start\": 0, \"core:frequency\": 2412000000}],\n"
         "  \"annotations\": []\n}\n";
}

// A ustar member header (POSIX 1003.1): name, mode, sizes in octal, the
// checksum over the header with its own field read as spaces.
std::string TarMember(const std::string& name, const std::string& content) {
  std::string header(512, '\0');
  auto field = [&](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  char number[16];
  field(0, name);
  field(100, "0000644");
  field(108, "0000000");
  field(116, "0000000");
  std::snprintf(number, sizeof number, "%011llo", static_cast<unsigned long long>(content.size()));
  field(124, number);
  field(136, "00000000000");
  field(148, "        ");
  field(156, "0");
  field(257, std::string("ustar\0" "00", 8));
  unsigned sum = 0;
  for (char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(number, sizeof number, "%06o", sum);
  field(148, std::string(number) + '\0' + ' ');
  std::string padded = content;
  padded.resize((content.size() + 511) / 512 * 512, '\0');
  return header + padded;
}

std::string Archive(const std::string& stem, const std::string& meta, const std::string& data) {
  return TarMember(stem + "/" + stem + ".sigmf-meta", meta) + TarMember(stem + "/" + stem + ".sigmf-data", data) +
         std::string(1024, '\0');
}

// Writes a recording as an archive "<stem>.sigmf" or as a pair; returns the
// name to load.
std::string WriteRecording(const std::string& stem, bool archive, const std::string& meta, const std::string& data) {
  if (archive) {
    WriteAll(stem + ".sigmf", Archive(stem, meta, data));
    return stem + ".sigmf";
  }
  WriteAll(stem + ".sigmf-meta", meta);
  WriteAll(stem + ".sigmf-data", data);
  return stem + ".sigmf-meta";
}

std::complex<double> SampleOf(const zrapiCapture& c, int n) {
  return {c.realSamples[n], c.imagSamples != nullptr ? c.imagSamples[n] : 0.0};
}

// A tone recorded at an odd rate arrives at 80 MS/s as the same tone: the
// output sample n is the signal at time n / 80 MHz, so every sample away
// from the recording's two ends (where the signal stops and the filter
// rings) equals A exp(j(2 pi f n / 80 MHz + phase)). The filter passes
// +-0.46 of the recording's rate within 0.001 dB and stops its images 80 dB
// down, so the residual against the closed form stays far below -60 dB.
TEST(SigmfRecordingTest, ToneKeepsFrequencyLevelAndPhaseAtTheTesterRate) {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  const struct {
    const char* datatype;
    const char* rate;
    double rateHz;
    double frequencyHz;
    bool archive;
  } cases[] = {
      {"cf32_le", "25000000", 25e6, 3.1e6, false},
      {"ci16_le", "30720000", 30.72e6, -9.7e6, true},
      {"cf64_le", "3.072e7", 30.72e6, 11.1e6, true},
      {"cf32_le", "1e8", 100e6, 36.3e6, true},  // down to 80 MS/s: 36.8 MHz still passes
      {"ci16_le", "80000000", 80e6, 1.25e6, false},  // already at the tester's rate
  };
  const int count = 4000;
  const double amplitude = 0.5;
  const double phase = 0.7;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.datatype) + " at " + c.rate + (c.archive ? " (archive)" : " (pair)"));
    const std::string name =
        WriteRecording("tone", c.archive, Meta(c.datatype, c.rate),
                       ToneData(c.datatype, c.rateHz, c.frequencyHz, amplitude, phase, count));
    ASSERT_EQ(hndl->LoadSignalFile(name.c_str()), 0) << hndl->errorText;
    const zrapiCapture& loaded = *hndl->capturedData;
    EXPECT_EQ(loaded.sampleRate, 80e6);
    const int expected = static_cast<int>(std::ceil(count * 80e6 / c.rateHz));
    ASSERT_EQ(loaded.numSamples, expected);
    EXPECT_EQ(loaded.freqCenterHz, 2412e6);

    const int margin = expected / 10;
    double error = 0.0;
    double power = 0.0;
    std::complex<double> rotation;
    for (int n = margin; n < expected - margin; ++n) {
      const std::complex<double> ideal = std::polar(amplitude, kTwoPi * c.frequencyHz * n / 80e6 + phase);
      const std::complex<double> s = SampleOf(loaded, n);
      error += std::norm(s - ideal);
      power += std::norm(s);
      rotation += SampleOf(loaded, n + 1) * std::conj(s);
    }
    const int used = expected - 2 * margin;
    EXPECT_NEAR(std::arg(rotation) * 80e6 / kTwoPi, c.frequencyHz, 1.0) << "frequency, Hz";
    EXPECT_NEAR(10.0 * std::log10(power / used / (amplitude * amplitude)), 0.0, 0.002) << "level, dB";
    EXPECT_LT(10.0 * std::log10(error / used / (amplitude * amplitude)), -60.0) << "residual against the closed form, dB";
  }
  ZREMU_DestroyHandle(hndl);
}

TEST(SigmfRecordingTest, WhatCannotBeReadAsWrittenIsRefused) {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  const std::string tone = ToneData("cf32_le", 25e6, 1e6, 0.5, 0.0, 64);
  const struct {
    const char* what;
    std::string meta;
    std::string data;
    bool archive;
    bool withData;
    int code;
    const char* reason;
  } cases[] = {
      {"big-endian samples", Meta("cf32_be", "25e6"), tone, true, true, emu::kCaptureFileMalformed, "cf32_be"},
      {"unsigned bytes", Meta("cu8", "25e6"), tone, false, true, emu::kCaptureFileMalformed, "cu8"},
      {"real samples", Meta("rf32_le", "25e6"), tone, true, true, emu::kCaptureFileMalformed, "rf32_le"},
      {"no sample rate", "{\"global\": {\"core:datatype\": \"cf32_le\"}}", tone, true, true,
       emu::kCaptureFileMalformed, "core:sample_rate"},
      {"sample rate zero", Meta("cf32_le", "0"), tone, false, true, emu::kCaptureFileMalformed, "core:sample_rate"},
      {"negative sample rate", Meta("cf32_le", "-25e6"), tone, true, true, emu::kCaptureFileMalformed,
       "core:sample_rate"},
      {"sample rate as text", Meta("cf32_le", "\"25 MHz\""), tone, true, true, emu::kCaptureFileMalformed,
       "core:sample_rate"},
      {"sample rate beyond a double", Meta("cf32_le", "1e999"), tone, true, true, emu::kCaptureFileMalformed,
       "out of range"},
      {"sample rate too low to convert", Meta("cf32_le", "1000"), tone, true, true, emu::kCaptureFileMalformed,
       "cannot be converted"},
      {"sample rate too high to convert", Meta("cf32_le", "1e15"), tone, false, true, emu::kCaptureFileMalformed,
       "cannot be converted"},
      {"data ends inside a sample", Meta("cf32_le", "25e6"), tone + "\x01\x02\x03", false, true,
       emu::kCaptureFileTruncated, "inside a sample"},
      {"half a ci16 sample", Meta("ci16_le", "25e6"), std::string(6, '\0'), true, true, emu::kCaptureFileTruncated,
       "inside a sample"},
      {"two channels", Meta("cf32_le", "25e6", ",\n    \"core:num_channels\": 2"), tone, true, true,
       emu::kCaptureFileMalformed, "num_channels"},
      {"not-a-number sample", Meta("cf32_le", "25e6"), tone + std::string("\0\0\xC0\x7F\0\0\0\0", 8), true, true,
       emu::kCaptureFileMalformed, "not a finite number"},
      {"infinite sample", Meta("cf64_le", "25e6"),
       std::string(16, '\0') + std::string("\0\0\0\0\0\0\xF0\x7F", 8) + std::string(8, '\0'), false, true,
       emu::kCaptureFileMalformed, "not a finite number"},
      {"data file missing", Meta("cf32_le", "25e6"), tone, false, false, emu::kCaptureFileCannotOpen,
       "rec_no_data.sigmf-data"},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stem = c.withData ? "rec" + std::to_string(index++) : "rec_no_data";
    std::string name;
    if (c.withData) {
      name = WriteRecording(stem, c.archive, c.meta, c.data);
    } else {
      WriteAll(stem + ".sigmf-meta", c.meta);
      name = stem + ".sigmf-meta";
    }
    EXPECT_EQ(hndl->LoadSignalFile(name.c_str()), c.code) << hndl->errorText;
    EXPECT_NE(std::string(hndl->errorText).find(c.reason), std::string::npos) << hndl->errorText;
    EXPECT_EQ(hndl->capturedData, nullptr);

    ZREMU_DutTransmitter dut;
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_FILE_BURST;
    dut.burstFile = name.c_str();
    EXPECT_EQ(ZREMU_DutSetTransmitter(&dut), 2);
    EXPECT_NE(std::string(ZREMU_DutLastError()).find(c.reason), std::string::npos) << ZREMU_DutLastError();
  }
  ZREMU_DestroyHandle(hndl);
}

class SigmfDutTest : public SequenceFixture {};

// A 100 µs tone burst recorded at 30.72 MS/s goes on the air as the DUT's
// file burst and is captured at 80 MS/s with the tone where it was recorded
// and at the DUT's level.
TEST_F(SigmfDutTest, RecordingPlaysAsTheDutBurst) {
  const double frequencyHz = 2.5e6;
  std::string data = ToneData("ci16_le", 30.72e6, frequencyHz, 0.25, 0.0, 3072);
  WriteAll("burst.sigmf", Archive("burst", Meta("ci16_le", "30720000"), data));
  dut.waveform = ZREMU_DUT_FILE_BURST;
  dut.burstFile = "burst.sigmf";
  dut.levelDbm = -7.0;
  Transmit();
  ASSERT_EQ(Capture(203, 1), 0) << ZREXT_GetLastErr();
  // The burst starts 80 samples into the triggered packet and lasts 8000.
  const int from = 80 + 1000;
  const int length = 6000;
  std::complex<double> sum;
  for (int n = from; n < from + length; ++n) {
    sum += std::complex<double>(Record().realSamples[n], Record().imagSamples[n]) *
           std::polar(1.0, -kTwoPi * frequencyHz * n / 80e6);
  }
  EXPECT_NEAR(10.0 * std::log10(std::norm(sum) / (static_cast<double>(length) * length)), -7.0, 0.05);
  EXPECT_LT(MeanPowerDbm(80 + 8000 + 100, 1500), -50.0) << "idle after the burst";
}

}  // namespace
