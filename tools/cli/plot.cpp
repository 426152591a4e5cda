#include "plot.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "interrupt.h"
#include "output_files.h"
#include "tool_error.h"

extern char** environ;

namespace zrcli {
namespace {

namespace fs = std::filesystem;

// A gnuplot string in single quotes: a quote inside is written twice, and
// no other character is special there.
std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += (c == '\'') ? std::string("''") : std::string(1, c);
  return q + "'";
}

std::string Extension(const std::string& file) {
  std::string ext = fs::path(file).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "zr6050ext-plot-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw ToolError("cannot make a scratch folder for the plot");
    path_ = pattern;
    guard_ = std::make_unique<TemporaryPath>(path_.string());
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  std::unique_ptr<TemporaryPath> guard_;
};

void RunGnuplot(const fs::path& script) {
  const std::string program = "gnuplot";
  std::string scriptPath = script.string();
  char* argv[] = {const_cast<char*>(program.c_str()), scriptPath.data(), nullptr};
  // The child starts with no signal blocked (this program blocks Ctrl-C for
  // its watcher thread) and with nothing to read on its standard input.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, program.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw ToolError("cannot run gnuplot (install Debian's gnuplot-nox)");
  RegisterChild(pid);
  int status = 0;
  const pid_t waited = waitpid(pid, &status, 0);
  UnregisterChild(pid);
  if (waited < 0 || !WIFEXITED(status)) throw ToolError("gnuplot did not finish");
  if (WEXITSTATUS(status) == 127) throw ToolError("cannot run gnuplot (install Debian's gnuplot-nox)");
  if (WEXITSTATUS(status) != 0) throw ToolError("gnuplot failed to draw the plot");
}

}  // namespace

void RenderPlot(const std::string& file, const std::vector<Panel>& panels) {
  const std::string ext = Extension(file);
  if (ext != ".png" && ext != ".svg") throw ToolError("--plot takes a .png or .svg file name: " + file);
  for (char c : file) {
    if (static_cast<unsigned char>(c) < 0x20) throw ToolError("--plot: the file name holds a control character");
  }
  if (panels.empty()) throw ToolError("--plot: this run has nothing to draw");

  ScratchFolder scratch;
  const int columns = panels.size() >= 3 ? 2 : 1;
  const int rows = static_cast<int>((panels.size() + columns - 1) / columns);
  const int width = 900 * columns;
  const int height = 520 * rows;

  std::ofstream script(scratch.Path() / "plot.gp");
  if (ext == ".png") {
    script << "set terminal pngcairo size " << width << "," << height << " font 'Sans,10'\n";
  } else {
    script << "set terminal svg size " << width << "," << height << " font 'Sans,10' background '#ffffff'\n";
  }
  // Drawn into a temporary file beside the picture and renamed when whole.
  const fs::path final = fs::absolute(file);
  const fs::path drawing = final.parent_path() / ("." + final.filename().string() + ".tmp-" + std::to_string(getpid()));
  TemporaryPath drawingGuard(drawing.string());
  script << "set output " << Quoted(drawing.string()) << "\n";
  script << "set grid\nset key inside top right opaque box\n";
  script << "set multiplot layout " << rows << "," << columns << "\n";
  int fileNumber = 0;
  for (const Panel& panel : panels) {
    script << "unset label\nunset logscale\nset xtics autofreq\nset size ratio 0\nset autoscale\n"
              "set key inside top right opaque box\n";
    if (panel.logY) script << "set logscale y\n";
    if (panel.integerX) {
      double last = 0.0;
      for (const Series& s : panel.series) {
        for (double x : s.x) last = std::max(last, x);
      }
      script << (last <= 20.0 ? "set xtics 1\n" : "set xtics autofreq\n") << "set format x '%.0f'\n";
    } else {
      script << "set format x '% h'\n";
    }
    script << "set title " << Quoted(panel.title) << "\n";
    script << "set xlabel " << Quoted(panel.xLabel) << "\nset ylabel " << Quoted(panel.yLabel) << "\n";
    if (panel.equalAxes) script << "set size ratio -1\nset key outside right top\n";
    if (panel.yMin != 0.0 || panel.yMax != 0.0) {
      script << "set offsets 0,0,0,0\nset yrange [" << panel.yMin << ":" << panel.yMax << "]\n";
      if (panel.equalAxes) script << "set xrange [" << panel.yMin << ":" << panel.yMax << "]\n";
    } else {
      // Room above the highest trace for the labels of the marked points.
      script << "set offsets 0,0,6,2\n";
    }
    int labelTag = 1;
    for (const Marker& m : panel.markers) {
      // Labels right of a point left of zero and left of one right of it,
      // so that both ends of a spectrum keep theirs inside the frame.
      script << "set label " << labelTag++ << " " << Quoted(m.text) << " at " << m.x << "," << m.y
             << (m.x > 0 ? " right" : " left") << " point pointtype 7 pointsize 1 lc rgb '#d62728' offset "
             << (m.x > 0 ? "-0.8" : "0.8") << ",0.8 front\n";
    }
    std::string plot = "plot ";
    bool first = true;
    for (const Series& s : panel.series) {
      const fs::path data = scratch.Path() / ("series" + std::to_string(fileNumber++) + ".dat");
      std::ofstream out(data);
      out.precision(10);
      for (std::size_t i = 0; i < s.x.size() && i < s.y.size(); ++i) out << s.x[i] << " " << s.y[i] << "\n";
      if (!out) throw ToolError("cannot write the plot data");
      std::string style = s.style + " lc rgb " + Quoted(s.color) + " linewidth 1.5";
      if (s.style == "points") style = "points lc rgb " + Quoted(s.color) + " pointtype 7 pointsize 0.4";
      if (s.style == "crosses") style = "points lc rgb " + Quoted(s.color) + " pointtype 2 pointsize 1.2 linewidth 1.5";
      plot += (first ? "" : ", ") + Quoted(data.string()) + " using 1:2 with " + style + " title " + Quoted(s.name);
      first = false;
    }
    script << plot << "\n";
  }
  script << "unset multiplot\nset output\n";
  script.close();
  if (!script) throw ToolError("cannot write the gnuplot script");
  try {
    RunGnuplot(scratch.Path() / "plot.gp");
  } catch (...) {
    std::error_code ignored;
    fs::remove(drawing, ignored);
    throw;
  }
  std::error_code renamed;
  fs::rename(drawing, final, renamed);
  if (renamed) {
    fs::remove(drawing, renamed);
    throw ToolError("writing " + file + ": " + renamed.message());
  }
}

void CheckPlotOutput(const std::string& file) {
  const std::string ext = Extension(file);
  if (ext != ".png" && ext != ".svg") throw ToolError("--plot takes a .png or .svg file name: " + file);
  CheckOutputPath("--plot", file);
  CheckProgram("gnuplot", "install Debian's gnuplot-nox, or leave out --plot");
}

}  // namespace zrcli
