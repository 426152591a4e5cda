"""The virtual tester's control interface: the modelled DUT transmitter and
receiver, test burst files, fault injection, the call journal and scripted
failures; and reading capture files."""
from __future__ import annotations

import ctypes
import json
import tarfile
from typing import Dict, List, Optional, Tuple

import numpy as np

from ._native import BurstShape, DutReceiverConfig, DutTransmitter, c_double_p, emu

# What the DUT transmits (ZREMU_DUT_...).
DUT_TONE, DUT_NOISE, DUT_FILE, DUT_SAMPLES, DUT_OFDM = 0, 1, 2, 3, 4
BURST_TONE, BURST_NOISE = 0, 1


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


class DutError(RuntimeError):
    """The modelled DUT refused a setting; the text says why."""


def reset() -> None:
    """Back to the state at load: DUT, faults, journal, captures, scripts."""
    emu.ZREMU_Reset()


def set_tester_type(tester_type: int) -> None:
    emu.ZREMU_SetTesterType(tester_type)


def dut_transmit(waveform: int = DUT_TONE, level_dbm: float = -10.0, freq_mhz: float = 2412.0, port: int = 2,
                 burst_us: float = 100.0, idle_us: float = 20.0, tone_offset_hz: float = 1e6,
                 burst_file: Optional[str] = None, samples: Optional[np.ndarray] = None, cfo_hz: float = 0.0,
                 snr_db: Optional[float] = None, spur_offset_hz: Optional[float] = None, spur_dbc: float = -30.0,
                 seed: int = 1, ofdm_rate_mbps: int = 54, psdu_bytes: int = 100, **fields) -> None:
    """Puts the DUT on the air: a tone, noise, a capture file or the complex
    `samples` (80 MS/s), repeated with `idle_us` between bursts, or
    802.11a/g packets (DUT_OFDM) at `ofdm_rate_mbps` of `psdu_bytes` octets.
    Other settings of ZREMU_DutTransmitter go by their C names, e.g.
    clockPpm=10, iqGainDb=0.5, addPaCompression=1, paBackoffDb=3."""
    config = DutTransmitter()
    emu.ZREMU_DutDefaults(ctypes.byref(config))
    known = {name for name, _ in DutTransmitter._fields_}
    for name, value in fields.items():
        if name not in known:
            raise TypeError(f"dut_transmit: no DUT setting '{name}' (see ZREMU_DutTransmitter)")
        setattr(config, name, value)
    config.ofdmRateMbps = ofdm_rate_mbps
    config.psduLength = psdu_bytes
    config.waveform = waveform
    config.levelDbm = level_dbm
    config.carrierHz = freq_mhz * 1e6
    config.port = port
    config.burstUs = burst_us
    config.idleUs = idle_us
    config.toneOffsetHz = tone_offset_hz
    config.cfoHz = cfo_hz
    config.seed = seed
    if burst_file is not None:
        config.burstFile = burst_file.encode("utf-8")
    keep = []
    if samples is not None:
        iq = np.asarray(samples, dtype=complex)
        re, im = np.ascontiguousarray(iq.real), np.ascontiguousarray(iq.imag)
        keep = [re, im]
        config.burstReal = re.ctypes.data_as(c_double_p)
        config.burstImag = im.ctypes.data_as(c_double_p)
        config.burstLength = len(iq)
    if snr_db is not None:
        config.addNoise, config.snrDb = 1, snr_db
    if spur_offset_hz is not None:
        config.addSpur, config.spurOffsetHz, config.spurDbc = 1, spur_offset_hz, spur_dbc
    if emu.ZREMU_DutSetTransmitter(ctypes.byref(config)) != 0:
        raise DutError(_text(emu.ZREMU_DutLastError()))
    del keep  # the DUT copied the samples


def dut_off() -> None:
    emu.ZREMU_DutOff()


def dut_receiver(**settings) -> None:
    """Configures the DUT receiver; keyword names are the C members
    (channelHz, rateIndex, noiseFigureDb, ...), the rest stay at defaults."""
    config = DutReceiverConfig()
    emu.ZREMU_DutRxDefaults(ctypes.byref(config))
    for key, value in settings.items():
        if not hasattr(config, key):
            raise TypeError(f"unknown DUT receiver setting {key!r}")
        setattr(config, key, value)
    if emu.ZREMU_DutRxConfigure(ctypes.byref(config)) != 0:
        raise DutError("the DUT receiver refuses this configuration")


