#include "progress.h"

#include <cstdio>
#include <unistd.h>

namespace zrcli {

Progress::Progress(int steps) : steps_(steps > 0 ? steps : 1), shown_(isatty(STDERR_FILENO) != 0) {}

Progress::~Progress() { Clear(); }

void Progress::Clear() {
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

void Progress::Step(const std::string& label) {
  if (!shown_) return;
  Draw(label);
  if (done_ < steps_) ++done_;
}

void Progress::Draw(const std::string& label) const {
  constexpr int kWidth = 30;
  const int filled = done_ * kWidth / steps_;
  char bar[kWidth + 1];
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = '\0';
  std::fprintf(stderr, "\r\033[K[%s] %d/%d %.40s", bar, done_, steps_, label.c_str());
  std::fflush(stderr);
}

}  // namespace zrcli
