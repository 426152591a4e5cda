#include "standards.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

struct Rate {
  double mbps;
  int index;
};

// Data-rate indices of the library: 802.11b 1, 2, 5.5, 11 Mbit/s; 802.11a/g
// 6 to 54 Mbit/s; 802.11n MCS 0..31 from 12 on; Bluetooth basic rate and the
// two EDR rates, three packet lengths each.
constexpr Rate kDsssRates[] = {{1, 0}, {2, 1}, {5.5, 2}, {11, 3}};
constexpr Rate kOfdmRates[] = {{6, 4}, {9, 5}, {12, 6}, {18, 7}, {24, 8}, {36, 9}, {48, 10}, {54, 11}};
constexpr Rate kBluetoothRates[] = {{1, 44}, {2, 47}, {3, 50}};
constexpr int kFirstHtIndex = 12;
constexpr int kFirstBluetoothIndex = 44;

// Receiver minimum input level sensitivity of 802.11b, 8 % FER with
// 1024-octet PSDUs: -80 dBm at 2 Mbit/s (DSSS PHY, clause 15) and -76 dBm at
// 11 Mbit/s (HR/DSSS PHY, receiver minimum input level sensitivity); the
// standard names no level at 1 and 5.5 Mbit/s (NaN: a sweep there is
// reported, not judged).
constexpr double kDsssSensitivityDbm[] = {NAN, -80, NAN, -76};

// Bluetooth receiver sensitivity: -70 dBm at BER 0.1 % for the basic rate
// and 0.01 % for EDR (Core, Vol 2, Part A, receiver characteristics), every
// packet type.
constexpr double kBluetoothSensitivityDbm[] = {-70, -70, -70, -70, -70, -70, -70, -70, -70};

// Allowed relative constellation error versus data rate, 802.11a/g OFDM
// PHY (IEEE 802.11, OFDM transmit modulation accuracy), dB.
constexpr double kOfdmEvmDb[] = {-5, -8, -10, -13, -16, -19, -22, -25};
// Minimum input sensitivity for 10 % PER with 1000-octet PSDUs, 20 MHz
// channels (IEEE 802.11, OFDM receiver performance requirements), dBm.
constexpr double kOfdmSensitivityDbm[] = {-82, -81, -79, -77, -74, -70, -66, -65};
// 802.11n, 20 MHz, one spatial stream, MCS 0..7 (HT transmit EVM and
// receiver minimum input sensitivity tables); higher MCS repeat the
// modulation of MCS % 8.
// Not in kLimits until the 802.11n analysis lands: its entry will be
// {Family::kHt, kFirstHtIndex, kHtEvmDb, kHtSensitivityDbm, 8}.
[[maybe_unused]] constexpr double kHtEvmDb[] = {-5, -10, -13, -16, -19, -22, -25, -28};
[[maybe_unused]] constexpr double kHtSensitivityDbm[] = {-82, -79, -77, -74, -70, -66, -65, -64};

std::string FormatMHz(double mhz) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", mhz);
  return text;
}

std::string RateList(const Rate* first, const Rate* last) {
  std::string list;
  for (const Rate* r = first; r != last; ++r) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", r->mbps);
    list += (list.empty() ? "" : ", ") + std::string(text);
  }
  return list;
}

