"""Loading the two shared libraries and declaring the C functions. The
libraries load at the first call that needs them, so reading captures and
plotting work without them."""
from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import List, Optional

from .errors import LibraryNotFoundError

c_int_p = ctypes.POINTER(ctypes.c_int)
c_double_p = ctypes.POINTER(ctypes.c_double)
c_flag_p = ctypes.POINTER(ctypes.c_ubyte)
c_char_pp = ctypes.POINTER(ctypes.c_char_p)


def _file_names(stem: str) -> List[str]:
    if sys.platform == "win32":
        return [f"{stem}.dll"]
    if sys.platform == "darwin":
        return [f"lib{stem}.dylib"]
    return [f"lib{stem}.so"]


def _candidate_folders() -> List[Path]:
    folders: List[Path] = []
    env = os.environ.get("ZR6050EXT_LIB_DIR")
    if env:
        folders.append(Path(env))
    # A source checkout: python/zr6050ext/ sits two levels below the root.
    root = Path(__file__).resolve().parent.parent.parent
    folders.append(root / "build" / "default" / "bin")
    return folders


def _load(stem: str) -> ctypes.CDLL:
    mode = getattr(ctypes, "RTLD_GLOBAL", 0)
    for folder in _candidate_folders():
        for name in _file_names(stem):
            path = folder / name
            if path.exists():
                return ctypes.CDLL(str(path), mode=mode)
    # Installed: the system's library search path (ldconfig, LD_LIBRARY_PATH).
    last: Optional[OSError] = None
    for name in _file_names(stem):
        try:
            return ctypes.CDLL(name, mode=mode)
        except OSError as error:
            last = error
    raise LibraryNotFoundError(
        f"cannot find the {stem} library: set ZR6050EXT_LIB_DIR to the folder that holds it "
        f"(a build's bin/ or an installed lib/), or add that folder to LD_LIBRARY_PATH ({last})"
    )


class _LazyLibrary:
    """A shared library loaded, and its functions declared, at the first use
    of one of its functions. `before` loads first (the extension library
    links against the virtual tester)."""

    def __init__(self, stem: str, table_name: str, before: Optional["_LazyLibrary"] = None) -> None:
        self._stem = stem
        self._table_name = table_name
        self._before = before
        self._lib: Optional[ctypes.CDLL] = None

    def loaded(self) -> ctypes.CDLL:
        """The library, loaded and declared at the first call."""
        if self._lib is None:
            if self._before is not None:
                self._before.loaded()
            lib = _load(self._stem)
            _declare(lib, globals()[self._table_name])
            self._lib = lib
        return self._lib

    def __getattr__(self, name: str) -> object:
        return getattr(self.loaded(), name)


def _declare(lib: ctypes.CDLL, table) -> None:
    for name, restype, argtypes in table:
        fn = getattr(lib, name)
        fn.restype = restype
        fn.argtypes = argtypes


