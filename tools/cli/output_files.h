// The files a run writes: checked before anything is measured, written
// whole under a temporary name and renamed, so a failure or an interrupt
// leaves the old file or the new one, never half of one.
#ifndef ZR6050EXT_TOOLS_CLI_OUTPUT_FILES_H
#define ZR6050EXT_TOOLS_CLI_OUTPUT_FILES_H

#include <string>

namespace zrcli {

// Throws ToolError "OPTION FILE: REASON" when the file could not be written:
// an empty name, a folder that does not exist or is not writable, a name
// that is a folder, a file that is read-only. Watches the file's folder for
// partial files on an interrupt. Nothing is created.
void CheckOutputPath(const std::string& option, const std::string& path);

// Throws ToolError when `program` is not an executable on PATH.
void CheckProgram(const std::string& program, const std::string& installHint);

// Writes `content` to `path` through a temporary file beside it and a
// rename. Throws ToolError "writing FILE: REASON" with the system's reason.
void WriteWhole(const std::string& path, const std::string& content);

// The system's reason for the last failed call, "No such file or directory".
std::string SystemReason(int error);

}  // namespace zrcli

#endif
