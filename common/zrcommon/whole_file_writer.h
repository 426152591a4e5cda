// A file that appears under its name only when it is whole.
//
// The bytes go to a temporary file in the same folder (so the final step is
// a rename within one file system, which the system does in one step). On
// Commit they are flushed to the disk and the temporary file is renamed over
// the final name, replacing a previous file of that name. A process killed
// before that, a full disk or a failed write leaves the final name as it was
// (the previous file, or none); a writer destroyed without Commit removes its
// temporary file. A process killed while writing leaves a stray
// "<name>.partial-*" beside the final name, never a truncated file under it.
#ifndef ZRCOMMON_WHOLE_FILE_WRITER_H
#define ZRCOMMON_WHOLE_FILE_WRITER_H

#include <cstdio>
#include <string>

namespace zrcommon {

class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;
  ~WholeFileWriter();

  enum class Mode { kBinary, kText };
  // Creates the temporary file for `finalName`. Text mode writes a newline
  // as the platform's line end (CR LF on Windows). False with the reason in
  // `error`.
  bool Open(const std::string& finalName, std::string& error, Mode mode = Mode::kBinary);
  std::FILE* File() const { return file_; }
  // Flushes, closes and renames the temporary file to the final name. False
  // with the reason when any of it fails; the temporary file is removed and
  // the final name left as it was.
  bool Commit(std::string& error);

 private:
  void Discard();

  std::FILE* file_ = nullptr;
  std::string finalName_;
  std::string temporaryName_;
};

}  // namespace zrcommon

#endif
