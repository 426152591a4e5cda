// The 802.11b analyses of one capture as the instrument API's result
// objects: zrapiResult11b and zrapiResultPowerRamp (the meaning of each
// member is documented in link/zrapi.h).
#ifndef ZREMU_INSTRUMENT_DSSS_RESULT_H
#define ZREMU_INSTRUMENT_DSSS_RESULT_H

#include <memory>

#include "wlan/dsss/dsss_analysis.h"
#include "zrapi.h"

namespace emu::wlan::dsss {

RxSettings SettingsOf(const zrapiAnalysis11b& analysis);

// Analyses the capture's first packet and fills every member of the result.
// Throws dsp::AnalysisFailure as AnalyzePacket does.
std::unique_ptr<zrapiResult11b> AnalyzeDsssCapture(const zrapiCapture& capture, const zrapiAnalysis11b& analysis);

// The power ramp of the capture's first burst. Throws dsp::AnalysisFailure
// (code 12 for the OFDM ramp, which this analyser does not measure).
std::unique_ptr<zrapiResultPowerRamp> AnalyzePowerRampCapture(const zrapiCapture& capture,
                                                              const zrapiAnalysisPowerRamp& analysis);

}  // namespace emu::wlan::dsss

#endif
