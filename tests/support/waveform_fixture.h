// Fixture for the waveform, playback and PER tests: the library started on a
// virtual tester (TesterFixture), with test burst files written on request.
#ifndef ZR_TESTS_SUPPORT_WAVEFORM_FIXTURE_H
#define ZR_TESTS_SUPPORT_WAVEFORM_FIXTURE_H

#include <string>

#include "control/zremu_waveform.h"
#include "support/tester_fixture.h"

class WaveformFixture : public TesterFixture {
 protected:
  // A burst of head + burst + tail samples at 80 MS/s in the capture-file
  // format; returns the file name.
  static std::string Burst(const std::string& file, const ZREMU_BurstShape& shape);
  static ZREMU_BurstShape Tone(double levelDbm, int head, int burst, int tail);
  static ZREMU_BurstShape Noise(double levelDbm, int head, int burst, int tail, unsigned seed = 1);
  // Checks what SetTxRx last applied: generator and analyser both on freqHz,
  // the generator on vsgPort at levelDbm, the analyser on vsaPort.
  void ExpectAppliedPlayback(double freqHz, int vsgPort, int vsaPort, double levelDbm) const;
};

#endif
