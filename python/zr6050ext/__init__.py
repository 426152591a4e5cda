"""Python binding of the ZR6050 extension library and its virtual tester.

    import zr6050ext as zr
    with zr.Library():                       # a virtual tester, library started
        zr.dut_transmit(level_dbm=-10)       # a tone burst on 2412 MHz, port 2
        ...

Every error the package raises is a ZrError with a `code`: a failed export
(the library's code and text), DutError when the modelled DUT refuses a
setting, CaptureError for a recording that cannot be read, ArgumentError
(also a ValueError) for an argument refused before the library is called, and
LibraryNotFoundError when a call needs the native libraries and they are not
found (set ZR6050EXT_LIB_DIR to the folder holding libzr6050ext and
libzr6050emu). Reading captures and plotting need no native library: the
libraries load at the first call that uses them.
"""
from .errors import ArgumentError, CaptureError, DutError, LibraryNotFoundError, ZrError  # noqa: F401
from .library import *  # noqa: F401,F403
from .library import (AnalysisKind, AveragingKind, EntryKind, Library, MaskType, RateIndex,  # noqa: F401
                      averaged_results, last_error)
from .tester import *  # noqa: F401,F403
from .tester import read_capture  # noqa: F401

__version__ = "1.9.0.35"
