#include "session.h"

#include <string>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      line += "; ";
    } else {
      line += c;
    }
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
  return line;
}

Session::Session() {
  hndl_ = ZREMU_CreateHandle();
  if (hndl_ == nullptr) throw ToolError("cannot connect to the virtual tester");
  started_ = ZR6050EXT_Init(hndl_) == 0;
  if (!started_) {
    const std::string text = OneLine(ZR6050EXT_GetLastErr());
    ZREMU_DestroyHandle(hndl_);
    throw ToolError("starting the library failed: " + text);
  }
}

Session::~Session() {
  if (started_) ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl_);
}

void Session::Check(int code, const std::string& what) const {
  if (code == 0) return;
  std::string text = what + " failed (code " + std::to_string(code) + "): " +
                     OneLine(ZR6050EXT_GetLastErr());
  // The library quotes the closed library's text after "lastErr:" in some
  // messages only; add it where it is missing, since it says why.
  std::string own;
  if (code >= 2000 && code < 3000) {
    own = OneLine(ZREXT_GetLastErr());
    if (!own.empty()) own = "tester: " + own;
  } else if (code >= 1000 && code < 2000) {
    own = OneLine(hndl_->errorText);
    if (!own.empty()) own = "instrument: " + own;
  }
  if (!own.empty() && text.find(own.substr(own.find(' ') + 1)) == std::string::npos) {
    text += "; " + own;
  }
  throw ToolError(text);
}

void Session::Versions(std::string& library, std::string& tester) const {
  char text[512];
  if (ZR6050EXT_GetVersion(text, static_cast<int>(sizeof text)) != 0) return;
  // One line per component: "ZR6050Ext: 1.9.0.35 (2012-3-12)", "ZRapiExt: ...".
  std::string all = text;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(": ");
    if (colon != std::string::npos) {
      const std::string name = line.substr(0, colon);
      (name == "ZR6050Ext" ? library : tester) = line.substr(colon + 2);
    }
    start = end + 1;
  }
}

}  // namespace zrcli