I, D, S = ctypes.c_int, ctypes.c_double, ctypes.c_char_p
V = ctypes.c_void_p
_EXT_FUNCTIONS = [
    ("ZR6050EXT_Init", I, [V]),
    ("ZR6050EXT_Terminate", I, []),
    ("ZR6050EXT_GetLastErr", S, []),
    ("ZR6050EXT_GetVersion", I, [ctypes.c_char_p, I]),
    ("ZR6050EXT_StartZR6050ExtTimer", I, []),
    ("ZR6050EXT_StopZR6050ExtTimer", I, []),
    ("ZR6050EXT_ReportTimerDurations", I, []),
    ("ZR6050EXT_SeqCacheClear", I, []),
    ("ZR6050EXT_SetCaptureTimeOut", I, [D]),
    ("ZR6050EXT_DBG_EnableLoopbackTest", I, [I]),
    ("ZR6050EXT_InitiateMultiCaptureWType", I, [I, D, D, I, I, I, I, D, I]),
    ("ZR6050EXT_InitiateMultiCapture", I, [I, D, D, I, I, I, I, D]),
    ("ZR6050EXT_InitiateMultiCaptureHT40", I, [I, D, D, I, I, I, I, D]),
    ("ZR6050EXT_FinishMultiCapture", I, []),
    ("ZR6050EXT_GetSpecificCapture", I, [V, I, c_flag_p]),
    ("ZR6050EXT_SaveCapture", I, [S, I]),
    ("ZR6050EXT_RxPer", I, [I, D, D, D, D, I, I, D, D]),
    ("ZR6050EXT_GetRxPerResults", I, [c_double_p, c_double_p, c_double_p, c_double_p, I, c_int_p]),
    ("ZR6050EXT_GetNumberOfPerPowerLevels", I, [S, c_int_p]),
    ("ZR6050EXT_LoadMultiSegmentWaveFile", I, [S, S]),
    ("ZR6050EXT_VsgSingleSegmentPlay", I, [ctypes.c_uint, I, D, D, I]),
    ("ZR6050EXT_VsgSingleSegmentStop", I, []),
    ("ZR6050EXT_VsgPlayBluetoothDirtyPacket", I, [D, D, I, S]),
    ("ZR6050EXT_Analyze80211ag", I, [I, I, I, I, I]),
    ("ZR6050EXT_Analyze80211b", I, [I, I, I]),
    ("ZR6050EXT_Analyze80211nSISO", I, [I, I, I, I, I, I]),
    ("ZR6050EXT_Analyze80211nComposite", I, [I, I, I, I, I, I]),
    ("ZR6050EXT_AnalyzeFFT", I, [D, D, I]),
    ("ZR6050EXT_AnalyzeMaskMeasurement", I, [I, D]),
    ("ZR6050EXT_AnalyzePower", I, []),
    ("ZR6050EXT_AnalyzePowerLts", I, []),
    ("ZR6050EXT_AnalyzePowerRamp80211b", I, []),
    ("ZR6050EXT_AnalyzeBluetooth", I, [D, I]),
    ("ZR6050EXT_AnalyzeSpectralMeasurement", I, [I]),
    ("_ZR6050EXT_AnalyzePowerLts", I, [V]),
    ("ZR6050EXT_GetNumberOfResultSet", I, [S, c_int_p]),
    ("ZR6050EXT_GetNumberOfMeasurementElements", I, [S, I, c_int_p]),
    ("ZR6050EXT_GetStringMeasurement", I, [S, ctypes.c_char_p, I, I]),
    ("ZR6050EXT_GetIntMeasurement", I, [S, c_int_p, I]),
    ("ZR6050EXT_GetVectorMeasurement", I, [S, c_double_p, I, c_int_p, I]),
    ("ZR6050EXT_GetComplexVectorMeasurement", I, [S, c_double_p, c_double_p, I, c_int_p, I]),
    ("ZR6050EXT_GetDoubleMeasurements", I, [S, c_double_p, c_double_p, c_double_p]),
    ("ZR6050EXT_NewMultiAnalysisCapture", I, [I, D, D, I, I, D]),
    ("ZR6050EXT_AddMultiAnalysisCapture", I, [I, I, I]),
    ("ZR6050EXT_InitiateMultiAnalysisCapture", I, []),
    ("ZR6050EXT_FinishMultiAnalysisCapture", I, []),
    ("_ZR6050EXT_FinishMultiAnalysisCapture", I, []),
    ("ZR6050EXT_AddUserDefinedUpperSegmentsMask", I, [ctypes.c_ubyte, D, D, D, D, D, D, D, D]),
    ("ZR6050EXT_AddUserDefinedLowerSegmentsMask", I, [ctypes.c_ubyte, D, D, D, D, D, D, D, D]),
    ("ZR6050EXT_VerifyPowerMaskByData", I, [c_double_p, c_double_p, I, I, D, D, c_double_p, c_double_p,
                                             c_flag_p, c_double_p, c_double_p]),
    ("ZR6050EXT_VerifyPowerMask", I, [S, S, I, D, D, I, c_double_p, c_double_p, c_flag_p, c_double_p, c_double_p]),
    ("LoResultSpectralFlatness11AG", I, [c_int_p, I, c_double_p, I, c_double_p, I, c_double_p, c_double_p,
                                         c_double_p, c_flag_p, I]),
    ("LoResultSpectralFlatness11N", I, [I, c_int_p, I, c_double_p, I, c_double_p, I, c_double_p, c_double_p,
                                        c_double_p, c_flag_p, I, I]),
    ("MSWF_Init", I, [V]),
    ("MSWF_GetErrorString", S, [I]),
    ("MSWF_AddWaveform", I, [S, c_double_p, c_double_p, c_double_p, c_double_p, c_double_p]),
    ("MSWF_GenerateMultiSegmentWaveform", I, [S, I, c_char_pp, c_double_p, c_int_p, c_int_p, c_int_p, I]),
    ("MSWF_ClearAll", I, []),
    ("MSWF_Generate", I, []),
    ("ZR6050EXT_NewMultiSegmentWaveform", I, []),
    ("ZR6050EXT_AddWaveform", I, [S, c_int_p]),
    ("ZR6050EXT_ClearAllWaveform", I, []),
    ("ZR6050EXT_FinalizeMultiSegmentWaveform", I, []),
]


