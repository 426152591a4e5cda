#include "instrument/bluetooth_result.h"

#include <string>
#include <vector>

#include "bluetooth/bt_analysis.h"
#include "instrument/overrange.h"

namespace emu {
namespace {

void Optional(zrapiMeasurement& m, const std::optional<double>& v) {
  if (v) m.AssignScalar(*v);
}

std::vector<double> BitsAsDoubles(const std::vector<std::uint8_t>& bits) {
  return std::vector<double>(bits.begin(), bits.end());
}

template <typename T>
std::vector<double> Each(const std::vector<bt::BurstPower>& bursts, T value) {
  std::vector<double> out;
  for (const bt::BurstPower& b : bursts) out.push_back(value(b));
  return out;
}

void FillEdr(zrapiResultBluetooth& r, const bt::BluetoothAnalysis& a) {
  if (!a.edr) return;
  const bt::EdrFigures& e = *a.edr;
  r.EdrEVMvalid.AssignScalar(e.symbols > 1 ? 1.0 : 0.0);
  if (e.symbols <= 1) return;
  r.EdrEVMAv.AssignScalar(e.rmsDevm);
  r.EdrEVMpk.AssignScalar(e.peakDevm);
  r.EdrprobEVM99pass.AssignScalar(e.devm99);
  r.EdrEVMvsTime.Assign(e.symbolDevm);
  std::vector<double> blockHz;
  for (double w : e.blockOmega0) blockHz.push_back(w + a.freqEstHeaderHz);
  r.EdrFreqvsTime.Assign(blockHz);
  r.EdrFreqvsTimeLength.AssignScalar(static_cast<double>(blockHz.size()));
  r.EdrOmegaI.AssignScalar(a.freqEstHeaderHz);
  r.EdrExtremeOmega0.AssignScalar(e.omega0Extreme);
  r.EdrExtremeOmegaI0.AssignScalar(e.omegaI0Extreme);
  r.EdrFreqExtremeEdronly.AssignScalar(e.edrOnlyExtreme);
  Optional(r.EdrPowDiffdB, a.edrRelativePowerDb);
  r.maxPowerEdrDbm.AssignScalar(a.edrMaxPowerDbm);
}

void FillLe(zrapiResultBluetooth& r, const bt::BluetoothAnalysis& a) {
  if (!a.le) {
    r.leMsg = r.Text("not an LE packet");
    return;
  }
  const bt::LeFigures& le = *a.le;
  r.leValid.AssignScalar(1.0);
  r.leFreqOffset.AssignScalar(le.offsetHz);
  if (a.deltaF1) r.leDeltaF1Avg.AssignScalar(a.deltaF1->average);
  if (a.deltaF2) {
    r.leDeltaF2Max.AssignScalar(a.deltaF2->max999);
    r.leDeltaF2Avg.AssignScalar(a.deltaF2->average);
    r.leBelow185F2Max.AssignScalar(static_cast<double>(a.deltaF2->below));
  }
  if (!le.fnHz.empty()) r.leFn.Assign(le.fnHz);
  Optional(r.leFnMax, le.fnMaxHz);
  Optional(r.leDeltaF0FnMax, le.deltaF0FnMaxHz);
  Optional(r.leDeltaF1F0, le.deltaF1F0Hz);
  Optional(r.leDeltaFnFn_5Max, le.deltaFnFn5MaxHz);
  r.leFreqDevSyncAv.AssignScalar(le.syncDeviationHz);
  if (le.pduLength >= 0) r.lePduLength.AssignScalar(static_cast<double>(le.pduLength));
  if (le.crcOk) r.leIsCrcOk.AssignScalar(*le.crcOk ? 1.0 : 0.0);
  r.leMaxPowerDbm.AssignScalar(a.maxPowerDbm);
  r.lePreambleSeq.Assign(BitsAsDoubles(le.preamble));
  r.leSyncWordSeq.Assign(BitsAsDoubles(le.accessAddressBits));
  r.lePduHeaderSeq.Assign(BitsAsDoubles(le.pduHeader));
  r.lePduLengthSeq.Assign(BitsAsDoubles(le.lengthBits));
  r.lePayloadSeq.Assign(BitsAsDoubles(le.payload));
  if (!le.crc.empty()) r.leCrcSeq.Assign(BitsAsDoubles(le.crc));
  r.leMsg = r.Text(a.caution.empty() ? std::string("No message") : a.caution);
}

}  // namespace

std::unique_ptr<zrapiResultBluetooth> AnalyzeBluetoothCapture(const zrapiCapture& capture,
                                                              const zrapiAnalysisBluetooth& analysis) {
  const bt::BluetoothAnalysis a =
      bt::AnalyseBluetooth(capture.realSamples, capture.imagSamples, static_cast<std::size_t>(capture.numSamples),
                           capture.sampleRate, analysis.dataRateMbps, analysis.acpRange);
  auto r = std::make_unique<zrapiResultBluetooth>();
  std::string caution = a.caution;
  if (CaptureClipped(capture)) caution += caution.empty() ? kOverrangeText : std::string("; ") + kOverrangeText;
  r->sCaution = r->Text(caution.empty() ? std::string("No message") : caution);
  r->analysisType = r->Text(a.analysisType);
  r->versionString = r->Text("virtual tester Bluetooth analysis 1");
  r->acpErrValid = a.acpValid ? 1 : 0;
  r->acpErrMsg = r->Text(a.acpMessage.empty() ? std::string("No message") : a.acpMessage);
  r->dataRateDetect = a.dataRateDetect;
  r->validInput.AssignScalar(1.0);

  // Per burst of the capture.
  r->P_av_each_burst.Assign(Each(a.bursts, [](const bt::BurstPower& b) { return b.averageDbm; }));
  r->P_pk_each_burst.Assign(Each(a.bursts, [](const bt::BurstPower& b) { return b.peakDbm; }));
  r->complete_burst.Assign(Each(a.bursts, [](const bt::BurstPower& b) { return b.complete ? 1.0 : 0.0; }));
  r->start_sec.Assign(Each(a.bursts, [](const bt::BurstPower& b) { return b.startSec; }));
  r->stop_sec.Assign(Each(a.bursts, [](const bt::BurstPower& b) { return b.stopSec; }));
  std::vector<double> valid(a.bursts.size(), 0.0);
  valid[a.analysedBurst] = 1.0;
  r->valid.Assign(valid);

  // The analysed packet.
  const auto start = static_cast<double>(a.packetStartSample);
  r->freq_est.AssignScalar(a.freqEstHz);
  r->freqEstPacketPointer.AssignScalar(start);
  r->freq_estHeader.AssignScalar(a.freqEstHeaderHz);
  if (a.driftHz) {
    r->freq_drift.AssignScalar(*a.driftHz);
    r->freqDriftPacketPointer.AssignScalar(start);
  }
  Optional(r->maxfreqDriftRate, a.maxDriftRateHzPerUs);
  Optional(r->bandwidth20dB, a.bandwidth20dBHz);
  if (!a.le) {
    if (a.deltaF1) r->deltaF1Average.AssignScalar(a.deltaF1->average);
    if (a.deltaF2) {
      r->deltaF2Max.AssignScalar(a.deltaF2->max999);
      r->deltaF2Average.AssignScalar(a.deltaF2->average);
    }
  }
  if (a.deltaF2Access) {
    r->deltaF2MaxAccess.AssignScalar(a.deltaF2Access->max999);
    r->deltaF2AvAccess.AssignScalar(a.deltaF2Access->average);
  }
  r->freq_deviation.AssignScalar(a.deviationHz);
  r->freq_deviationpktopk.AssignScalar(a.deviationPkPkHz);
  r->freqDeviationPointer.AssignScalar(start);
  if (a.payloadErrors) r->payloadErrors.AssignScalar(static_cast<double>(*a.payloadErrors));
  if (a.acpValid) r->maxPowerAcpDbm.Assign(a.acpDbm);
  r->meanNoGapPowerCenterDbm.AssignScalar(a.centreChannelDbm);
  r->sequenceDefinition.Assign(a.sequence);
  FillEdr(*r, a);
  FillLe(*r, a);
  return r;
}

}  // namespace emu