template <std::size_t N>
int FindRate(const Rate (&rates)[N], double mbps, const std::string& standard) {
  for (const Rate& r : rates) {
    if (std::fabs(r.mbps - mbps) < 1e-9) return r.index;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%g", mbps);
  throw ToolError("no rate " + std::string(text) + " Mbit/s in " + standard + " (rates: " +
                  RateList(std::begin(rates), std::end(rates)) + ")");
}

double ChannelMHz(Family family, const std::string& standard, int channel) {
  if (family == Family::kBluetooth) {
    if (channel < 0 || channel > 78) throw ToolError("Bluetooth channels are 0 to 78");
    return 2402.0 + channel;
  }
  // 2.4 GHz band: channels 1..13 every 5 MHz from 2412 MHz, channel 14 at
  // 2484 MHz; 5 GHz band: 5000 MHz + 5 MHz x channel.
  if (standard != "11a" && channel >= 1 && channel <= 13) return 2407.0 + 5.0 * channel;
  if (standard == "11b" && channel == 14) return 2484.0;
  if ((standard == "11a" || standard == "11n") && channel >= 34 && channel <= 177) {
    return 5000.0 + 5.0 * channel;
  }
  throw ToolError("no channel " + std::to_string(channel) + " in " + standard +
                  (standard == "11a" ? " (5 GHz channels 34 to 177)"
                                     : standard == "11n" ? " (channels 1 to 13, 34 to 177)"
                                                         : " (channels 1 to 13)"));
}

// What the tester measures, standard by standard. A standard is measurable
// when its DUT packets and its limits are both listed here; until then every
// command refuses it instead of putting another signal on the air and
// judging that. When a standard's analysis lands:
//   1. add a kPackets entry: the family and the --dut waveform kind of the
//      virtual DUT that sends its packets (dut.cpp maps the kind onto the
//      DUT's waveform; DefaultAnalyses in analyses.cpp lists its analyses);
//   2. add a kLimits entry: the family and its limits by rate index (EVM,
//      receiver sensitivity); the transmit mask comes from MaskType.
struct Packets {
  Family family;
  const char* dutKind;
};
constexpr Packets kPackets[] = {
    {Family::kOfdm, "ofdm"},  // 802.11a/g: the DUT's OFDM transmitter
    {Family::kDsss, "dsss"},  // 802.11b: the DUT's DSSS/CCK transmitter
    {Family::kBluetooth, "bt"},  // Bluetooth BR/EDR: the DUT's one-slot ACL packets
};

struct LimitTable {
  Family family;
  int firstRateIndex;
  const double* evmDb;           // relative constellation error per rate, dB
  const double* sensitivityDbm;  // minimum input level for 10 % PER, dBm
  int rates;                     // entries of both; higher indices repeat them modulo
};
constexpr LimitTable kLimits[] = {
    {Family::kOfdm, 4, kOfdmEvmDb, kOfdmSensitivityDbm, 8},
    // 802.11b's modulation accuracy is a peak error vector magnitude, not a
    // dB figure per rate: dsss_analyses.cpp judges it.
    {Family::kDsss, 0, nullptr, kDsssSensitivityDbm, 4},
    // Bluetooth's modulation limits are frequency deviations and DEVM:
    // bluetooth_analyses.cpp judges them.
    {Family::kBluetooth, kFirstBluetoothIndex, nullptr, kBluetoothSensitivityDbm, 9},
};

const Packets* PacketsOf(Family family) {
  for (const Packets& p : kPackets) {
    if (p.family == family) return &p;
  }
  return nullptr;
}

const LimitTable* LimitsOf(Family family) {
  for (const LimitTable& l : kLimits) {
    if (l.family == family) return &l;
  }
  return nullptr;
}

}  // namespace

void RequireMeasurable(const Signal& signal) {
  if (PacketsOf(signal.family) != nullptr && LimitsOf(signal.family) != nullptr) return;
  std::string can;
  for (const char* name : {"11a", "11b", "11g", "11n", "bt"}) {
    const Family family = ResolveSignal(name, 0, -1, -1, 0).family;
    if (PacketsOf(family) != nullptr && LimitsOf(family) != nullptr) can += (can.empty() ? "" : ", ") + std::string(name);
  }
  throw ToolError(std::string("the virtual tester cannot send and judge ") + FamilyName(signal.family) +
                  " packets yet (-s " + signal.standard + "); it measures " + can);
}

std::string PacketKind(const Signal& signal) {
  const Packets* p = PacketsOf(signal.family);
  return p != nullptr ? p->dutKind : "";
}

const char* FamilyName(Family family) {
  switch (family) {
    case Family::kDsss: return "802.11b DSSS/CCK";
    case Family::kOfdm: return "802.11a/g OFDM";
    case Family::kHt: return "802.11n HT";
    case Family::kBluetooth: return "Bluetooth";
  }
  return "";
}

