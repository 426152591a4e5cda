"""The extension library's exports in snake_case. Every function raises
ZrError with the code and the library's message when the export fails (the
tester's own reason included, as the library words it)."""
from __future__ import annotations

import ctypes
from enum import IntEnum
from typing import Dict, Iterable, List, Optional, Sequence, Tuple

import numpy as np

from ._native import c_double_p, c_int_p, emu, ext
from .errors import ArgumentError, ZrError


class AnalysisKind(IntEnum):
    """Analysis types of the C header (AnalysisEnum)."""

    ANALYSIS_11AG = 1
    ANALYSIS_11N = 2
    ANALYSIS_11B = 3
    ANALYSIS_FFT = 4
    ANALYSIS_POWER = 5
    ANALYSIS_POWER_LTS = 6
    ANALYSIS_POWER_RAMP_11B = 7
    ANALYSIS_BLUETOOTH = 8
    ANALYSIS_MASK = 9


class EntryKind(IntEnum):
    """Entry kinds of a multi-analysis capture table
    (add_multi_analysis_capture)."""

    EVM = 0
    MASK_20M = 1
    MASK_40M = 2
    POWER = 3
    POWER_RAMP = 4
    POWER_LTS = 5
    SPECTRUM = 6


class MaskType(IntEnum):
    """Transmit spectrum masks (analyze_mask_measurement, verify_power_mask)."""

    MASK_11B = 0
    MASK_11AG = 1
    MASK_11N_20M = 2
    MASK_11N_40M = 3
    MASK_USER_20M = 4
    MASK_USER_40M = 5


class RateIndex(IntEnum):
    """Data-rate indices of the capture functions: 802.11b 1 to 11 Mbit/s,
    802.11a/g 6 to 54 Mbit/s, 802.11n MCS 0 (MCS n is MCS0 + n, up to 31),
    Bluetooth 1, 2 and 3 Mbit/s (three packet lengths each, the first here)."""

    DSSS_1 = 0
    DSSS_2 = 1
    CCK_5_5 = 2
    CCK_11 = 3
    OFDM_6 = 4
    OFDM_9 = 5
    OFDM_12 = 6
    OFDM_18 = 7
    OFDM_24 = 8
    OFDM_36 = 9
    OFDM_48 = 10
    OFDM_54 = 11
    MCS0 = 12
    BT_1 = 44
    BT_2 = 47
    BT_3 = 50


class AveragingKind(IntEnum):
    """How the library averages a measurement over the packets
    (get_double_measurements, averaged_results): arithmetically, or dB
    figures in the linear domain of a power (10^(v/10)) or of an amplitude
    (10^(v/20), EVM)."""

    ARITHMETIC = 0
    POWER_DB = 1
    AMPLITUDE_DB = 2


# The constants under their C names, for code written after the C header.
ANALYSIS_11AG, ANALYSIS_11N, ANALYSIS_11B, ANALYSIS_FFT, ANALYSIS_POWER = list(AnalysisKind)[:5]
ANALYSIS_POWER_LTS, ANALYSIS_POWER_RAMP_11B, ANALYSIS_BLUETOOTH, ANALYSIS_MASK = list(AnalysisKind)[5:]
EVM, MASK_20M, MASK_40M, POWER, POWER_RAMP, POWER_LTS, SPECTRUM = list(EntryKind)
MASK_11B, MASK_11AG, MASK_11N_20M, MASK_11N_40M, MASK_USER_20M, MASK_USER_40M = list(MaskType)


def _text(value: Optional[bytes]) -> str:
    return value.decode("utf-8", "replace") if value else ""


def last_error() -> str:
    """ZR6050EXT_GetLastErr: the message of the last failed call; when the
    last call left no message (a success, a code-only failure) the instrument
    handle's own error text while the library runs, else "N/A"."""
    return _text(ext.ZR6050EXT_GetLastErr())


def _check(code: int, function: str) -> None:
    if code != 0:
        message = last_error()
        # The extension API's own reason for its codes (2000 + n), where the
        # library's text does not quote it already, as the command line adds
        # it. The instrument's reason for its codes (1000 + n) is the
        # handle's error text, which the library quotes ("lastErr: ...") or
        # copies as its message; the control interface has no C call that
        # reads the handle's text, so nothing is added for those here.
        if 2000 <= code < 3000:
            own = _text(emu.ZREXT_GetLastErr()).strip()
            if own and own not in message:
                message = f"{message.strip()}; tester: {own}"
        raise ZrError(function, code, message)


def _b(text: str) -> bytes:
    return text.encode("utf-8")


# ---- library frame -------------------------------------------------------

def init(handle: int) -> None:
    """Starts the library on a connected instrument handle."""
    _check(ext.ZR6050EXT_Init(handle), "init")


