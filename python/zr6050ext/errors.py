"""The package's exceptions. Every failure it raises is a ZrError with a
`code`: the library's error code for a failed export, the modelled DUT's
refusal code, the operating system's error number for a file that cannot be
read, or ZR6050EXT_ERR_INVALID_ARGUMENT (12) for a file it cannot use."""
from __future__ import annotations

ERR_INVALID_ARGUMENT = 12  # ZR6050EXT_ERR_INVALID_ARGUMENT


class ZrError(RuntimeError):
    """A failed call: `code` is the library's error code, `message` its text
    (ZR6050EXT_GetLastErr, or the waveform generator's error string), and
    `function` the package function that failed."""

    def __init__(self, function: str, code: int, message: str) -> None:
        self.function = function
        self.code = code
        self.message = message.strip()
        super().__init__(f"{function} failed with code {code}: {self.message}")


class DutError(ZrError):
    """The modelled DUT (transmitter or receiver) refused a setting; the
    message says why, as the virtual tester words it."""

    def __init__(self, message: str, code: int = 1, function: str = "dut") -> None:
        super().__init__(function, code, message)


class CaptureError(ZrError):
    """A capture file that cannot be read or used: the message names the file
    and the reason (the operating system's, or what in the file is wrong)."""

    def __init__(self, message: str, code: int = ERR_INVALID_ARGUMENT, function: str = "read_capture") -> None:
        super().__init__(function, code, message)


class ArgumentError(ZrError, ValueError):
    """An argument the package refuses before calling the library (code 12,
    ZR6050EXT_ERR_INVALID_ARGUMENT); also a ValueError."""

    def __init__(self, function: str, message: str) -> None:
        super().__init__(function, ERR_INVALID_ARGUMENT, message)


class LibraryNotFoundError(ZrError):
    """The native libraries are needed for this call and were not found."""

    def __init__(self, message: str) -> None:
        super().__init__("load", -1, message)
