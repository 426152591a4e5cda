#include "interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace zrcli {
namespace {

namespace fs = std::filesystem;

struct Registry {
  std::mutex mutex;
  std::string stage = "starting";
  std::vector<std::string> temporaries;
  std::set<std::string> folders;
  std::vector<pid_t> children;
};

Registry& State() {
  static Registry* registry = new Registry;  // outlives every thread; never destroyed
  return *registry;
}

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

[[noreturn]] void StopRun(int signal) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (pid_t child : r.children) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  std::error_code ignored;
  for (const std::string& path : r.temporaries) fs::remove_all(path, ignored);
  const std::string mark = ".partial-" + std::to_string(getpid()) + "-";
  for (const std::string& folder : r.folders) {
    for (fs::directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored)) {
      if (it->path().filename().string().find(mark) != std::string::npos) fs::remove(it->path(), ignored);
    }
    ignored.clear();
  }
  std::fprintf(stderr, "\r\033[Kzr6050ext: %s while %s; stopped, no file left half written\n",
               signal == SIGTERM ? "terminated" : "interrupted", r.stage.c_str());
  std::fflush(stderr);
  std::fflush(stdout);
  _exit(kExitInterrupted);
}

}  // namespace

void InstallInterruptHandling() {
  const sigset_t set = StopSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    StopRun(signal);
  }).detach();
}

void SetStage(const std::string& stage) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.stage = stage;
}

TemporaryPath::TemporaryPath(std::string path) : path_(std::move(path)) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.temporaries.push_back(path_);
}

TemporaryPath::~TemporaryPath() {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.temporaries.erase(std::remove(r.temporaries.begin(), r.temporaries.end(), path_), r.temporaries.end());
}

void WatchOutputFolder(const std::string& folder) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.folders.insert(folder.empty() ? std::string(".") : folder);
}

void RegisterChild(pid_t pid) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.children.push_back(pid);
}

void UnregisterChild(pid_t pid) {
  Registry& r = State();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.children.erase(std::remove(r.children.begin(), r.children.end(), pid), r.children.end());
}

}  // namespace zrcli
