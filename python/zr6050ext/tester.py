"""The virtual tester's control interface: the modelled DUT transmitter and
receiver, test burst files, fault injection, the call journal and scripted
failures; and reading capture files."""
from __future__ import annotations

import bz2
import ctypes
import gzip
import io
import json
import lzma
import os
import tarfile
import zlib
from pathlib import Path
from typing import Dict, List, Optional, Tuple, Union

import numpy as np

from ._native import BurstShape, DutReceiverConfig, DutTransmitter, c_double_p, emu
from .errors import CaptureError, DutError

# What the DUT transmits (ZREMU_DUT_...).
DUT_TONE, DUT_NOISE, DUT_FILE, DUT_SAMPLES, DUT_OFDM = 0, 1, 2, 3, 4
BURST_TONE, BURST_NOISE = 0, 1


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


def reset() -> None:
    """Back to the state at load: DUT, faults, journal, captures, scripts."""
    emu.ZREMU_Reset()


def set_tester_type(tester_type: int) -> None:
    """The tester type the virtual tester reports (1: a ZR6050)."""
    emu.ZREMU_SetTesterType(tester_type)


def dut_transmit(waveform: int = DUT_TONE, level_dbm: float = -10.0, freq_mhz: float = 2412.0, port: int = 2,
                 burst_us: float = 100.0, idle_us: float = 20.0, tone_offset_hz: float = 1e6,
                 burst_file: Optional[str] = None, samples: Optional[np.ndarray] = None, cfo_hz: float = 0.0,
                 snr_db: Optional[float] = None, spur_offset_hz: Optional[float] = None, spur_dbc: float = -30.0,
                 seed: int = 1, ofdm_rate_mbps: int = 54, psdu_bytes: int = 100, **fields: float) -> None:
    """Puts the DUT on the air: a tone, noise, a capture file or the complex
    `samples` (80 MS/s), repeated with `idle_us` between bursts, or
    802.11a/g packets (DUT_OFDM) at `ofdm_rate_mbps` of `psdu_bytes` octets.
    Other settings of ZREMU_DutTransmitter go by their C names, e.g.
    clockPpm=10, iqGainDb=0.5, addPaCompression=1, paBackoffDb=3."""
    config = DutTransmitter()
    emu.ZREMU_DutDefaults(ctypes.byref(config))
    known = {name for name, _ in DutTransmitter._fields_ if not name.startswith("_")}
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
    code = emu.ZREMU_DutSetTransmitter(ctypes.byref(config))
    if code != 0:
        raise DutError(_text(emu.ZREMU_DutLastError()), code, "dut_transmit")
    del keep  # the DUT copied the samples


def dut_off() -> None:
    """Takes the DUT off the air."""
    emu.ZREMU_DutOff()


def dut_receiver(**settings: float) -> None:
    """Configures the DUT receiver; keyword names are the C members
    (channelHz, rateIndex, noiseFigureDb, ...), the rest stay at defaults."""
    config = DutReceiverConfig()
    emu.ZREMU_DutRxDefaults(ctypes.byref(config))
    for key, value in settings.items():
        if key.startswith("_") or not hasattr(config, key):
            raise TypeError(f"unknown DUT receiver setting {key!r}")
        setattr(config, key, value)
    if emu.ZREMU_DutRxConfigure(ctypes.byref(config)) != 0:
        raise DutError("the DUT receiver refuses this configuration (a setting out of its range)", -1,
                       "dut_receiver")


def dut_rx_set_sensitivity(rate_index: int, sensitivity_dbm: float) -> None:
    """Moves the rate's waterfall so that its 10 % PER point lies at
    `sensitivity_dbm`."""
    if emu.ZREMU_DutRxSetSensitivity(rate_index, sensitivity_dbm) != 0:
        raise DutError(f"no sensitivity {sensitivity_dbm} dBm for rate index {rate_index}", -1,
                       "dut_rx_set_sensitivity")


def dut_rx_sensitivity(rate_index: int) -> float:
    """The rate's 10 % PER level, dBm (NaN for an unknown index)."""
    return emu.ZREMU_DutRxSensitivity(rate_index)


