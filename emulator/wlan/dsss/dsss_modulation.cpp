#include "wlan/dsss/dsss_modulation.h"

#include <stdexcept>

namespace emu::wlan::dsss {
namespace {

constexpr std::array<Complex, 4> kQuarter = {Complex(1, 0), Complex(0, 1), Complex(-1, 0), Complex(0, -1)};

int Wrap(int k) { return k & 3; }

// v * e^{-j k pi/2} without multiplications.
Complex RotateBack(Complex v, int k) {
  switch (k & 3) {
    case 0: return v;
    case 1: return {v.imag(), -v.real()};
    case 2: return -v;
    default: return {-v.imag(), v.real()};
  }
}

}  // namespace

Complex QuarterTurn(int k) { return kQuarter[static_cast<std::size_t>(Wrap(k))]; }

int DqpskQuarters(int d0, int d1) {
  static constexpr int kTable[2][2] = {{0, 1}, {3, 2}};  // [d0][d1]
  return kTable[d0 & 1][d1 & 1];
}

std::array<std::uint8_t, 2> DqpskBits(int quarters) {
  static constexpr std::array<std::array<std::uint8_t, 2>, 4> kBits = {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
  return kBits[static_cast<std::size_t>(Wrap(quarters))];
}

int QpskQuarters(int d0, int d1) { return ((d0 & 1) << 1) | (d1 & 1); }

std::array<int, kCckChips> CckChipQuarters(int p1, int p2, int p3, int p4) {
  return {Wrap(p1 + p2 + p3 + p4), Wrap(p1 + p3 + p4), Wrap(p1 + p2 + p4), Wrap(p1 + p4 + 2),
          Wrap(p1 + p2 + p3),      Wrap(p1 + p3),      Wrap(p1 + p2 + 2),  Wrap(p1)};
}

void AppendChips(std::span<const std::uint8_t> bits, Rate rate, int& phase, int& cckSymbolIndex,
                 std::vector<Complex>& chips) {
  const RateInfo& info = Info(rate);
  if (bits.size() % static_cast<std::size_t>(info.bitsPerSymbol) != 0) {
    throw std::invalid_argument("DSSS bits do not fill whole symbols");
  }
  for (std::size_t i = 0; i < bits.size(); i += static_cast<std::size_t>(info.bitsPerSymbol)) {
    const std::uint8_t* d = bits.data() + i;
    switch (info.modulation) {
      case Modulation::kDbpsk:
      case Modulation::kDqpsk: {
        phase = Wrap(phase + (info.modulation == Modulation::kDbpsk ? 2 * d[0] : DqpskQuarters(d[0], d[1])));
        const Complex s = QuarterTurn(phase);
        for (int c : kBarker) chips.push_back(s * static_cast<double>(c));
        break;
      }
      case Modulation::kCck: {
        // 16.3.2.4: phi1 DQPSK-coded, odd-numbered symbols turned by pi more.
        phase = Wrap(phase + DqpskQuarters(d[0], d[1]) + ((cckSymbolIndex & 1) != 0 ? 2 : 0));
        int p2, p3, p4;
        if (rate == Rate::k11Mbps) {
          p2 = QpskQuarters(d[2], d[3]);
          p3 = QpskQuarters(d[4], d[5]);
          p4 = QpskQuarters(d[6], d[7]);
        } else {
          // 16.3.2.5: phi2 = d2 pi + pi/2, phi3 = 0, phi4 = d3 pi.
          p2 = 2 * d[2] + 1;
          p3 = 0;
          p4 = 2 * d[3];
        }
        for (int q : CckChipQuarters(phase, p2, p3, p4)) chips.push_back(QuarterTurn(q));
        ++cckSymbolIndex;
        break;
      }
    }
  }
}

CckDecision DecideCck(const Complex* r, bool fullRate) {
  // Correlation with a code word of phi1 = 0: sum of r_i e^{-j theta_i}.
  // Chips 3 and 6 carry a minus sign; with it taken out, chip i's phase is
  // a sum over the subset m(i) of {phi2, phi3, phi4}: c7 {}, c6 {2}, c5 {3},
  // c4 {2,3}, c3 {4}, c2 {2,4}, c1 {3,4}, c0 {2,3,4}.
  const Complex x[8] = {r[7], -r[6], r[5], r[4], -r[3], r[2], r[1], r[0]};  // x[m], m = b2 + 2 b3 + 4 b4
  CckDecision best;
  double bestPower = -1.0;
  auto consider = [&](Complex c, int p2, int p3, int p4) {
    const double p = std::norm(c);
    if (p > bestPower) {
      bestPower = p;
      best = {p2, p3, p4, c};
    }
  };
  if (!fullRate) {
    for (int p2 : {1, 3}) {
      for (int p4 : {0, 2}) {
        Complex c = x[0] + RotateBack(x[1], p2) + x[2] + RotateBack(x[3], p2) + RotateBack(x[4], p4) +
                    RotateBack(x[5], p2 + p4) + RotateBack(x[6], p4) + RotateBack(x[7], p2 + p4);
        consider(c, p2, 0, p4);
      }
    }
    return best;
  }
  // Stage over phi2: y[p2][k] = x[2k] + x[2k+1] e^{-j p2}, k = b3 + 2 b4.
  Complex y[4][4];
  for (int p2 = 0; p2 < 4; ++p2) {
    for (int k = 0; k < 4; ++k) y[p2][k] = x[2 * k] + RotateBack(x[2 * k + 1], p2);
  }
  for (int p2 = 0; p2 < 4; ++p2) {
    for (int p3 = 0; p3 < 4; ++p3) {
      // over phi3: z[b4] = y[.][b4*2] + y[.][b4*2+1] e^{-j p3}
      const Complex z0 = y[p2][0] + RotateBack(y[p2][1], p3);
      const Complex z1 = y[p2][2] + RotateBack(y[p2][3], p3);
      for (int p4 = 0; p4 < 4; ++p4) consider(z0 + RotateBack(z1, p4), p2, p3, p4);
    }
  }
  return best;
}

void CckBits(const CckDecision& d, bool fullRate, std::uint8_t* out) {
  if (fullRate) {
    for (int i = 0; i < 3; ++i) {
      const int q = i == 0 ? d.p2 : i == 1 ? d.p3 : d.p4;
      out[2 * i] = static_cast<std::uint8_t>((q >> 1) & 1);
      out[2 * i + 1] = static_cast<std::uint8_t>(q & 1);
    }
  } else {
    out[0] = static_cast<std::uint8_t>(d.p2 == 3 ? 1 : 0);
    out[1] = static_cast<std::uint8_t>(d.p4 == 2 ? 1 : 0);
  }
}

}  // namespace emu::wlan::dsss
