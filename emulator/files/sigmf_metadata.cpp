#include "files/sigmf_metadata.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace emu {
namespace {

using Json = nlohmann::json;

// A number member of an object, or null when absent or of another kind.
const Json* NumberMember(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_number() ? &*it : nullptr;
}

double NumberOr(const Json& object, const char* name, double fallback) {
  const Json* value = NumberMember(object, name);
  return value != nullptr ? value->get<double>() : fallback;
}

// The library's message without its "[json.exception.parse_error.101] " tag.
std::string ParseReason(const Json::exception& e) {
  std::string text = e.what();
  const std::size_t tag = text.find("] ");
  if (tag != std::string::npos) text.erase(0, tag + 2);
  return text;
}

std::string Shortest(double value) { return Json(value).dump(); }

}  // namespace

bool ReadSigmfMetadata(const std::string& text, RecordingInfo& info, std::string& reason) {
  Json meta;
  try {
    meta = Json::parse(text);
  } catch (const Json::out_of_range& e) {
    reason = "metadata: number out of range: " + ParseReason(e);
    return false;
  } catch (const Json::exception& e) {
    reason = "metadata: " + ParseReason(e);
    return false;
  }
  const auto globalIt = meta.is_object() ? meta.find("global") : meta.end();
  if (globalIt == meta.end() || !globalIt->is_object()) {
    reason = "metadata without core:datatype or core:sample_rate";
    return false;
  }
  const Json& global = *globalIt;
  const auto datatype = global.find("core:datatype");
  const Json* rate = NumberMember(global, "core:sample_rate");
  if (datatype == global.end() || !datatype->is_string() || rate == nullptr || !(rate->get<double>() > 0.0)) {
    reason = "metadata without core:datatype or core:sample_rate";
    return false;
  }
  const auto& type = datatype->get_ref<const std::string&>();
  if (type == "cf64_le") {
    info.format = SampleFormat::Cf64;
    info.componentBytes = 8;
  } else if (type == "cf32_le") {
    info.format = SampleFormat::Cf32;
    info.componentBytes = 4;
  } else if (type == "ci16_le") {
    info.format = SampleFormat::Ci16;
    info.componentBytes = 2;
  } else {
    reason = "sample type '" + type + "' (cf64_le, cf32_le or ci16_le expected)";
    return false;
  }
  info.sampleRateHz = rate->get<double>();
  if (const Json* channels = NumberMember(global, "core:num_channels"); channels != nullptr &&
                                                                          channels->get<double>() != 1.0) {
    reason = "core:num_channels " + Shortest(channels->get<double>()) + " (one channel expected)";
    return false;
  }
  if (global.contains("core:dataset")) {
    reason = "core:dataset: the samples are kept in another file, which is not read";
    return false;
  }
  if (const auto only = global.find("core:metadata_only"); only != global.end() && *only == true) {
    reason = "core:metadata_only: the recording holds no samples";
    return false;
  }
  const auto captures = meta.find("captures");
  const Json* firstCapture = nullptr;
  if (captures != meta.end() && captures->is_array()) {
    for (const Json& segment : *captures) {
      if (!segment.is_object()) continue;
      if (firstCapture == nullptr) firstCapture = &segment;
      if (NumberOr(segment, "core:header_bytes", 0.0) != 0.0) {
        reason = "core:header_bytes: the sample data holds headers, which are not read";
        return false;
      }
    }
  }

  // 0 for a plain capture, 1 for an HT40 capture joined from three bands;
  // checked here because any other number would not fit the record.
  const double captureType = NumberOr(global, "zr6050:capture_type", 0.0);
  if (captureType != 0.0 && captureType != 1.0) {
    reason = "zr6050:capture_type " + Shortest(captureType) + " (0 or 1 expected)";
    return false;
  }
  info.captureType = captureType == 1.0 ? 1 : 0;
  const auto hasImag = global.find("zr6050:has_imag");
  info.keepImag = hasImag == global.end() || !hasImag->is_boolean() || hasImag->get<bool>();
  info.side1Hz = NumberOr(global, "zr6050:freq_side1_hz", 0.0);
  info.side2Hz = NumberOr(global, "zr6050:freq_side2_hz", 0.0);
  if (global.contains("zr6050:freq_center_hz")) {
    info.centerHz = NumberOr(global, "zr6050:freq_center_hz", 0.0);
  } else if (firstCapture != nullptr) {
    info.centerHz = NumberOr(*firstCapture, "core:frequency", 0.0);
  }
  const Json* declared = NumberMember(global, "zr6050:num_samples");
  info.declaresCount = declared != nullptr;
  info.declaredCount = declared != nullptr ? declared->get<double>() : 0.0;
  return true;
}

std::string WriteSigmfMetadata(const zrapiCapture& c, long long sampleCount) {
  // Member order as written, so the file reads as documented above.
  using Ordered = nlohmann::ordered_json;
  Ordered global = {
      {"core:datatype", "cf64_le"},
      {"core:sample_rate", c.sampleRate},
      {"core:version", "1.0.0"},
      {"core:num_channels", 1},
      {"core:recorder", "zr6050emu"},
      {"core:description", "ZR6050 virtual tester capture"},
      {"core:extensions", Ordered::array({{{"name", "zr6050"}, {"version", "1.0.0"}, {"optional", true}}})},
      {"zr6050:capture_type", c.GetCaptureType()},
      {"zr6050:freq_side1_hz", c.freqSide1Hz},
      {"zr6050:freq_center_hz", c.freqCenterHz},
      {"zr6050:freq_side2_hz", c.freqSide2Hz},
      {"zr6050:num_samples", sampleCount},
      {"zr6050:has_imag", c.imagSamples != nullptr},
  };
  Ordered meta = {
      {"global", global},
      {"captures", Ordered::array({{{"core:sample_start", 0}, {"core:frequency", c.freqCenterHz}}})},
      {"annotations", Ordered::array()},
  };
  // Non-finite numbers come out as null.
  return meta.dump(2) + "\n";
}

}  // namespace emu
