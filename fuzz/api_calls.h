// One call of the extension library's C interface, chosen and argued by the
// fuzzer's bytes, followed by the checks every call must pass: the last
// error text is there and bounded. Buffers are either null or as long as
// the size passed with them (a caller that lies about a buffer's size is
// outside what any C interface can defend against).
#ifndef ZR_FUZZ_API_CALLS_H
#define ZR_FUZZ_API_CALLS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store/result_catalogue.h"
#include "fuzz_input.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

// Every measurement name the library files, and a few it does not.
inline const std::vector<const char*>& MeasurementNames() {
  static const std::vector<const char*> names = [] {
    namespace c = zr6050ext::catalogue;
    std::vector<const char*> all = {"POWER_LTS_RMS_DBM", "SPECTRAL_FLATNESS_PASS", "PER", "no_such_name"};
    const auto add = [&all](const auto& table) {
      for (const auto& entry : table) all.push_back(entry.name);
    };
    add(c::ofdm::kTable);
    add(c::dsss::kTable);
    add(c::mimo::kTable);
    add(c::fft::kTable);
    add(c::power::kTable);
    add(c::ramp::kTable);
    add(c::bluetooth::kTable);
    return all;
  }();
  return names;
}

inline const std::vector<const char*>& FileNames() {
  static const std::vector<const char*> names = {"cap",      "cap.sig",         "wave.mod", "marker.txt",
                                                 "no/such/folder/x", "a.b.c.d", ".", "wave1.mod"};
  return names;
}

// A buffer of `size` elements, or null, with the size argument to pass.
template <class T>
struct Buffer {
  std::vector<T> storage;
  T* data = nullptr;
  int size = 0;
};

template <class T>
Buffer<T> MakeBuffer(FuzzInput& in) {
  Buffer<T> b;
  b.size = in.Int();
  switch (in.Pick(3)) {
    case 0:
      break;  // null whatever the size says
    default:
      if (b.size > 0 && b.size <= 8192) {
        b.storage.assign(static_cast<std::size_t>(b.size), T{});
      } else {
        b.storage.assign(1, T{});
        if (b.size > 1) b.size = 1;  // never claim more than there is
      }
      b.data = b.storage.data();
  }
  return b;
}

inline void CheckLastError() {
  const char* text = ZR6050EXT_GetLastErr();
  if (text == nullptr || std::strlen(text) >= 1024) std::abort();
}

inline void GetterCall(FuzzInput& in) {
  const auto& names = MeasurementNames();
  switch (in.Pick(8)) {
    case 0: {
      int count = 0;
      ZR6050EXT_GetNumberOfResultSet(in.Text(names), in.Coin() ? &count : nullptr);
      break;
    }
    case 1: {
      int count = 0;
      ZR6050EXT_GetNumberOfMeasurementElements(in.Text(names), in.Int(), in.Coin() ? &count : nullptr);
      break;
    }
    case 2: {
      const char* name = in.Text(names);
      auto b = MakeBuffer<char>(in);
      if (ZR6050EXT_GetStringMeasurement(name, b.data, b.size, in.Int()) == 0 && b.data != nullptr &&
          std::memchr(b.data, '\0', static_cast<std::size_t>(b.size)) == nullptr) {
        std::abort();  // a string handed back must be terminated inside the buffer
      }
      break;
    }
    case 3: {
      int value = 0;
      ZR6050EXT_GetIntMeasurement(in.Text(names), in.Coin() ? &value : nullptr, in.Int());
      break;
    }
    case 4: {
      const char* name = in.Text(names);
      auto b = MakeBuffer<double>(in);
      int got = 0;
      ZR6050EXT_GetVectorMeasurement(name, b.data, b.size, in.Coin() ? &got : nullptr, in.Int());
      break;
    }
    case 5: {
      const char* name = in.Text(names);
      auto re = MakeBuffer<double>(in);
      auto im = MakeBuffer<double>(in);
      const int length = std::min(re.data ? re.size : 0, im.data ? im.size : 0);
      int got = 0;
      ZR6050EXT_GetComplexVectorMeasurement(name, re.data, im.data, in.Coin() ? length : re.size,
                                            in.Coin() ? &got : nullptr, in.Int());
      break;
    }
    case 6: {
      double average = 0, minimum = 0, maximum = 0;
      const bool all = in.Coin();
      ZR6050EXT_GetDoubleMeasurements(in.Text(names), &average, all ? &minimum : nullptr, all ? &maximum : nullptr);
      break;
    }
    default: {
      auto carriers = MakeBuffer<int>(in);
      auto margins = MakeBuffer<double>(in);
      auto values = MakeBuffer<double>(in);
      double centre = 0, average = 0, leakage = 0;
      ZR6050EXT_FLAG pass = 0;
      if (in.Coin()) {
        LoResultSpectralFlatness11AG(carriers.data, carriers.size, margins.data, margins.size, values.data,
                                     values.size, &centre, &average, &leakage, in.Coin() ? &pass : nullptr,
                                     in.Int());
      } else {
        LoResultSpectralFlatness11N(in.Int(), carriers.data, carriers.size, margins.data, margins.size, values.data,
                                    values.size, &centre, &average, &leakage, in.Coin() ? &pass : nullptr, in.Int(),
                                    in.Int());
      }
    }
  }
  CheckLastError();
}