def terminate() -> None:
    """Stops the library (the extension API is released); every result store
    keeps its contents and init() may start it again."""
    _check(ext.ZR6050EXT_Terminate(), "terminate")


def get_version() -> str:
    """The library's version line and the tester's extension-API version."""
    buffer = ctypes.create_string_buffer(512)
    _check(ext.ZR6050EXT_GetVersion(buffer, len(buffer)), "get_version")
    return _text(buffer.value).strip()


def start_timer() -> None:
    """Starts the library's timer (never fails)."""
    _check(ext.ZR6050EXT_StartZR6050ExtTimer(), "start_timer")


def stop_timer() -> None:
    """Clears the timer's history (never fails)."""
    _check(ext.ZR6050EXT_StopZR6050ExtTimer(), "stop_timer")


def report_timer_durations() -> None:
    """Prints the timer report on standard output."""
    _check(ext.ZR6050EXT_ReportTimerDurations(), "report_timer_durations")


def seq_cache_clear() -> None:
    """Drops the sequences the extension API has built; ZrError 2000 + n
    (without a message of the library's own) when it refuses."""
    _check(ext.ZR6050EXT_SeqCacheClear(), "seq_cache_clear")


def set_capture_time_out(seconds: float) -> None:
    """The analyser's trigger time-out, seconds."""
    _check(ext.ZR6050EXT_SetCaptureTimeOut(seconds), "set_capture_time_out")


def enable_loopback_test(enable: bool) -> None:
    """The analyser records what the generator plays (True) or the RF port."""
    _check(ext.ZR6050EXT_DBG_EnableLoopbackTest(1 if enable else 0), "enable_loopback_test")


class Library:
    """Starts the library on a virtual tester for the `with` block and stops
    it again; `handle` is the connected instrument handle. Pass a handle of
    your own to use it instead of a new virtual tester's."""

    def __init__(self, handle: Optional[int] = None, reset: bool = True) -> None:
        self._own = handle is None
        self._reset = reset
        self.handle: Optional[int] = handle

    def __enter__(self) -> "Library":
        """Connects a new virtual tester (unless a handle was given; after a
        reset of the virtual tester unless `reset` is False) and starts the
        library on it."""
        if self._own:
            if self._reset:
                emu.ZREMU_Reset()
            self.handle = emu.ZREMU_CreateHandle()
            if not self.handle:
                raise ZrError("Library", 1, "cannot connect to the virtual tester")
        try:
            init(self.handle)
        except ZrError:
            self._release()
            raise
        return self

    def __exit__(self, *exc: object) -> None:
        """Stops the library and releases the virtual tester's handle."""
        try:
            ext.ZR6050EXT_Terminate()
        finally:
            self._release()

    def _release(self) -> None:
        if self._own and self.handle:
            emu.ZREMU_DestroyHandle(self.handle)
            self.handle = None


# ---- captures -------------------------------------------------------------

def initiate_multi_capture(data_rate: int, freq_mhz: float, rms_power_dbm: float, capture_time_us: int,
                           capture_count: int, rf_port: int = 2, trigger_level_db: float = -20.0,
                           skip_count: int = 0) -> None:
    """Arms a capture of `capture_count` packets of `capture_time_us` each."""
    _check(ext.ZR6050EXT_InitiateMultiCapture(data_rate, freq_mhz, rms_power_dbm, capture_time_us, skip_count,
                                              capture_count, rf_port, trigger_level_db), "initiate_multi_capture")


def initiate_multi_capture_ht40(data_rate: int, freq_mhz: float, rms_power_dbm: float, capture_time_us: int,
                                capture_count: int, rf_port: int = 2, trigger_level_db: float = -20.0,
                                skip_count: int = 0) -> None:
    """Arms an HT40 capture: the centre band now, the two side bands at
    finish_multi_capture(), which joins the three. Arguments as for
    initiate_multi_capture()."""
    _check(ext.ZR6050EXT_InitiateMultiCaptureHT40(data_rate, freq_mhz, rms_power_dbm, capture_time_us, skip_count,
                                                  capture_count, rf_port, trigger_level_db),
           "initiate_multi_capture_ht40")


def initiate_multi_capture_w_type(data_rate: int, freq_mhz: float, rms_power_dbm: float, capture_time_us: int,
                                  skip_count: int, capture_count: int, rf_port: int, trigger_level_db: float,
                                  capture_type: int) -> None:
    """Arms a capture of `capture_count` packets of `capture_time_us` (1 to
    1020) each after skipping `skip_count` (0 to 255); `data_rate` is a
    RateIndex (0 to 52), `rms_power_dbm` the expected level (the reference
    level adds the rate's peak-to-average ratio), `rf_port` 2 or 3,
    `trigger_level_db` relative to the reference level; `capture_type` 0 plain,
    1 HT40. Empties the result store."""
    _check(ext.ZR6050EXT_InitiateMultiCaptureWType(data_rate, freq_mhz, rms_power_dbm, capture_time_us, skip_count,
                                                   capture_count, rf_port, trigger_level_db, capture_type),
           "initiate_multi_capture_w_type")