Signal ResolveSignal(const std::string& standard, double rateMbps, int mcs, int channel,
                     double freqMHz) {
  Signal s;
  s.standard = standard;
  char text[32];
  if (standard == "11a" || standard == "11g") {
    s.family = Family::kOfdm;
    s.rateIndex = FindRate(kOfdmRates, rateMbps > 0 ? rateMbps : 54.0, standard);
  } else if (standard == "11b") {
    s.family = Family::kDsss;
    s.rateIndex = FindRate(kDsssRates, rateMbps > 0 ? rateMbps : 11.0, standard);
  } else if (standard == "11n") {
    s.family = Family::kHt;
    const int m = mcs >= 0 ? mcs : 7;
    if (m > 31) throw ToolError("no MCS " + std::to_string(m) + " in 11n (MCS 0 to 31)");
    s.rateIndex = kFirstHtIndex + m;
  } else if (standard == "bt") {
    s.family = Family::kBluetooth;
    s.rateIndex = FindRate(kBluetoothRates, rateMbps > 0 ? rateMbps : 1.0, standard);
  } else {
    throw ToolError("unknown standard '" + standard + "' (11a, 11b, 11g, 11n, bt)");
  }
  if (s.family != Family::kHt && mcs >= 0) throw ToolError("--mcs applies to 11n only");
  if (s.family == Family::kHt && rateMbps > 0) throw ToolError("11n takes --mcs, not --rate");
  if (s.family == Family::kHt) {
    std::snprintf(text, sizeof text, "MCS %d", s.rateIndex - kFirstHtIndex);
  } else if (s.family == Family::kBluetooth) {
    s.rateMbps = (s.rateIndex - kFirstBluetoothIndex) / 3 + 1;
    std::snprintf(text, sizeof text, "%g Mbit/s", s.rateMbps);
  } else {
    s.rateMbps = rateMbps > 0 ? rateMbps : (s.family == Family::kDsss ? 11.0 : 54.0);
    std::snprintf(text, sizeof text, "%g Mbit/s", s.rateMbps);
  }
  s.rateText = text;

  if (freqMHz != 0.0) {
    if (channel >= 0) throw ToolError("give either --channel or --freq, not both");
    // The bands the standards operate in: 2.4 GHz ISM (2400 to 2500 MHz) for
    // 802.11b/g and Bluetooth, 4.9 to 5.925 GHz for 802.11a, either for 802.11n.
    const bool band24 = freqMHz >= 2400.0 && freqMHz <= 2500.0;
    const bool band5 = freqMHz >= 4900.0 && freqMHz <= 5925.0;
    const bool inBand = standard == "11a" ? band5 : standard == "11n" ? (band24 || band5) : band24;
    if (!std::isfinite(freqMHz) || !inBand) {
      throw ToolError("--freq " + FormatMHz(freqMHz) + " MHz is outside the " + standard + " band (" +
                      (standard == "11a" ? "4900 to 5925" : standard == "11n" ? "2400 to 2500 or 4900 to 5925"
                                                                               : "2400 to 2500") + " MHz)");
    }
    s.freqMHz = freqMHz;
  } else {
    s.channel = channel >= 0 ? channel : (standard == "11a" ? 36 : standard == "bt" ? 0 : 1);
    s.freqMHz = ChannelMHz(s.family, standard, s.channel);
  }
  return s;
}

std::optional<double> EvmLimitDb(const Signal& signal) {
  const LimitTable* l = LimitsOf(signal.family);
  if (l == nullptr || l->evmDb == nullptr) return std::nullopt;
  return l->evmDb[(signal.rateIndex - l->firstRateIndex) % l->rates];
}

std::optional<double> SensitivityLimitDbm(const Signal& signal) {
  const LimitTable* l = LimitsOf(signal.family);
  if (l == nullptr || l->sensitivityDbm == nullptr) return std::nullopt;
  const double dbm = l->sensitivityDbm[(signal.rateIndex - l->firstRateIndex) % l->rates];
  if (std::isnan(dbm)) return std::nullopt;
  return dbm;
}

std::optional<double> FrequencyTolerancePpm(const Signal& signal) {
  // 5 GHz OFDM: +-20 ppm; 2.4 GHz DSSS, ERP and HT: +-25 ppm.
  if (signal.family == Family::kBluetooth) return std::nullopt;
  return signal.freqMHz > 4000.0 ? 20.0 : 25.0;
}

double OfdmPacketUs(double rateMbps, int psduOctets) {
  const double bitsPerSymbol = 4.0 * rateMbps;  // N_DBPS: the rate times the 4 us symbol
  return 20.0 + 4.0 * std::ceil((16.0 + 8.0 * psduOctets + 6.0) / bitsPerSymbol);
}

double CaptureHeadroomDb(const Signal& signal) {
  return signal.family == Family::kDsss || signal.family == Family::kBluetooth ? 3.0 : 0.0;
}

int MaskType(const Signal& signal) {
  switch (signal.family) {
    case Family::kDsss: return MASK_11B;
    case Family::kHt: return MASK_11N_20M;
    default: return MASK_11AG;
  }
}

std::vector<MaskPoint> MaskPoints(int maskType) {
  // Transmit spectrum masks of IEEE 802.11 relative to the maximum spectral
  // density: DSSS (-30 dBr from 11 MHz, -50 dBr from 22 MHz), OFDM 20 MHz,
  // HT 20 MHz and HT 40 MHz.
  switch (maskType) {
    case MASK_11B: return {{0, 0}, {11, 0}, {11, -30}, {22, -30}, {22, -50}};
    case MASK_11AG: return {{0, 0}, {9, 0}, {11, -20}, {20, -28}, {30, -40}};
    case MASK_11N_20M: return {{0, 0}, {9, 0}, {11, -20}, {20, -28}, {30, -45}};
    case MASK_11N_40M: return {{0, 0}, {19, 0}, {21, -20}, {40, -28}, {60, -45}};
    default: return {};
  }
}

}  // namespace zrcli
