"""matplotlib pictures of results: the spectrum against its mask, the PER
curve, the constellation, EVM per symbol and the spectral flatness."""
from __future__ import annotations

from typing import TYPE_CHECKING, Optional, Sequence, Tuple

import numpy as np

if TYPE_CHECKING:  # matplotlib loads at the first picture
    from matplotlib.axes import Axes
    from matplotlib.figure import Figure

from . import library

# Transmit spectrum masks of IEEE 802.11 (offset MHz, dB relative to the
# peak), flat beyond the last point.
MASK_POINTS = {
    library.MASK_11B: [(0, 0), (11, 0), (11, -30), (22, -30), (22, -50)],
    library.MASK_11AG: [(0, 0), (9, 0), (11, -20), (20, -28), (30, -40)],
    library.MASK_11N_20M: [(0, 0), (9, 0), (11, -20), (20, -28), (30, -45)],
    library.MASK_11N_40M: [(0, 0), (19, 0), (21, -20), (40, -28), (60, -45)],
}


def mask_level(mask_type: int, offset_mhz: np.ndarray) -> np.ndarray:
    """The mask in dB relative to the peak at each offset (either side)."""
    points = MASK_POINTS[mask_type]
    a = np.abs(np.asarray(offset_mhz, dtype=float))
    level = np.full(a.shape, points[-1][1], dtype=float)
    for (f0, l0), (f1, l1) in zip(points, points[1:]):
        inside = (a >= f0) & (a < f1)
        if f1 > f0:
            level[inside] = l0 + (l1 - l0) * (a[inside] - f0) / (f1 - f0)
    return level


def _figure(ax: Optional[Axes]) -> Tuple[Figure, Axes]:
    import matplotlib.pyplot as plt

    if ax is not None:
        return ax.figure, ax
    fig, ax = plt.subplots(figsize=(9, 5))
    return fig, ax


def _finish(fig: Figure, ax: Axes, title: str, x_label: str, y_label: str, file: Optional[str],
            legend_outside: bool = False) -> Figure:
    ax.set_xlabel(x_label)
    ax.set_ylabel(y_label)
    ax.set_title(title)
    ax.grid(True)
    if legend_outside:
        # Beside the axes, where it covers no point.
        ax.legend(loc="upper left", bbox_to_anchor=(1.02, 1.0), borderaxespad=0.0)
        fig.tight_layout()
    else:
        ax.legend()
    if file:
        fig.savefig(file, dpi=100)
    return fig


def plot_spectrum_mask(freq_hz: Sequence[float], power_dbm: Sequence[float], mask_type: int = library.MASK_11AG,
                       ax: Optional[Axes] = None, file: Optional[str] = None) -> Figure:
    """The spectrum, its mask placed on its peak, and the worst point above
    or nearest to the mask on each side marked. Like every picture here: drawn
    into `ax` when given (else a new figure), written to `file` when given
    (the format by its extension), and the figure returned."""
    f = np.asarray(freq_hz, dtype=float) / 1e6
    p = np.asarray(power_dbm, dtype=float)
    fig, ax = _figure(ax)
    peak = p.max()
    margin = p - (peak + mask_level(mask_type, f))
    ax.plot(f, p, label="spectrum")
    ax.plot(f, peak + mask_level(mask_type, f), color="tab:red", label="mask")
    for side in (f < 0, f > 0):
        tested = side & (np.abs(f) >= MASK_POINTS[mask_type][1][0])
        if tested.any():
            i = np.flatnonzero(tested)[np.argmax(margin[tested])]
            ax.plot(f[i], p[i], "o", color="tab:red")
            ax.annotate(f"{margin[i]:.1f} dB", (f[i], p[i]), textcoords="offset points", xytext=(6, 6))
    return _finish(fig, ax, "Transmit spectrum against its mask", "Offset from the carrier (MHz)", "Power in the resolution bandwidth (dBm)", file)


def plot_per(level_dbm: Sequence[float], per_percent: Sequence[float], packets: int = 200,
             limit_dbm: Optional[float] = None, ax: Optional[Axes] = None, file: Optional[str] = None) -> Figure:
    """PER against the generator level on a logarithmic PER axis, with the
    10 % line and the sensitivity limit when given. Levels without a lost
    packet are drawn at the axis' floor (half a packet of `packets`)."""
    fig, ax = _figure(ax)
    floor = 100.0 / packets / 2.0
    ax.semilogy(level_dbm, np.maximum(np.asarray(per_percent, dtype=float), floor), "o-", label="PER")
    ax.axhline(10.0, color="tab:green", label="10 % PER")
    if limit_dbm is not None:
        ax.axvline(limit_dbm, color="tab:red", label=f"limit {limit_dbm:.0f} dBm")
    ax.set_ylim(floor, 100.0)
    return _finish(fig, ax, "Receiver PER", "Generator level (dBm)", "PER (%)", file)


