// Pictures of a run, drawn by gnuplot: the data go through files, the output
// name into a quoted gnuplot string, and nothing through a shell.
#ifndef ZR6050EXT_TOOLS_CLI_PLOT_H
#define ZR6050EXT_TOOLS_CLI_PLOT_H

#include <string>
#include <vector>

namespace zrcli {

struct Series {
  std::string name;
  std::vector<double> x;
  std::vector<double> y;
  // gnuplot style: "lines", "points", "linespoints", "steps"; "crosses":
  // large crosses for reference points
  std::string style = "lines";
  std::string color = "#1f77b4";
};

struct Marker {
  double x;
  double y;
  std::string text;
};

struct Panel {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  std::vector<Series> series;
  std::vector<Marker> markers;
  bool logY = false;       // a logarithmic y axis (PER)
  bool integerX = false;   // x ticks on whole numbers only (symbols)
  bool equalAxes = false;  // constellations: one unit is as long on both axes
  double yMin = 0.0, yMax = 0.0;  // both 0: gnuplot chooses; with equalAxes the x range too
};

// Renders the panels one above the other (two columns from three panels on)
// into `file`, PNG or SVG by its extension. Throws ToolError for another
// extension, a name gnuplot cannot take, or a failed gnuplot run.
void RenderPlot(const std::string& file, const std::vector<Panel>& panels);

// Before a run: the --plot name's extension, its folder, and gnuplot itself.
void CheckPlotOutput(const std::string& file);

}  // namespace zrcli

#endif