def finish_multi_capture() -> None:
    """Collects the armed capture (an HT40 one with its side bands); sets
    capture_count()."""
    _check(ext.ZR6050EXT_FinishMultiCapture(), "finish_multi_capture")


def capture_count() -> int:
    """g_captureCnt: packets of the last plain multi-packet capture."""
    return ctypes.c_int.in_dll(ext, "g_captureCnt").value


def save_capture(file_name: str, capture_index: int = -1) -> None:
    """Saves packet `capture_index` of the last capture (every packet when
    negative) as SigMF archives, one per packet, named after `file_name` with
    "_<packet>" (a multi-analysis entry's stem) before its first "."; e.g.
    "x.sig" gives "x_0.sig". Read them with read_capture()."""
    _check(ext.ZR6050EXT_SaveCapture(_b(file_name), capture_index), "save_capture")


class _CaptureObject:
    """An instrument capture object (zrapiCapture) made by the virtual
    tester's control interface, destroyed at the end of the `with` block;
    `borrowed` leaves arrays that belong to the capture record alone."""

    def __init__(self) -> None:
        self.pointer = emu.ZREMU_CaptureCreate()
        if not self.pointer:
            raise ZrError("capture", 1, "cannot make a capture object")
        self.borrowed = False

    def __enter__(self) -> "_CaptureObject":
        return self

    def __exit__(self, *exc: object) -> None:
        emu.ZREMU_CaptureDestroy(self.pointer, 1 if self.borrowed else 0)

    def samples(self) -> Tuple[np.ndarray, Dict[str, float]]:
        """A copy of the object's samples and its description."""
        count, rate, side1, center, side2, kind = (ctypes.c_int(), ctypes.c_double(), ctypes.c_double(),
                                                   ctypes.c_double(), ctypes.c_double(), ctypes.c_int())
        emu.ZREMU_CaptureInfo(self.pointer, ctypes.byref(count), ctypes.byref(rate), ctypes.byref(side1),
                              ctypes.byref(center), ctypes.byref(side2), ctypes.byref(kind))
        re, im = np.zeros(count.value), np.zeros(count.value)
        got = emu.ZREMU_CaptureCopySamples(self.pointer, re.ctypes.data_as(c_double_p), im.ctypes.data_as(c_double_p),
                                           count.value)
        info = {"sample_rate_hz": rate.value, "freq_center_hz": center.value, "freq_side1_hz": side1.value,
                "freq_side2_hz": side2.value, "capture_type": kind.value}
        return (re + 1j * im)[:max(got, 0)], info


def get_specific_capture(capture_index: int) -> Tuple[np.ndarray, Dict[str, float]]:
    """Packet `capture_index` of the last capture as complex samples (|s|^2
    in mW) and a dict of its sample rate, centre frequencies (Hz) and
    capture type (0 plain, 1 HT40 bands back to back). The samples are a
    copy: they stay valid after the next capture."""
    with _CaptureObject() as capture:
        flag = ctypes.c_ubyte(0)
        code = ext.ZR6050EXT_GetSpecificCapture(capture_index, capture.pointer, ctypes.byref(flag))
        # Flag 0: the arrays are the capture record's, whatever the outcome.
        capture.borrowed = flag.value == 0
        _check(code, "get_specific_capture")
        return capture.samples()


def analyze_power_lts_data(samples: Sequence[complex], sample_rate_hz: float = 80e6) -> float:
    """Power on the long training symbols of one packet given as complex
    samples at 80 MS/s from 1 us before the packet (as a capture starts):
    files POWER_LTS_RMS_DBM as another result set and returns it, dBm."""
    data = np.ascontiguousarray(samples, dtype=complex)
    re, im = np.ascontiguousarray(data.real), np.ascontiguousarray(data.imag)
    with _CaptureObject() as capture:
        if emu.ZREMU_CaptureAssign(capture.pointer, re.ctypes.data_as(c_double_p), im.ctypes.data_as(c_double_p),
                                   len(re), sample_rate_hz, 0.0) != 0:
            raise ZrError("analyze_power_lts_data", 1, "cannot fill the capture object")
        _check(ext._ZR6050EXT_AnalyzePowerLts(capture.pointer), "analyze_power_lts_data")
    sets = get_number_of_result_set("POWER_LTS_RMS_DBM")
    return float(get_vector_measurement("POWER_LTS_RMS_DBM", sets - 1)[0])


# ---- receiver PER and generator playback ----------------------------------

