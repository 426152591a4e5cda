// Processor time of the calling thread, and the median of timings: the
// benchmarks that compare two computations time both in the thread's
// processor time, so that a machine shared with other work slows each alike.
#ifndef ZR_BENCH_THREAD_TIME_H
#define ZR_BENCH_THREAD_TIME_H

#include <algorithm>
#include <ctime>
#include <vector>

namespace zrbench {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace zrbench

#endif
