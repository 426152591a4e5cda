import os

import pytest

os.environ.setdefault("MPLBACKEND", "Agg")


@pytest.fixture
def lib(tmp_path, monkeypatch):
    """The library started on a fresh virtual tester, in a folder of the
    test's own."""
    import zr6050ext as zr

    monkeypatch.chdir(tmp_path)
    with zr.Library() as library:
        yield library