def rx_per(waveform_index: int, freq_mhz: float, start_dbm: float, stop_dbm: float, step_db: float,
           packet_count: int, vsg_port: int = 2, vsa_power_dbm: float = -10.0, ack_timeout_us: float = 0.0) -> None:
    """Receiver PER sweep: the generator plays waveform `waveform_index` of
    the waveform list at `freq_mhz` from `start_dbm` to `stop_dbm` in steps of
    `step_db` (0: the start level only), `packet_count` packets per level, on
    `vsg_port` (2 or 3); `vsa_power_dbm` is the analyser's reference for the
    DUT's acknowledgements and `ack_timeout_us` their time-out (0: 50 us).
    Read the curve with get_rx_per_results()."""
    _check(ext.ZR6050EXT_RxPer(waveform_index, freq_mhz, start_dbm, stop_dbm, step_db, packet_count, vsg_port,
                               vsa_power_dbm, ack_timeout_us), "rx_per")


def get_rx_per_results(capacity: int = 256) -> Dict[str, np.ndarray]:
    """The last sweep per level: level_dbm, ack_max_us, ack_min_us, per_percent."""
    arrays = [np.zeros(capacity) for _ in range(4)]
    count = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetRxPerResults(*[a.ctypes.data_as(c_double_p) for a in arrays], capacity,
                                         ctypes.byref(count)), "get_rx_per_results")
    n = min(count.value, capacity)
    keys = ("level_dbm", "ack_max_us", "ack_min_us", "per_percent")
    return {k: a[:n].copy() for k, a in zip(keys, arrays)}


def get_number_of_per_power_levels(measurement_name: str = "perPercent") -> int:
    """Elements of the PER measurement `measurement_name` in its first
    result set (the levels of the last sweep)."""
    count = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetNumberOfPerPowerLevels(_b(measurement_name), ctypes.byref(count)),
           "get_number_of_per_power_levels")
    return count.value


def load_multi_segment_wave_file(mod_file: str, marker_file: str) -> None:
    """Loads a multi-segment waveform (.mod) and its marker file into the
    generator."""
    _check(ext.ZR6050EXT_LoadMultiSegmentWaveFile(_b(mod_file), _b(marker_file)), "load_multi_segment_wave_file")


def vsg_single_segment_play(segment: int, repeat: int, freq_mhz: float, power_dbm: float, vsg_port: int = 2) -> None:
    """Plays segment `segment` of the loaded waveform (its number in the
    marker file, from 0) `repeat` times (0 or less: until stopped) at
    `freq_mhz` and `power_dbm` on `vsg_port` (2 or 3)."""
    _check(ext.ZR6050EXT_VsgSingleSegmentPlay(segment, repeat, freq_mhz, power_dbm, vsg_port),
           "vsg_single_segment_play")


def vsg_single_segment_stop() -> None:
    """Stops the generator's playback."""
    _check(ext.ZR6050EXT_VsgSingleSegmentStop(), "vsg_single_segment_stop")


def vsg_play_bluetooth_dirty_packet(freq_mhz: float, power_dbm: float, vsg_port: int, wave_file: str) -> None:
    """Plays the Bluetooth LE dirty-packet test waveform `wave_file` at
    `freq_mhz` and `power_dbm` on `vsg_port` (2 or 3)."""
    _check(ext.ZR6050EXT_VsgPlayBluetoothDirtyPacket(freq_mhz, power_dbm, vsg_port, _b(wave_file)),
           "vsg_play_bluetooth_dirty_packet")


# ---- analyses -------------------------------------------------------------

def analyze_80211ag(phase_tracking: int = 2, channel_estimate: int = 1, symbol_timing: int = 2,
                    frequency_sync: int = 2, amplitude_tracking: int = 1) -> None:
    """802.11a/g OFDM analysis of every captured packet (one result set per
    packet) with the spectral flatness verdict (code 17 when it fails); the
    arguments are the instrument's modes for phase tracking, channel estimate,
    symbol timing correction, frequency sync and amplitude tracking, handed
    over as given."""
    _check(ext.ZR6050EXT_Analyze80211ag(phase_tracking, channel_estimate, symbol_timing, frequency_sync,
                                        amplitude_tracking), "analyze_80211ag")


def analyze_80211b(p1: int = 1, p2: int = 1, p3: int = 1) -> None:
    """802.11b DSSS/CCK analysis of every captured packet: `p1` equaliser
    taps, `p2` DC removal, `p3` reference filter, handed over as given."""
    _check(ext.ZR6050EXT_Analyze80211b(p1, p2, p3), "analyze_80211b")


def analyze_80211n_siso(p1: int = 2, p2: int = 1, p3: int = 2, p4: int = 1, p5: int = 1, p6: int = 0) -> None:
    """802.11n single-stream analysis of every captured packet with the
    flatness verdict: `p1` phase tracking, `p2` symbol timing correction, `p3`
    amplitude tracking, `p4` channel estimate, `p5` frequency correction, `p6`
    packet format."""
    _check(ext.ZR6050EXT_Analyze80211nSISO(p1, p2, p3, p4, p5, p6), "analyze_80211n_siso")