DUT_MAX_TAPS = 8  # ZREMU_DUT_MAX_TAPS


class DutTransmitter(ctypes.Structure):
    """ZREMU_DutTransmitter of emulator/control/zremu_dut.h, member for
    member, and a reserve after them: a member added there and not yet here
    keeps its C default (a test checks that ZREMU_DutDefaults writes nothing
    past this structure)."""

    _fields_ = [
        ("waveform", I), ("burstUs", D), ("toneOffsetHz", D), ("burstFile", S),
        ("burstReal", c_double_p), ("burstImag", c_double_p), ("burstLength", I),
        ("levelDbm", D), ("carrierHz", D), ("port", I), ("idleUs", D), ("cfoHz", D),
        ("addNoise", I), ("snrDb", D), ("addSpur", I), ("spurOffsetHz", D), ("spurDbc", D),
        ("seed", ctypes.c_uint),
        ("ofdmRateMbps", I), ("psduLength", I), ("psdu", ctypes.POINTER(ctypes.c_ubyte)),
        ("ofdmPayload", I), ("ofdmScramblerSeed", I),
        ("snrBandwidthHz", D), ("clockPpm", D), ("iqGainDb", D), ("iqPhaseDeg", D),
        ("addDcOffset", I), ("dcOffsetDbc", D), ("phaseNoiseRmsDeg", D), ("phaseNoiseCornerHz", D),
        ("multipathTaps", I), ("multipathDelayNs", D * DUT_MAX_TAPS), ("multipathGainDb", D * DUT_MAX_TAPS),
        ("multipathPhaseDeg", D * DUT_MAX_TAPS), ("tiltDb", D),
        ("addPaCompression", I), ("paBackoffDb", D), ("paSmoothness", D),
        # Bluetooth bursts (DUT_BLUETOOTH)
        ("btPacket", I), ("btPayloadOctets", I), ("btPattern", I), ("btModulationIndex", D), ("btDriftHz", D),
        ("btDriftRateHz", D), ("btSymbolTimingPpm", D), ("btEdrRelativePowerDb", D), ("btLap", ctypes.c_uint),
        ("btUap", I), ("btWhitening", I),
        # 802.11b bursts
        ("dsssRateMbps", D), ("dsssLongPreamble", I), ("dsssRampOnUs", D), ("dsssRampOffUs", D),
        ("dsssRampShape", I),
        # Room for members the C structure gains before they are mirrored
        # here: the C side writes its defaults into them, never past the end.
        ("_reserve", ctypes.c_ubyte * 1024),
    ]