def dut_rx_packet_error_rate(input_dbm: float) -> float:
    """Expected PER (0..1) of the configured rate at an input level, dBm."""
    return emu.ZREMU_DutRxPacketErrorRate(input_dbm)


def write_burst_file(file_name: str, kind: int = BURST_NOISE, level_dbm: float = -10.0, burst_samples: int = 8000,
                     head_gap_samples: int = 800, tail_gap_samples: int = 400, tone_offset_hz: float = 1e6,
                     seed: int = 1) -> None:
    """Writes a test burst in the capture-file format (80 MS/s)."""
    shape = BurstShape(kind, level_dbm, tone_offset_hz, head_gap_samples, burst_samples, tail_gap_samples, seed)
    code = emu.ZREMU_WriteBurstFile(file_name.encode("utf-8"), ctypes.byref(shape))
    if code != 0:
        raise DutError(f"cannot write the burst file {file_name} (code {code})", code, "write_burst_file")


def generator_segments() -> List[Tuple[int, int, int]]:
    """(segment, first sample, length) of each segment the generator holds."""
    out = []
    for position in range(emu.ZREMU_GeneratorSegmentCount()):
        seg, start, length = ctypes.c_int(), ctypes.c_longlong(), ctypes.c_longlong()
        if emu.ZREMU_GeneratorSegment(position, ctypes.byref(seg), ctypes.byref(start), ctypes.byref(length)) == 0:
            out.append((seg.value, start.value, length.value))
    return out


def generator_playing_segment() -> int:
    """The segment being played, or -1 when the generator is idle."""
    return emu.ZREMU_GeneratorPlayingSegment()


def inject_fault(operation: str, code: int, text: str = "", every_call: bool = False) -> None:
    """The next (or every) call of the named tester operation fails."""
    emu.ZREMU_InjectFault(operation.encode(), code, text.encode(), 1 if every_call else 0)


def inject_out_of_memory(operation: str) -> None:
    """The next call of the named tester operation runs out of memory."""
    emu.ZREMU_InjectOutOfMemory(operation.encode())


def clear_faults() -> None:
    """Removes every injected fault."""
    emu.ZREMU_ClearFaults()


def journal() -> List[Tuple[str, str]]:
    """(operation, arguments) of every journalled call, oldest first."""
    return [(_text(emu.ZREMU_JournalOperation(i)), _text(emu.ZREMU_JournalArguments(i)))
            for i in range(emu.ZREMU_JournalSize())]


def journal_count(operation: str) -> int:
    """How many calls of the operation the journal holds."""
    return emu.ZREMU_JournalCount(operation.encode())


def journal_last(operation: str) -> Optional[str]:
    """The arguments of the operation's last journalled call, or None."""
    value = emu.ZREMU_JournalLast(operation.encode())
    return None if value is None else _text(value)


def clear_journal() -> None:
    """Empties the call journal."""
    emu.ZREMU_ClearJournal()


def script_failure(code: int, text: str) -> None:
    """The next analysis answers with this failure."""
    emu.ZREMU_ScriptFailure(code, text.encode())


def script_pending() -> int:
    """Scripted answers not used yet."""
    return emu.ZREMU_ScriptPending()


def clear_script() -> None:
    """Drops the scripted answers."""
    emu.ZREMU_ClearScript()


# SigMF core:datatype of complex samples: numpy element type and whether the
# file holds integers (two per sample, I then Q).
_DATATYPES = {
    "cf64_le": ("<c16", False), "cf64_be": (">c16", False),
    "cf32_le": ("<c8", False), "cf32_be": (">c8", False),
    "ci32_le": ("<i4", True), "ci32_be": (">i4", True),
    "ci16_le": ("<i2", True), "ci16_be": (">i2", True),
    "ci8": ("i1", True),
}


