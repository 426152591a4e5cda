// GFSK transmitter figures of the Bluetooth RF test specifications, from
// the frequency at each symbol centre and the sliced bits:
// - modulation characteristics (BR RF.TS TRM/CA/07, LE RF-PHY.TS
//   TRM-LE/CA/05): Δf1 over 11110000 payloads, Δf2 over 10101010 ones;
// - initial carrier frequency tolerance (TRM/CA/08) and carrier drift
//   (TRM/CA/09), and the LE carrier frequency offset and drift
//   (TRM-LE/CA/06): the frequency of the preamble f0 and of 10-bit blocks.
#ifndef ZREMU_BLUETOOTH_GFSK_METRICS_H
#define ZREMU_BLUETOOTH_GFSK_METRICS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emu::bt {

// The payload pattern the air bits of [from, to) repeat (at least 90 % of
// their octets), if any.
enum class AirPattern { Other, Ones4Zeros4, Alternating };
AirPattern DetectAirPattern(std::span<const std::uint8_t> bits);

// Δf1: per octet of 11110000, half the distance between the mean frequency
// of the middle two ones and that of the middle two zeros; averaged.
struct DeltaF1 {
  double average = 0.0;
  double maximum = 0.0;  // the largest octet's
  std::size_t octets = 0;
};
std::optional<DeltaF1> MeasureDeltaF1(std::span<const double> f, std::span<const std::uint8_t> bits);

// Δf2: per bit of 10101010, the distance of its frequency from the mean of
// its octet. `max999` is the value 99.9 % of the bits reach (the figure the
// limit applies to), `below` the number of bits under `limitHz`.
struct DeltaF2 {
  double average = 0.0;
  double max999 = 0.0;
  double largest = 0.0;
  std::size_t bits = 0;
  std::size_t below = 0;
};
std::optional<DeltaF2> MeasureDeltaF2(std::span<const double> f, std::span<const std::uint8_t> bits, double limitHz);

// The frequency at a symbol centre as the data sets it: the symbol's own
// deviation plus what the Gaussian filter lets through from its two
// neighbours, f_k = c + a s_k + b (s_{k-1} + s_{k+1}) with s = +-1, fitted
// by least squares over a stretch of the packet. Taking a s_k + b (...)
// off each symbol leaves the carrier, whatever the data's balance and run
// lengths.
struct DeviationModel {
  double own = 0.0;         // a
  double neighbours = 0.0;  // b
};
DeviationModel FitDeviation(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from,
                            std::size_t to);

// Carrier frequency of [from, to): the mean of f less the data's share.
double CarrierOf(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from, std::size_t to,
                 const DeviationModel& model);

// Frequencies of consecutive 10-bit blocks of [from, to) (whole blocks only).
std::vector<double> BlockFrequencies(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from,
                                     std::size_t to, const DeviationModel& model);

// Mean |f - carrier| at the symbol centres of [from, to).
double MeanDeviation(std::span<const double> f, std::size_t from, std::size_t to, double carrier);

}  // namespace emu::bt

#endif