class DutReceiverConfig(ctypes.Structure):
    """ZREMU_DutReceiverConfig of emulator/control/zremu_dut_rx.h."""

    _fields_ = [
        ("listening", I), ("port", I), ("channelHz", D), ("frequencyToleranceHz", D), ("rateIndex", I),
        ("packetBytes", I), ("noiseFigureDb", D), ("maxInputDbm", D), ("ackResponseUs", D),
        ("ackSpreadUs", D), ("seed", ctypes.c_uint),
        ("_reserve", ctypes.c_ubyte * 256),  # as for DutTransmitter
    ]


class BurstShape(ctypes.Structure):
    """ZREMU_BurstShape of emulator/control/zremu_waveform.h."""

    _fields_ = [
        ("kind", I), ("levelDbm", D), ("toneOffsetHz", D), ("headGapSamples", I), ("burstSamples", I),
        ("tailGapSamples", I), ("seed", ctypes.c_uint),
    ]


_EMU_FUNCTIONS = [
    ("ZREXT_GetLastErr", S, []),
    ("ZREMU_Reset", None, []),
    ("ZREMU_SetTesterType", None, [I]),
    ("ZREMU_InjectFault", None, [S, I, S, I]),
    ("ZREMU_InjectOutOfMemory", None, [S]),
    ("ZREMU_ClearFaults", None, []),
    ("ZREMU_JournalSize", I, []),
    ("ZREMU_JournalOperation", S, [I]),
    ("ZREMU_JournalArguments", S, [I]),
    ("ZREMU_JournalCount", I, [S]),
    ("ZREMU_JournalLast", S, [S]),
    ("ZREMU_ClearJournal", None, []),
    ("ZREMU_CreateHandle", V, []),
    ("ZREMU_DestroyHandle", None, [V]),
    ("ZREMU_DutDefaults", None, [ctypes.POINTER(DutTransmitter)]),
    ("ZREMU_DutSetTransmitter", I, [ctypes.POINTER(DutTransmitter)]),
    ("ZREMU_DutOff", None, []),
    ("ZREMU_DutLastError", S, []),
    ("ZREMU_DutRxDefaults", None, [ctypes.POINTER(DutReceiverConfig)]),
    ("ZREMU_DutRxConfigure", I, [ctypes.POINTER(DutReceiverConfig)]),
    ("ZREMU_DutRxSetSensitivity", I, [I, D]),
    ("ZREMU_DutRxSensitivity", D, [I]),
    ("ZREMU_DutRxPacketErrorRate", D, [D]),
    ("ZREMU_WriteBurstFile", I, [S, ctypes.POINTER(BurstShape)]),
    ("ZREMU_GeneratorSegmentCount", I, []),
    ("ZREMU_GeneratorSegment", I, [I, c_int_p, ctypes.POINTER(ctypes.c_longlong), ctypes.POINTER(ctypes.c_longlong)]),
    ("ZREMU_GeneratorPlayingSegment", I, []),
    ("ZREMU_CaptureCreate", V, []),
    ("ZREMU_CaptureDestroy", None, [V, I]),
    ("ZREMU_CaptureAssign", I, [V, c_double_p, c_double_p, I, D, D]),
    ("ZREMU_CaptureInfo", I, [V, c_int_p, c_double_p, c_double_p, c_double_p, c_double_p, c_int_p]),
    ("ZREMU_CaptureCopySamples", I, [V, c_double_p, c_double_p, I]),
    ("ZREMU_ScriptFailure", None, [I, S]),
    ("ZREMU_ScriptPending", I, []),
    ("ZREMU_ClearScript", None, []),
]

# The virtual tester first: the extension library links against it.
emu = _LazyLibrary("zr6050emu", "_EMU_FUNCTIONS")
ext = _LazyLibrary("zr6050ext", "_EXT_FUNCTIONS", before=emu)
