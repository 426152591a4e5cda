// The 802.11a/g analysis of one capture as the instrument API's result
// object (zrapiResultOFDM; the meaning of each member is documented in
// link/zrapi.h).
#ifndef ZREMU_INSTRUMENT_OFDM_RESULT_H
#define ZREMU_INSTRUMENT_OFDM_RESULT_H

#include <memory>

#include "wlan/ofdm/legacy_analysis.h"
#include "zrapi.h"

namespace emu::dsp::ofdm {

// The settings of the analysis object as plain values.
RxSettings SettingsOf(const zrapiAnalysisOFDM& analysis);

// Analyses the capture's first packet and fills every member of the result.
// Throws AnalysisFailure as AnalyzePacket does.
std::unique_ptr<zrapiResultOFDM> AnalyzeOfdmCapture(const zrapiCapture& capture,
                                                    const zrapiAnalysisOFDM& analysis);

}  // namespace emu::dsp::ofdm

#endif
