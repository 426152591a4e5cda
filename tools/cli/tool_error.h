// Failures of the command-line front end. A ToolError ends the command with
// exit status 2 and its text as one line on standard error.
#ifndef ZR6050EXT_TOOLS_CLI_TOOL_ERROR_H
#define ZR6050EXT_TOOLS_CLI_TOOL_ERROR_H

#include <stdexcept>
#include <string>

namespace zrcli {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& text) : std::runtime_error(text) {}
};

// Exit statuses of every subcommand.
inline constexpr int kExitPass = 0;
inline constexpr int kExitFail = 1;
inline constexpr int kExitError = 2;

}  // namespace zrcli

#endif
