// The signals a command names: standard, rate, channel, and the limits the
// IEEE 802.11 and Bluetooth standards set for them.
#ifndef ZR6050EXT_TOOLS_CLI_STANDARDS_H
#define ZR6050EXT_TOOLS_CLI_STANDARDS_H

#include <optional>
#include <string>
#include <vector>

namespace zrcli {

enum class Family { kDsss, kOfdm, kHt, kBluetooth };

struct Signal {
  std::string standard;   // "11a", "11b", "11g", "11n" or "bt"
  Family family = Family::kOfdm;
  int rateIndex = 0;      // data-rate index of the library: 0..52
  std::string rateText;   // "54 Mbit/s", "MCS 7", ...
  double rateMbps = 0.0;  // 802.11a/b/g and Bluetooth data rate
  double freqMHz = 0.0;
  int channel = 0;        // 0 when given as a frequency
};

// Resolves the options of a command. rateMbps 0 and mcs -1 pick the
// standard's highest basic rate; channel -1 and freqMHz 0 pick the
// standard's first channel. Throws ToolError with the accepted values when a standard,
// rate, MCS or channel does not exist.
Signal ResolveSignal(const std::string& standard, double rateMbps, int mcs, int channel,
                     double freqMHz);

// Limits of a 20 MHz transmission at the signal's rate, when the standard
// sets one: relative constellation error (dB) and minimum receiver input
// sensitivity at 10 % PER (dBm).
std::optional<double> EvmLimitDb(const Signal& signal);
std::optional<double> SensitivityLimitDbm(const Signal& signal);
// Transmit centre frequency tolerance, ppm.
std::optional<double> FrequencyTolerancePpm(const Signal& signal);

// Air time of an 802.11a/g packet, µs: preamble and SIGNAL (20 us) and
// 4 us DATA symbols carrying SERVICE (16 bits), the PSDU and the tail (6
// bits), padded to whole symbols (IEEE 802.11, 17.3.5.4 and 17.4.3).
double OfdmPacketUs(double rateMbps, int psduOctets);

// Level above the burst's rms the analyser's reference is set to, dB. The
// library sizes its range for an 802.11b burst with 2 dB of crest factor
// (Bluetooth GFSK 0 dB, EDR 3 dB); a CCK burst shaped by its chip filter
// peaks a little above that, and the clipped peaks would splatter into the
// mask's -50 dBr skirts. Bluetooth bursts get the same margin.
double CaptureHeadroomDb(const Signal& signal);

// The library's mask type for the signal's 20 MHz mask.
int MaskType(const Signal& signal);

// Break points of a standard transmit spectrum mask: offset from the carrier
// (MHz) and level relative to the spectrum's peak (dB), the same on both
// sides; beyond the last point the mask stays at the last level.
struct MaskPoint {
  double offsetMHz;
  double levelDb;
};
std::vector<MaskPoint> MaskPoints(int maskType);

const char* FamilyName(Family family);

// Throws ToolError (one line: what the tester cannot do yet, and which
// standards it can) when the virtual tester has no DUT packets or no limits
// for the signal's standard. Every command that puts a DUT on the air or
// judges a receiver calls it before anything else.
void RequireMeasurable(const Signal& signal);

// The waveform kind of the DUT that sends the standard's packets ("ofdm").
std::string PacketKind(const Signal& signal);

}  // namespace zrcli

#endif
