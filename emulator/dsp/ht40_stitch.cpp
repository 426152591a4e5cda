/*
 * Builds one spectrum for an HT40 capture from per-band spectra. The first band with a trace
 * supplies the bin spacing and bandwidths. All non-empty bands set the covered range, the smallest
 * segment count and the warning. Each output point on the common grid is copied from the band
 * whose centre is nearest.
 */
#include "dsp/ht40_stitch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace emu::dsp {

Spectrum StitchBands(const Spectrum* bands, const double* offsetsHz, int bandCount) {
  Spectrum joined;
  // A band with no trace takes no part: its neighbours cover what they can.
  int reference = 0;
  while (reference < bandCount && bands[reference].freqHz.empty()) ++reference;
  if (reference >= bandCount) return joined;
  // Every band is taken to share this spacing. The output grid is the integer multiples of it, so
  // the channel centre lies on the grid.
  const double step = bands[reference].binSpacingHz;
  joined.binSpacingHz = step;
  joined.resBwHz = bands[reference].resBwHz;
  joined.noiseBwHz = bands[reference].noiseBwHz;
  joined.videoBwHz = bands[reference].videoBwHz;
  joined.segments = bands[reference].segments;

  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  for (int b = 0; b < bandCount; ++b) {
    const Spectrum& band = bands[b];
    if (band.freqHz.empty()) continue;
    low = std::min(low, offsetsHz[b] + band.freqHz.front());
    high = std::max(high, offsetsHz[b] + band.freqHz.back());
    joined.segments = std::min(joined.segments, band.segments);
    if (band.warning) {
      joined.warning = true;
      if (joined.note.empty()) joined.note = band.note;
    }
  }

  // The 1e-9 slack keeps an edge that falls on a grid point, up to rounding, inside the range. For
  // example, a quotient of -99.9999999996 still gives bin -100.
  const long long first = static_cast<long long>(std::ceil(low / step - 1e-9));
  const long long last = static_cast<long long>(std::floor(high / step + 1e-9));
  joined.freqHz.reserve(static_cast<std::size_t>(last - first + 1));
  joined.powerDbm.reserve(static_cast<std::size_t>(last - first + 1));
  for (long long k = first; k <= last; ++k) {
    const double f = static_cast<double>(k) * step;
    // Bands compete by the distance from f to their centre offset, not by whether f lies inside
    // their trace. The comparison is strict, so a tie keeps the lower index.
    int nearest = reference;
    for (int b = reference + 1; b < bandCount; ++b) {
      if (!bands[b].freqHz.empty() && std::fabs(f - offsetsHz[b]) < std::fabs(f - offsetsHz[nearest])) {
        nearest = b;
      }
    }
    const Spectrum& band = bands[nearest];
    const long long lastIndex = static_cast<long long>(band.freqHz.size()) - 1;
    // Clamping makes a grid point beyond the band's trace repeat its edge value. For example, with
    // step 312500, front -10 MHz, offset +20 MHz and f 9.6875 MHz, the rounded index is -1, which
    // becomes 0.
    const long long index = std::clamp<long long>(
        std::llround((f - offsetsHz[nearest] - band.freqHz.front()) / step), 0, lastIndex);
    joined.freqHz.push_back(f);
    joined.powerDbm.push_back(band.powerDbm[static_cast<std::size_t>(index)]);
  }
  return joined;
}

}  // namespace emu::dsp