def dut_rx_set_sensitivity(rate_index: int, sensitivity_dbm: float) -> None:
    if emu.ZREMU_DutRxSetSensitivity(rate_index, sensitivity_dbm) != 0:
        raise DutError(f"no sensitivity {sensitivity_dbm} dBm for rate index {rate_index}")


def dut_rx_sensitivity(rate_index: int) -> float:
    return emu.ZREMU_DutRxSensitivity(rate_index)


def dut_rx_packet_error_rate(input_dbm: float) -> float:
    return emu.ZREMU_DutRxPacketErrorRate(input_dbm)


def write_burst_file(file_name: str, kind: int = BURST_NOISE, level_dbm: float = -10.0, burst_samples: int = 8000,
                     head_gap_samples: int = 800, tail_gap_samples: int = 400, tone_offset_hz: float = 1e6,
                     seed: int = 1) -> None:
    """Writes a test burst in the capture-file format (80 MS/s)."""
    shape = BurstShape(kind, level_dbm, tone_offset_hz, head_gap_samples, burst_samples, tail_gap_samples, seed)
    code = emu.ZREMU_WriteBurstFile(file_name.encode("utf-8"), ctypes.byref(shape))
    if code != 0:
        raise DutError(f"cannot write the burst file {file_name} (code {code})")


def generator_segments() -> List[Tuple[int, int, int]]:
    """(segment, first sample, length) of each segment the generator holds."""
    out = []
    for position in range(emu.ZREMU_GeneratorSegmentCount()):
        seg, start, length = ctypes.c_int(), ctypes.c_longlong(), ctypes.c_longlong()
        if emu.ZREMU_GeneratorSegment(position, ctypes.byref(seg), ctypes.byref(start), ctypes.byref(length)) == 0:
            out.append((seg.value, start.value, length.value))
    return out


def generator_playing_segment() -> int:
    return emu.ZREMU_GeneratorPlayingSegment()


def inject_fault(operation: str, code: int, text: str = "", every_call: bool = False) -> None:
    """The next (or every) call of the named tester operation fails."""
    emu.ZREMU_InjectFault(operation.encode(), code, text.encode(), 1 if every_call else 0)


def inject_out_of_memory(operation: str) -> None:
    emu.ZREMU_InjectOutOfMemory(operation.encode())


def clear_faults() -> None:
    emu.ZREMU_ClearFaults()


def journal() -> List[Tuple[str, str]]:
    """(operation, arguments) of every journalled call, oldest first."""
    return [(_text(emu.ZREMU_JournalOperation(i)), _text(emu.ZREMU_JournalArguments(i)))
            for i in range(emu.ZREMU_JournalSize())]


def journal_count(operation: str) -> int:
    return emu.ZREMU_JournalCount(operation.encode())


def journal_last(operation: str) -> Optional[str]:
    value = emu.ZREMU_JournalLast(operation.encode())
    return None if value is None else _text(value)


def clear_journal() -> None:
    emu.ZREMU_ClearJournal()


def script_failure(code: int, text: str) -> None:
    """The next analysis answers with this failure."""
    emu.ZREMU_ScriptFailure(code, text.encode())


def script_pending() -> int:
    return emu.ZREMU_ScriptPending()


def clear_script() -> None:
    emu.ZREMU_ClearScript()


def read_capture(file_name: str) -> Tuple[np.ndarray, Dict]:
    """The samples (complex, |s|^2 in mW) and the SigMF metadata of a capture
    file (a tar archive of <name>.sigmf-meta and <name>.sigmf-data)."""
    with tarfile.open(file_name) as archive:
        names = archive.getnames()
        meta_name = next(n for n in names if n.endswith(".sigmf-meta"))
        data_name = next(n for n in names if n.endswith(".sigmf-data"))
        meta = json.load(archive.extractfile(meta_name))
        iq = np.frombuffer(archive.extractfile(data_name).read(), dtype="<c16").copy()
    return iq, meta