def analyze_80211n_composite(p1: int = 2, p2: int = 1, p3: int = 2, p4: int = 1, p5: int = 0, p6: int = 0) -> None:
    """802.11n composite analysis of every captured packet: `p1` phase
    tracking, `p2` symbol timing correction, `p3` amplitude tracking, `p4`
    frequency correction, `p5` reference stream, `p6` packet format."""
    _check(ext.ZR6050EXT_Analyze80211nComposite(p1, p2, p3, p4, p5, p6), "analyze_80211n_composite")


def analyze_fft(res_bw_hz: float = 100e3, video_bw_hz: float = 0.0, window_type: int = 0) -> None:
    """Spectrum of every captured packet (results "x" and "y") with the
    resolution and video bandwidths in Hz and the instrument's FFT window
    type."""
    _check(ext.ZR6050EXT_AnalyzeFFT(res_bw_hz, video_bw_hz, window_type), "analyze_fft")


def analyze_mask_measurement(mask_type: int = MASK_11AG, obw_fraction: float = 0.99) -> None:
    """Spectrum of the captured packets averaged and verified against the
    MaskType `mask_type`; `obw_fraction` (0 to 1) is the share of the power
    inside the occupied bandwidth. Files VIOLATION_PERCENT_VSA1, OBW_MHZ_VSA1,
    MASK_PASS and the segment margins."""
    _check(ext.ZR6050EXT_AnalyzeMaskMeasurement(mask_type, obw_fraction), "analyze_mask_measurement")


def analyze_power() -> None:
    """Power and bursts of every captured packet, and at an OFDM rate the power
    on its long training symbols."""
    _check(ext.ZR6050EXT_AnalyzePower(), "analyze_power")


def analyze_power_lts() -> None:
    """Power on the long training symbols of every captured packet
    (POWER_LTS_RMS_DBM); the instrument is not asked."""
    _check(ext.ZR6050EXT_AnalyzePowerLts(), "analyze_power_lts")


def analyze_power_ramp_80211b() -> None:
    """802.11b power-on and power-down ramps of every captured packet."""
    _check(ext.ZR6050EXT_AnalyzePowerRamp80211b(), "analyze_power_ramp_80211b")


def analyze_bluetooth(data_rate_mbps: float = 1.0, acp_range: int = 0) -> None:
    """Bluetooth analysis of every captured packet at `data_rate_mbps` (1, 2
    or 3) with the instrument's adjacent channel power range `acp_range`."""
    _check(ext.ZR6050EXT_AnalyzeBluetooth(data_rate_mbps, acp_range), "analyze_bluetooth")


def analyze_spectral_measurement(spectral_mode: int = 0) -> None:
    """Spectral flatness of the captured OFDM packets: `spectral_mode` 0
    802.11a/g, 1 802.11n 20 MHz, 2 40 MHz, 3 the bandwidth of the result.
    Nothing is analysed again when the capture's flatness is filed already."""
    _check(ext.ZR6050EXT_AnalyzeSpectralMeasurement(spectral_mode), "analyze_spectral_measurement")


# ---- results --------------------------------------------------------------

def get_number_of_result_set(name: str) -> int:
    """How many result sets are filed under `name` (normally one per analysed
    packet)."""
    count = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetNumberOfResultSet(_b(name), ctypes.byref(count)), "get_number_of_result_set")
    return count.value


def get_number_of_measurement_elements(name: str, index: int = 0) -> int:
    """How many values result set `index` of `name` holds."""
    count = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetNumberOfMeasurementElements(_b(name), index, ctypes.byref(count)),
           "get_number_of_measurement_elements")
    return count.value


def get_string_measurement(name: str, index: int = 0, capacity: int = 1024) -> str:
    """Text result set `index` of `name`, at most `capacity` - 1
    characters."""
    buffer = ctypes.create_string_buffer(capacity)
    _check(ext.ZR6050EXT_GetStringMeasurement(_b(name), buffer, capacity, index), "get_string_measurement")
    return _text(buffer.value)


def get_int_measurement(name: str, index: int = 0) -> int:
    """Integer result set `index` of `name`."""
    value = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetIntMeasurement(_b(name), ctypes.byref(value), index), "get_int_measurement")
    return value.value


def get_vector_measurement(name: str, index: int = 0) -> np.ndarray:
    """Result set `index` of a real (or the real part of a complex) vector."""
    n = get_number_of_measurement_elements(name, index)
    values = np.zeros(max(n, 1))
    size = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetVectorMeasurement(_b(name), values.ctypes.data_as(c_double_p), len(values),
                                              ctypes.byref(size), index), "get_vector_measurement")
    return values[:size.value].copy()