# Allowed relative constellation error of the 802.11a/g rates, dB (IEEE
# 802.11, OFDM transmit modulation accuracy).
EVM_LIMIT_DB = {6: -5.0, 9: -8.0, 12: -10.0, 18: -13.0, 24: -16.0, 36: -19.0, 48: -22.0, 54: -25.0}


def plot_evm_symbols(evm_db: Sequence[float], limit_db: Optional[float] = None, rate_mbps: Optional[float] = None,
                     ax: Optional[Axes] = None, file: Optional[str] = None) -> Figure:
    """EVM of each DATA symbol with the limit of the rate (`rate_mbps`, an
    802.11a/g rate) or `limit_db`; symbols on whole-number ticks."""
    from matplotlib.ticker import MaxNLocator

    if limit_db is None and rate_mbps is not None:
        limit_db = EVM_LIMIT_DB.get(int(rate_mbps))
    fig, ax = _figure(ax)
    ax.plot(np.arange(len(evm_db)), evm_db, "o-", label="EVM")
    if limit_db is not None:
        ax.axhline(limit_db, color="tab:red", label=f"limit {limit_db:.0f} dB")
    ax.xaxis.set_major_locator(MaxNLocator(integer=True))
    return _finish(fig, ax, "EVM per OFDM symbol", "DATA symbol", "EVM (dB)", file)


def plot_flatness(channel_estimate: Sequence[complex], ax: Optional[Axes] = None,
                  file: Optional[str] = None) -> Figure:
    """Deviation of each subcarrier's power from the mean of subcarriers
    +-1..16 (64-bin estimate in FFT order), with the OFDM flatness limits:
    +-2 dB on +-1..16, +2/-4 dB on +-17..26."""
    h = np.asarray(channel_estimate, dtype=complex)
    sc = np.array([k for k in range(-26, 27) if k != 0])
    power = np.abs(h[sc % 64]) ** 2
    inner = power[np.abs(sc) <= 16].mean()
    fig, ax = _figure(ax)
    ax.plot(sc, 10 * np.log10(power / inner), "o", label="deviation")
    ax.plot([-26, 26], [2, 2], color="tab:red", label="limits")
    ax.plot([-26, -16.5, -16.5, 16.5, 16.5, 26], [-4, -4, -2, -2, -4, -4], color="tab:red")
    ax.set_ylim(-6, 4)
    return _finish(fig, ax, "Spectral flatness", "Subcarrier", "Deviation (dB)", file)


def ideal_constellation(rate_mbps: float) -> np.ndarray:
    """The constellation points of an 802.11a/g rate: levels +-1, +-3, ...
    on each axis scaled to unit average power by K_MOD (IEEE 802.11,
    17.3.5.8): BPSK at 6 and 9, QPSK at 12 and 18, 16-QAM at 24 and 36,
    64-QAM at 48 and 54 Mbit/s."""
    if rate_mbps <= 9:
        return np.array([-1.0 + 0j, 1.0 + 0j])
    levels = 2 if rate_mbps <= 18 else 4 if rate_mbps <= 36 else 8
    axis = (2 * np.arange(levels) - levels + 1) / np.sqrt(2 * (levels ** 2 - 1) / 3)
    return (axis[:, None] + 1j * axis[None, :]).ravel()


def plot_constellation(points: Sequence[complex], rate_mbps: float, ax: Optional[Axes] = None,
                       file: Optional[str] = None) -> Figure:
    """Demodulated points (the 802.11a/g result's demodSymbols) over the
    rate's ideal points."""
    p = np.asarray(points, dtype=complex)
    ideal = ideal_constellation(rate_mbps)
    fig, ax = _figure(ax)
    ax.plot(p.real, p.imag, ".", markersize=3, label="received")
    ax.plot(ideal.real, ideal.imag, "x", color="tab:red", markersize=8, label="ideal points")
    reach = max(1.2, float(np.max(np.abs(np.concatenate([p.real, p.imag])))) * 1.05) if p.size else 1.2
    ax.set_xlim(-reach, reach)
    ax.set_ylim(-reach, reach)
    ax.set_aspect("equal")
    return _finish(fig, ax, "Constellation", "In phase", "Quadrature", file, legend_outside=True)
