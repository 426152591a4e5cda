"""The package's build backend: setuptools' PEP 517 backend run on a copy of
the source folder in a temporary directory, so that `pip install ./python`
(and `python -m build`) leave no build/ or *.egg-info folder in the
checkout; setuptools writes both into the folder it builds in, whatever the
output directory pip asks for. Editable installs point into the checkout by
their nature and go to setuptools unchanged."""
from __future__ import annotations

import contextlib
import os
import shutil
import tempfile
from typing import Dict, Iterator, List, Optional

from setuptools import build_meta as _setuptools

# What a build never needs and a checkout may hold.
_LEFT_OUT = shutil.ignore_patterns("build", "dist", "*.egg-info", "__pycache__", "*.py[co]", ".pytest_cache",
                                   "tests")

ConfigSettings = Optional[Dict[str, object]]


@contextlib.contextmanager
def _in_a_copy() -> Iterator[None]:
    source = os.getcwd()
    with tempfile.TemporaryDirectory(prefix="zr6050ext-build-") as scratch:
        tree = os.path.join(scratch, "src")
        shutil.copytree(source, tree, ignore=_LEFT_OUT)
        os.chdir(tree)
        try:
            yield
        finally:
            os.chdir(source)


def get_requires_for_build_wheel(config_settings: ConfigSettings = None) -> List[str]:
    with _in_a_copy():
        return _setuptools.get_requires_for_build_wheel(config_settings)


def get_requires_for_build_sdist(config_settings: ConfigSettings = None) -> List[str]:
    with _in_a_copy():
        return _setuptools.get_requires_for_build_sdist(config_settings)


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: ConfigSettings = None) -> str:
    target = os.path.abspath(metadata_directory)
    with _in_a_copy():
        return _setuptools.prepare_metadata_for_build_wheel(target, config_settings)


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    target = os.path.abspath(wheel_directory)
    metadata = os.path.abspath(metadata_directory) if metadata_directory else None
    with _in_a_copy():
        return _setuptools.build_wheel(target, config_settings, metadata)


def build_sdist(sdist_directory: str, config_settings: ConfigSettings = None) -> str:
    target = os.path.abspath(sdist_directory)
    with _in_a_copy():
        return _setuptools.build_sdist(target, config_settings)


# Editable installs (setuptools 64 and later): setuptools' own hooks, run in
# the checkout.
if hasattr(_setuptools, "build_editable"):
    get_requires_for_build_editable = _setuptools.get_requires_for_build_editable
    prepare_metadata_for_build_editable = _setuptools.prepare_metadata_for_build_editable
    build_editable = _setuptools.build_editable
