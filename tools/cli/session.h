// One run of the extension library on a virtual tester: a connected handle,
// the library started on it, and stopped again at the end.
#ifndef ZR6050EXT_TOOLS_CLI_SESSION_H
#define ZR6050EXT_TOOLS_CLI_SESSION_H

#include <string>

#include "zrapi.h"

namespace zrcli {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  zrapiHndl* Handle() const { return hndl_; }

  // Throws a ToolError when an export returned a non-zero code: "<what>
  // failed (code N): <library's text>", followed by the extension API's own
  // last error for its codes (2000 + n) and the instrument's error text for
  // the instrument API's (1000 + n), when the library's text does not already
  // carry it. Every line break becomes "; ", so the error stays one line.
  void Check(int code, const std::string& what) const;

  // The library's and the tester's version lines, "1.9.0.35 (2012-3-12)".
  void Versions(std::string& library, std::string& tester) const;

 private:
  zrapiHndl* hndl_ = nullptr;
  bool started_ = false;
};

// The text with its line breaks joined into one line and trailing blanks cut.
std::string OneLine(const std::string& text);

}  // namespace zrcli

#endif
