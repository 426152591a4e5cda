// A progress bar on standard error for work that takes more than a moment:
// drawn only when standard error is a terminal, so logs and pipes stay clean.
#ifndef ZR6050EXT_TOOLS_CLI_PROGRESS_H
#define ZR6050EXT_TOOLS_CLI_PROGRESS_H

#include <string>

namespace zrcli {

class Progress {
 public:
  explicit Progress(int steps);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Shows that the next step, `label`, has begun.
  void Step(const std::string& label);
  // Takes the bar off the terminal before the results print.
  void Clear();

 private:
  void Draw(const std::string& label) const;
  int steps_;
  int done_ = 0;
  bool shown_;
};

}  // namespace zrcli

#endif
