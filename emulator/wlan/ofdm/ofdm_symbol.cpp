#include "wlan/ofdm/ofdm_symbol.h"

#include "dsp/fft.h"
#include "wlan/ofdm/ofdm_params.h"

namespace emu::phy::ofdm {

FrequencySymbol AssembleSymbol(std::span<const std::complex<double>> dataPoints, int pilotPolarity) {
  FrequencySymbol bins{};
  for (std::size_t i = 0; i < kDataSubcarriers.size() && i < dataPoints.size(); ++i)
    bins[static_cast<std::size_t>(FftBin(kDataSubcarriers[i]))] = dataPoints[i];
  for (std::size_t i = 0; i < kPilotSubcarriers.size(); ++i)
    bins[static_cast<std::size_t>(FftBin(kPilotSubcarriers[i]))] = kPilotValues[i] * pilotPolarity;
  return bins;
}

void AppendField(Samples& packet, const FrequencySymbol& bins, int guard, int length, bool windowing) {
  static const dsp::FftPlan plan(kFftSize);
  FrequencySymbol period = bins;
  plan.Inverse(period.data());  // x[n] = 1/64 sum_k X_k e^{j 2 pi k n / 64}
  const int total = windowing ? length + 1 : length;
  const std::size_t start = windowing && !packet.empty() ? packet.size() - 1 : packet.size();
  packet.resize(start + static_cast<std::size_t>(total));
  for (int n = 0; n < total; ++n) {
    // Sample n of the field is sample n - guard of the periodic symbol.
    const int at = ((n - guard) % kFftSize + kFftSize) % kFftSize;
    std::complex<double> v = period[static_cast<std::size_t>(at)];
    if (windowing && (n == 0 || n == length)) v *= 0.5;
    packet[start + static_cast<std::size_t>(n)] += v;
  }
}

FrequencySymbol ShortTrainingSymbol() {
  FrequencySymbol bins{};
  for (int k = -26; k <= 26; ++k) bins[static_cast<std::size_t>(FftBin(k))] = ShortTraining(k);
  return bins;
}

FrequencySymbol LongTrainingSymbol() {
  FrequencySymbol bins{};
  for (int k = -26; k <= 26; ++k)
    bins[static_cast<std::size_t>(FftBin(k))] = kLongTraining[static_cast<std::size_t>(k + 26)];
  return bins;
}

}  // namespace emu::phy::ofdm
