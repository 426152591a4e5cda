"""Python binding of the ZR6050 extension library and its virtual tester.

    import zr6050ext as zr
    with zr.Library():                       # a virtual tester, library started
        zr.dut_transmit(level_dbm=-10)       # a tone burst on 2412 MHz, port 2
        ...

Functions of the library raise ZrError (code, message); the virtual
tester's control functions raise DutError when the DUT refuses a setting.
"""
from .library import *  # noqa: F401,F403
from .library import ZrError, Library, averaged_results, last_error  # noqa: F401
from .tester import *  # noqa: F401,F403
from .tester import DutError, read_capture  # noqa: F401

__version__ = "1.9.0.35"
