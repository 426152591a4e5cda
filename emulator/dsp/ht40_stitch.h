// Joins the spectra of the three bands of an HT40 capture into one spectrum
// around the channel centre.
#ifndef ZREMU_DSP_HT40_STITCH_H
#define ZREMU_DSP_HT40_STITCH_H

#include "dsp/spectrum_analysis.h"

namespace emu::dsp {

// bands[b] is the spectrum of a band whose centre lies offsetsHz[b] from the
// channel centre (frequencies of each spectrum relative to its own centre;
// all computed with the same settings, so with one bin spacing). The result
// covers from the lowest band's lower edge to the highest band's upper edge
// on the bin grid of the channel centre; each point is taken from the band
// whose centre is nearest, at that band's nearest bin, since a band is most
// faithful near its own centre (no filter roll-off, no image). Bandwidths,
// segments and warnings come from the bands (a warning of any band counts).
// A band with an empty trace is left out; with all empty the result is empty.
Spectrum StitchBands(const Spectrum* bands, const double* offsetsHz, int bandCount);

}  // namespace emu::dsp

#endif