def _samples(data: bytes, datatype: str, where: str) -> np.ndarray:
    if datatype not in _DATATYPES:
        raise CaptureError(f"{where}: core:datatype {datatype!r} is not a complex type this reader takes "
                           f"({', '.join(_DATATYPES)})")
    dtype, integer = _DATATYPES[datatype]
    size = np.dtype(dtype).itemsize * (2 if integer else 1)
    if len(data) % size:
        raise CaptureError(f"{where}: {len(data)} bytes are not a whole number of {datatype} samples")
    raw = np.frombuffer(data, dtype=dtype)
    if integer:
        return raw[0::2].astype(np.float64) + 1j * raw[1::2].astype(np.float64)
    return raw.astype(np.complex128)


def _meta(text: bytes, where: str) -> Dict:
    try:
        meta = json.loads(text)
    except ValueError as error:
        raise CaptureError(f"{where}: not SigMF metadata ({error})") from None
    if not isinstance(meta, dict) or not isinstance(meta.get("global"), dict):
        raise CaptureError(f"{where}: SigMF metadata without a 'global' object")
    return meta


def _read_file(path: Path) -> bytes:
    try:
        return path.read_bytes()
    except OSError as error:
        raise CaptureError(f"reading {path}: {error.strerror}", error.errno or 12) from None


# Compressed archives by their leading bytes, and their decompressors: the
# whole stream is decompressed first, so its checksum is verified (a tar
# reader stops at the last member and would take a damaged stream's bytes).
_COMPRESSIONS = ((b"\x1f\x8b", gzip.decompress), (b"BZh", bz2.decompress), (b"\xfd7zXZ\x00", lzma.decompress))


def _read_archive(path: Path) -> Tuple[Dict, bytes, str]:
    """The metadata, the sample bytes and the data member's name of a SigMF
    archive, plain or compressed; CaptureError for anything else."""
    raw = _read_file(path)
    try:
        for magic, decompress in _COMPRESSIONS:
            if raw.startswith(magic):
                raw = decompress(raw)
                break
        with tarfile.open(fileobj=io.BytesIO(raw), mode="r:") as archive:
            members = [m for m in archive.getmembers() if m.isfile()]
            meta_member = next((m for m in members if m.name.endswith(".sigmf-meta")), None)
            data_member = next((m for m in members if m.name.endswith(".sigmf-data")), None)
            if meta_member is None or data_member is None:
                raise CaptureError(f"{path}: a SigMF archive holds a .sigmf-meta and a .sigmf-data file")
            meta = _meta(archive.extractfile(meta_member).read(), f"{path}:{meta_member.name}")
            data = archive.extractfile(data_member).read()
    except (tarfile.TarError, EOFError, OSError, ValueError, zlib.error, lzma.LZMAError) as error:
        raise CaptureError(f"{path}: neither a SigMF archive nor a .sigmf-meta/.sigmf-data pair ({error})") \
            from None
    return meta, data, f"{path}:{data_member.name}"


def read_capture(file_name: Union[str, os.PathLike]) -> Tuple[np.ndarray, Dict]:
    """The samples (complex; |s|^2 in mW for the tester's captures) and the
    SigMF metadata of a recording: a SigMF archive (a tar of
    <name>.sigmf-meta and <name>.sigmf-data, as the library saves captures)
    or a pair of plain files (give either file or the name without its
    extension). The samples are converted from the metadata's core:datatype
    (cf32_le, cf64_le, ci16_le and their kin). Raises CaptureError (a
    ZrError: the operating system's error number, or 12 for a file it cannot
    use) naming the file and the reason for anything it cannot read."""
    path = Path(file_name)
    pair_suffixes = (".sigmf-meta", ".sigmf-data")
    base = path.with_suffix("") if path.suffix in pair_suffixes else path
    meta_path, data_path = base.with_suffix(".sigmf-meta"), base.with_suffix(".sigmf-data")
    if path.suffix in pair_suffixes or (not path.exists() and (meta_path.exists() or data_path.exists())):
        meta = _meta(_read_file(meta_path), str(meta_path))
        data = _read_file(data_path)
        where = str(data_path)
    else:
        meta, data, where = _read_archive(path)
    datatype = meta["global"].get("core:datatype", "cf64_le")
    return _samples(data, str(datatype), where), meta
