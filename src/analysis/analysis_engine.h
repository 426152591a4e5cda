// The analysis engine: cuts the last capture into packets, analyses each
// packet on the instrument, files every result and runs the follow-up of the
// analysis type (data-rate check, spectral-flatness or mask verdict).
#ifndef ZR6050EXT_ANALYSIS_ANALYSIS_ENGINE_H
#define ZR6050EXT_ANALYSIS_ANALYSIS_ENGINE_H

class zrapiAnalysis;

namespace zr6050ext {

// Runs `analysis` (null only for ANALYSIS_POWER_LTS) of AnalysisEnum `type`
// over every packet of the last multi-packet capture, or of the last
// multi-analysis capture when no multi-packet capture holds packets. Reports
// like an export: clears the error state, returns 0 or the code of the first
// failure with its message in the context. Leaves the analysis selected in
// the handle's currentAnalysis (the caller clears it).
int RunAnalysisEngine(zrapiAnalysis* analysis, int type);

// After an analysis of a multi-packet capture: code 19 when a packet's data
// rate is missing or differs from packet 0's (802.11a/g, 802.11n, 802.11b
// types); 0 otherwise. Reports like an export.
int CheckDataRateConsistency(int type);

}  // namespace zr6050ext

#endif