def get_complex_vector_measurement(name: str, index: int = 0) -> np.ndarray:
    """Result set `index` of a complex vector result (e.g. "hhEst",
    "demodSymbols") as complex numbers."""
    n = get_number_of_measurement_elements(name, index)
    re, im = np.zeros(max(n, 1)), np.zeros(max(n, 1))
    size = ctypes.c_int(0)
    _check(ext.ZR6050EXT_GetComplexVectorMeasurement(_b(name), re.ctypes.data_as(c_double_p),
                                                     im.ctypes.data_as(c_double_p), len(re), ctypes.byref(size),
                                                     index), "get_complex_vector_measurement")
    return (re + 1j * im)[:size.value].copy()


def get_double_measurements(name: str) -> Tuple[float, float, float]:
    """(average, minimum, maximum) of the first value of every result set
    of `name`; dB values are averaged in the linear domain."""
    avg, lo, hi = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    _check(ext.ZR6050EXT_GetDoubleMeasurements(_b(name), ctypes.byref(avg), ctypes.byref(lo), ctypes.byref(hi)),
           "get_double_measurements")
    return avg.value, lo.value, hi.value


COMMON_RESULTS = ("P_av_no_gap_all_dBm", "P_av_all_dBm", "P_peak_all_dBm", "POWER_LTS_RMS_DBM",
                  # 802.11a/g modulation: every averaged figure of the analysis
                  "evmAll", "evmData", "evmPilot", "freqErr", "clockErr", "ampErr", "ampErrDb", "phaseErr",
                  "rmsPhaseNoise", "rmsPower", "rmsPowerNoGap", "pkPower", "rmsMaxAvgPower",
                  "LO_LEAKAGE_DBR_VSA1", "psduCrcFail", "dataRate",
                  # mask and flatness
                  "VIOLATION_PERCENT_VSA1", "OBW_MHZ_VSA1", "MASK_PASS", "SPECTRAL_FLATNESS_PASS")


def averaged_results(names: Optional[Iterable[str]] = None) -> Dict[str, Dict[str, float]]:
    """{name: {"average", "minimum", "maximum"}} over the packets for each
    name that holds results; without names, every averaged figure of the
    power, 802.11a/g, mask and flatness analyses (COMMON_RESULTS: EVM,
    frequency and clock error, IQ gain and phase imbalance, LO leakage, ...).
    dB figures average in the linear domain as the library does; integer
    results (MASK_PASS, psduCrcFail, dataRate) give their last value."""
    out: Dict[str, Dict[str, float]] = {}
    for name in (COMMON_RESULTS if names is None else names):
        count = ctypes.c_int(0)
        if ext.ZR6050EXT_GetNumberOfResultSet(_b(name), ctypes.byref(count)) != 0 or count.value < 1:
            continue
        value = ctypes.c_int(0)
        if ext.ZR6050EXT_GetIntMeasurement(_b(name), ctypes.byref(value), count.value - 1) == 0:
            out[name] = {"average": float(value.value), "minimum": float(value.value), "maximum": float(value.value)}
            continue
        avg, lo, hi = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
        if ext.ZR6050EXT_GetDoubleMeasurements(_b(name), ctypes.byref(avg), ctypes.byref(lo), ctypes.byref(hi)) != 0:
            continue  # a vector or text result without a scalar average
        out[name] = {"average": avg.value, "minimum": lo.value, "maximum": hi.value}
    return out


# ---- multi-analysis capture -----------------------------------------------

def new_multi_analysis_capture(data_rate: int, freq_mhz: float, rms_power_dbm: float, rf_port: int = 2,
                               trigger_level_db: float = -20.0, skip_count: int = 0) -> None:
    """Starts a new multi-analysis table for one signal: `data_rate` a
    RateIndex, the carrier, the expected level, `rf_port` 2 or 3, the trigger
    level relative to the reference level and the packets to skip. Empties the
    result store and the table."""
    _check(ext.ZR6050EXT_NewMultiAnalysisCapture(data_rate, freq_mhz, rms_power_dbm, skip_count, rf_port,
                                                 trigger_level_db), "new_multi_analysis_capture")


def add_multi_analysis_capture(analysis_type: int, capture_time_us: int, capture_count: int) -> None:
    """Adds an entry to the table: `analysis_type` an EntryKind (each kind
    once), `capture_time_us` per packet (1 to 1020), `capture_count` packets (1
    to 255)."""
    _check(ext.ZR6050EXT_AddMultiAnalysisCapture(analysis_type, capture_time_us, capture_count),
           "add_multi_analysis_capture")


def initiate_multi_analysis_capture() -> None:
    """Arms one capture sequence for every entry of the table."""
    _check(ext.ZR6050EXT_InitiateMultiAnalysisCapture(), "initiate_multi_analysis_capture")


