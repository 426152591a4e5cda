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
  // c4 {2,3}, c3 {4}, c2 {2,4}, c1 {3,4}, c0 {2,3,4}. x[m], m = b2 + 2 b3 + 4 b4.
  const Complex x[8] = {r[7], -r[6], r[5], r[4], -r[3], r[2], r[1], r[0]};
  CckDecision best;
  if (!fullRate) {
    double bestPower = -1.0;
    for (int p2 : {1, 3}) {
      for (int p4 : {0, 2}) {
        const Complex c = x[0] + RotateBack(x[1], p2) + x[2] + RotateBack(x[3], p2) + RotateBack(x[4], p4) +
                          RotateBack(x[5], p2 + p4) + RotateBack(x[6], p4) + RotateBack(x[7], p2 + p4);
        const double p = std::norm(c);
        if (p > bestPower) {
          bestPower = p;
          best = {p2, 0, p4, c};
        }
      }
    }
    return best;
  }
  // Three butterfly stages over phi2, phi3 and phi4; every weight is a
  // quarter turn (a swap and signs), kept as real and imaginary parts.
  double yr[4][4], yi[4][4];  // [p2][k], k = b3 + 2 b4
  for (int k = 0; k < 4; ++k) {
    const double ar = x[2 * k].real(), ai = x[2 * k].imag();
    const double br = x[2 * k + 1].real(), bi = x[2 * k + 1].imag();
    // b e^{-j p2 pi/2}: (br, bi), (bi, -br), (-br, -bi), (-bi, br)
    yr[0][k] = ar + br; yi[0][k] = ai + bi;
    yr[1][k] = ar + bi; yi[1][k] = ai - br;
    yr[2][k] = ar - br; yi[2][k] = ai - bi;
    yr[3][k] = ar - bi; yi[3][k] = ai + br;
  }
  double bestPower = -1.0;
  int bestIndex = 0;
  double bestRe = 0.0, bestIm = 0.0;
  for (int p2 = 0; p2 < 4; ++p2) {
    for (int p3 = 0; p3 < 4; ++p3) {
      double zr[2], zi[2];
      for (int h = 0; h < 2; ++h) {
        const double ar = yr[p2][2 * h], ai = yi[p2][2 * h];
        const double br = yr[p2][2 * h + 1], bi = yi[p2][2 * h + 1];
        switch (p3) {
          case 0: zr[h] = ar + br; zi[h] = ai + bi; break;
          case 1: zr[h] = ar + bi; zi[h] = ai - br; break;
          case 2: zr[h] = ar - br; zi[h] = ai - bi; break;
          default: zr[h] = ar - bi; zi[h] = ai + br; break;
        }
      }
      const double fr[4] = {zr[0] + zr[1], zr[0] + zi[1], zr[0] - zr[1], zr[0] - zi[1]};
      const double fi[4] = {zi[0] + zi[1], zi[0] - zr[1], zi[0] - zi[1], zi[0] + zr[1]};
      for (int p4 = 0; p4 < 4; ++p4) {
        const double p = fr[p4] * fr[p4] + fi[p4] * fi[p4];
        if (p > bestPower) {
          bestPower = p;
          bestIndex = (p2 << 4) | (p3 << 2) | p4;
          bestRe = fr[p4];
          bestIm = fi[p4];
        }
      }
    }
  }
  best.p2 = bestIndex >> 4;
  best.p3 = (bestIndex >> 2) & 3;
  best.p4 = bestIndex & 3;
  best.correlation = Complex(bestRe, bestIm);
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