inline void AnalysisCall(FuzzInput& in) {
  switch (in.Pick(12)) {
    case 0: ZR6050EXT_Analyze80211ag(in.Int(), in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 1: ZR6050EXT_Analyze80211b(in.Int(), in.Int(), in.Int()); break;
    case 2: ZR6050EXT_Analyze80211nSISO(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 3: ZR6050EXT_Analyze80211nComposite(in.Int(), in.Int(), in.Int(), in.Int(), in.Int(), in.Int()); break;
    case 4: ZR6050EXT_AnalyzeFFT(in.Double(), in.Double(), in.Int()); break;
    case 5: ZR6050EXT_AnalyzeMaskMeasurement(in.Int(), in.Double()); break;
    case 6: ZR6050EXT_AnalyzePower(); break;
    case 7: ZR6050EXT_AnalyzePowerLts(); break;
    case 8: ZR6050EXT_AnalyzePowerRamp80211b(); break;
    case 9: ZR6050EXT_AnalyzeBluetooth(in.Double(), in.Int()); break;
    case 10: ZR6050EXT_AnalyzeSpectralMeasurement(in.Int()); break;
    default: {
      double violation = 0, obw = 0, start = 0, stop = 0;
      ZR6050EXT_FLAG pass = 0;
      ZR6050EXT_VerifyPowerMask(in.Text(MeasurementNames()), in.Text(MeasurementNames()), in.Int(), in.Double(),
                                in.Double(), in.Int(), &violation, &obw, in.Coin() ? &pass : nullptr, &start, &stop);
    }
  }
  CheckLastError();
}

// A multi-packet capture: mostly sensible settings, so that analyses get
// packets to work on, now and then edge values.
inline void CaptureCall(FuzzInput& in) {
  const bool plain = in.Pick(4) != 0;
  const int rate = plain ? static_cast<int>(in.Pick(53)) : in.Int();
  const double freq = plain ? 2412.0 : in.Double();
  const double level = plain ? 0.0 : in.Double();
  const int time = plain ? 50 + static_cast<int>(in.Pick(200)) : in.Int();
  const int skip = plain ? static_cast<int>(in.Pick(2)) : in.Int();
  const int count = plain ? 1 + static_cast<int>(in.Pick(4)) : in.Int();
  const int port = plain ? 2 : in.Int();
  const double trigger = plain ? -25.0 : in.Double();
  switch (in.Pick(3)) {
    case 0: ZR6050EXT_InitiateMultiCapture(rate, freq, level, time, skip, count, port, trigger); break;
    case 1: ZR6050EXT_InitiateMultiCaptureWType(rate, freq, level, time, skip, count, port, trigger, in.Int()); break;
    default: ZR6050EXT_InitiateMultiCaptureHT40(rate, freq, level, time, skip, count, port, trigger);
  }
  CheckLastError();
  ZR6050EXT_FinishMultiCapture();
  CheckLastError();
}

inline void SpecificCaptureCall(FuzzInput& in) {
  zrapiCapture* packet = in.Coin() ? new zrapiCapture() : nullptr;
  ZR6050EXT_FLAG owned = 0;
  ZR6050EXT_GetSpecificCapture(in.Int(), packet, in.Coin() ? &owned : nullptr);
  if (packet != nullptr) {
    // The caller's side of the contract: arrays allocated for it are freed
    // with free(), borrowed ones are let go before the object is destroyed.
    if (owned == 1) {
      std::free(packet->realSamples);
      std::free(packet->imagSamples);
    }
    packet->realSamples = nullptr;
    packet->imagSamples = nullptr;
    packet->numSamples = 0;
    delete packet;
  }
  CheckLastError();
}

#endif