def finish_multi_analysis_capture() -> None:
    """Collects the armed multi-analysis capture and places its packets (the
    side bands of MASK_40M entries included); the analyses then run on it."""
    _check(ext.ZR6050EXT_FinishMultiAnalysisCapture(), "finish_multi_analysis_capture")


def finish_multi_analysis_capture_step() -> None:
    """_ZR6050EXT_FinishMultiAnalysisCapture, the inner step."""
    _check(ext._ZR6050EXT_FinishMultiAnalysisCapture(), "finish_multi_analysis_capture_step")


# ---- spectrum verification ------------------------------------------------

def _segments(points: Sequence[Tuple[float, float]], function: str) -> List[float]:
    if len(points) != 4 or any(len(point) != 2 for point in points):
        raise ArgumentError(function, "a user-defined mask has four (offset MHz, level dB) break points")
    return [v for p in points for v in p]


def add_user_defined_upper_segments_mask(points: Sequence[Tuple[float, float]], ht40: bool = False) -> None:
    """Replaces the user mask above the carrier (20 MHz, or 40 MHz with
    `ht40`) by four break points (offset from the carrier in MHz, ascending;
    level in dB relative to the peak). ZrError 22 for points out of order."""
    name = "add_user_defined_upper_segments_mask"
    _check(ext.ZR6050EXT_AddUserDefinedUpperSegmentsMask(1 if ht40 else 0, *_segments(points, name)), name)


def add_user_defined_lower_segments_mask(points: Sequence[Tuple[float, float]], ht40: bool = False) -> None:
    """The same below the carrier (offsets compared by magnitude)."""
    name = "add_user_defined_lower_segments_mask"
    _check(ext.ZR6050EXT_AddUserDefinedLowerSegmentsMask(1 if ht40 else 0, *_segments(points, name)), name)


def _mask_outputs():
    return [ctypes.c_double(), ctypes.c_double(), ctypes.c_ubyte(), ctypes.c_double(), ctypes.c_double()]


def _mask_dict(o) -> Dict[str, float]:
    return {"violation_percent": o[0].value, "obw_mhz": o[1].value, "mask_pass": bool(o[2].value),
            "obw_start_mhz": o[3].value, "obw_stop_mhz": o[4].value}


def verify_power_mask_by_data(freq_hz: Sequence[float], power_dbm: Sequence[float], mask_type: int = MASK_11AG,
                              obw_fraction: float = 0.99) -> Dict[str, float]:
    """Verifies a spectrum (offsets from the carrier in Hz, ascending, equally
    spaced) against a mask; also files the per-segment margins."""
    f = np.ascontiguousarray(freq_hz, dtype=float)
    p = np.ascontiguousarray(power_dbm, dtype=float)
    if f.shape != p.shape:
        raise ArgumentError("verify_power_mask_by_data", "freq_hz and power_dbm must have the same length")
    o = _mask_outputs()
    _check(ext.ZR6050EXT_VerifyPowerMaskByData(f.ctypes.data_as(c_double_p), p.ctypes.data_as(c_double_p), len(f),
                                               mask_type, 0.0, obw_fraction, *[ctypes.byref(x) for x in o]),
           "verify_power_mask_by_data")
    return _mask_dict(o)


def verify_power_mask(freq_name: str = "x", power_name: str = "y", mask_type: int = MASK_11AG,
                      obw_fraction: float = 0.99, result_index: int = -1) -> Dict[str, float]:
    """Verifies a spectrum filed in the result store against a mask: result
    set `result_index` of `freq_name` and `power_name`, or (negative) the
    first frequency set and the power averaged over all sets. Returns the
    violation share (%), the occupied bandwidth and its edges (MHz) and the
    verdict, as verify_power_mask_by_data()."""
    o = _mask_outputs()
    _check(ext.ZR6050EXT_VerifyPowerMask(_b(freq_name), _b(power_name), mask_type, 0.0, obw_fraction, result_index,
                                         *[ctypes.byref(x) for x in o]), "verify_power_mask")
    return _mask_dict(o)


def _flatness(call, name: str) -> Dict[str, object]:
    carriers = (ctypes.c_int * 4)()
    margin, value = (ctypes.c_double * 4)(), (ctypes.c_double * 4)()
    center, average, lo = ctypes.c_double(), ctypes.c_double(), ctypes.c_double()
    passed = ctypes.c_ubyte()
    _check(call(carriers, margin, value, center, average, lo, passed), name)
    return {"carrier": list(carriers), "margin_db": list(margin), "value_db": list(value),
            "average_center_power": center.value, "average_power": average.value, "lo_leakage_dbr": lo.value,
            "pass": bool(passed.value)}


