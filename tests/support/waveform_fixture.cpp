/*
 * Writes test burst files through the emulator and builds tone and noise burst shapes. It also
 * checks the settings the emulator last applied for a playback against expected values.
 */
#include "support/waveform_fixture.h"

#include <gtest/gtest.h>

#include "instrument/instrument_state.h"


std::string WaveformFixture::Burst(const std::string& file, const ZREMU_BurstShape& shape) {
  // EXPECT rather than ASSERT, so a failed write is reported and the caller still gets the name.
  EXPECT_EQ(ZREMU_WriteBurstFile(file.c_str(), &shape), 0) << file;
  return file;
}

ZREMU_BurstShape WaveformFixture::Tone(double levelDbm, int head, int burst, int tail) {
  return {ZREMU_BURST_TONE, levelDbm, 1e6, head, burst, tail, 0};
}

ZREMU_BurstShape WaveformFixture::Noise(double levelDbm, int head, int burst, int tail, unsigned seed) {
  return {ZREMU_BURST_NOISE, levelDbm, 0.0, head, burst, tail, seed};
}

void WaveformFixture::ExpectAppliedPlayback(double freqHz, int vsgPort, int vsaPort,
                                            double levelDbm) const {
  // Reads the emulator's applied state behind the handle, and checks only its first VSG and VSA
  // entries.
  const zrEmuInstrument& applied = *hndl->emu;
  EXPECT_EQ(applied.appliedTx.rfFreqHz, freqHz);
  EXPECT_EQ(applied.appliedRx.rfFreqHz, freqHz);
  EXPECT_EQ(applied.appliedTx.vsg[0].port, vsgPort);
  EXPECT_EQ(applied.appliedRx.vsa[0].port, vsaPort);
  EXPECT_EQ(applied.appliedTx.vsg[0].rfGainDb, levelDbm);
}