def spectral_flatness_11ag(index: int = -1) -> Dict[str, object]:
    """Spectral flatness of the filed 802.11a/g "hhEst" channel estimates
    (result set `index`, all when negative): per section (lower outer, lower
    inner, upper inner, upper outer) the worst subcarrier, its margin and
    deviation (dB), the mean inner and total power, the LO leakage (dBr) and
    the verdict."""
    return _flatness(lambda c, m, v, ce, av, lo, p: ext.LoResultSpectralFlatness11AG(
        c, 4, m, 4, v, 4, ctypes.byref(ce), ctypes.byref(av), ctypes.byref(lo), ctypes.byref(p), index),
        "spectral_flatness_11ag")


def spectral_flatness_11n(wifi_mode: int = 0, stream: int = 0, index: int = -1) -> Dict[str, object]:
    """Spectral flatness of the 802.11n "channelEst" estimates (`wifi_mode` 0
    the result's bandwidth, 1 20 MHz, 2 40 MHz; spatial stream `stream`;
    result set `index`, -1 all): as spectral_flatness_11ag()."""
    return _flatness(lambda c, m, v, ce, av, lo, p: ext.LoResultSpectralFlatness11N(
        wifi_mode, c, 4, m, 4, v, 4, ctypes.byref(ce), ctypes.byref(av), ctypes.byref(lo), ctypes.byref(p), stream,
        index), "spectral_flatness_11n")


# ---- waveforms ------------------------------------------------------------

def _mswf(code: int, function: str) -> None:
    if code != 0:
        raise ZrError(function, code, _text(ext.MSWF_GetErrorString(code)))


def mswf_init(handle: Optional[int]) -> None:
    """The waveform generator adopts `handle` (init() already does that);
    None makes it start the instrument API with a handle of its own."""
    _mswf(ext.MSWF_Init(handle), "mswf_init")


def mswf_get_error_string(code: int) -> str:
    """The waveform generator's text for its result code `code`."""
    return _text(ext.MSWF_GetErrorString(code))


def mswf_add_waveform(mod_file: str) -> Dict[str, float]:
    """Analyses a .mod file and keeps it: its length, head and tail gaps (us),
    burst peak-to-average ratio (dB) and average power (dBm)."""
    out = [ctypes.c_double() for _ in range(5)]
    _mswf(ext.MSWF_AddWaveform(_b(mod_file), *[ctypes.byref(x) for x in out]), "mswf_add_waveform")
    keys = ("length_us", "head_gap_us", "tail_gap_us", "burst_peak_to_average_db", "average_power_dbm")
    return {k: x.value for k, x in zip(keys, out)}


def mswf_generate_multi_segment_waveform(mod_file: str, waveform_files: Sequence[str],
                                         power_adjust_db: Optional[Sequence[float]] = None,
                                         overlap_us: Optional[Sequence[int]] = None,
                                         marker_mode: int = 0) -> Dict[str, int]:
    """Writes the added waveforms as one .mod file and its .txt marker file."""
    n = len(waveform_files)
    names = (ctypes.c_char_p * n)(*[_b(f) for f in waveform_files])
    adjust = (ctypes.c_double * n)(*(power_adjust_db or [0.0] * n))
    overlap = (ctypes.c_int * n)(*(overlap_us or [0] * n))
    total, remaining = ctypes.c_int(), ctypes.c_int()
    _mswf(ext.MSWF_GenerateMultiSegmentWaveform(_b(mod_file), n, names, adjust, overlap, ctypes.byref(total),
                                                ctypes.byref(remaining), marker_mode),
          "mswf_generate_multi_segment_waveform")
    return {"total_us": total.value, "remaining_us": remaining.value}


def mswf_clear_all() -> None:
    """Empties the waveform generator's store."""
    _mswf(ext.MSWF_ClearAll(), "mswf_clear_all")


def mswf_generate() -> None:
    """The waveform generator's self-test: reads Waveforms_ZR6050Ext/wave1.mod
    in the temporary folder and writes mswf_generated.mod beside it."""
    _mswf(ext.MSWF_Generate(), "mswf_generate")


def new_multi_segment_waveform() -> None:
    """Starts a new waveform list (add_waveform())."""
    _check(ext.ZR6050EXT_NewMultiSegmentWaveform(), "new_multi_segment_waveform")


def add_waveform(waveform_file: str) -> int:
    """Adds a file to the waveform list; returns its index."""
    index = ctypes.c_int(-1)
    _check(ext.ZR6050EXT_AddWaveform(_b(waveform_file), ctypes.byref(index)), "add_waveform")
    return index.value


def clear_all_waveform() -> None:
    """Empties the waveform list."""
    _check(ext.ZR6050EXT_ClearAllWaveform(), "clear_all_waveform")


def finalize_multi_segment_waveform() -> None:
    """Writes multiSegmentWaveform.mod/.txt in the current folder and loads
    them into the generator."""
    _check(ext.ZR6050EXT_FinalizeMultiSegmentWaveform(), "finalize_multi_segment_waveform")
