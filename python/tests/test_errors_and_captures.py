"""The package's exceptions, reading recordings of every kind, and importing
without the native libraries."""
import json
import os
import shutil
import subprocess
import sys
import tarfile
from pathlib import Path

import numpy as np
import pytest

import zr6050ext as zr

PACKAGE = Path(zr.__file__).resolve().parent.parent


def write_pair(folder, name, datatype, samples):
    iq = np.asarray(samples)
    if datatype.startswith("ci"):
        width = {"ci16_le": "<i2", "ci8": "i1"}[datatype]
        raw = np.empty(2 * len(iq), dtype=width)
        raw[0::2], raw[1::2] = iq.real, iq.imag
        data = raw.tobytes()
    else:
        data = iq.astype({"cf32_le": "<c8", "cf64_le": "<c16"}[datatype]).tobytes()
    (folder / f"{name}.sigmf-data").write_bytes(data)
    meta = {"global": {"core:datatype": datatype, "core:sample_rate": 80e6}, "captures": [], "annotations": []}
    (folder / f"{name}.sigmf-meta").write_text(json.dumps(meta))


@pytest.mark.parametrize("datatype", ["cf32_le", "cf64_le", "ci16_le"])
def test_read_capture_honours_the_datatype_of_pairs_and_archives(tmp_path, datatype):
    samples = np.array([1 + 2j, -3 - 4j, 5 - 6j, 0 + 7j])
    write_pair(tmp_path, "rec", datatype, samples)
    for given in ("rec", "rec.sigmf-meta", "rec.sigmf-data"):
        iq, meta = zr.read_capture(tmp_path / given)
        assert np.array_equal(iq, samples) and meta["global"]["core:datatype"] == datatype
    with tarfile.open(tmp_path / "rec.sig", "w") as archive:
        for suffix in (".sigmf-meta", ".sigmf-data"):
            archive.add(tmp_path / f"rec{suffix}", arcname=f"rec/rec{suffix}")
    iq, _ = zr.read_capture(tmp_path / "rec.sig")
    assert np.array_equal(iq, samples)


def write_archive(folder, name, members, mode="w"):
    """A tar of the named files of `folder` (as the library saves captures:
    <name>/<file>); returns its path."""
    path = folder / name
    with tarfile.open(path, mode) as archive:
        for member in members:
            archive.add(folder / member, arcname=f"rec/{member}")
    return path


def retype(folder, name, datatype):
    meta = json.loads((folder / f"{name}.sigmf-meta").read_text())
    meta["global"]["core:datatype"] = datatype
    (folder / f"{name}.sigmf-meta").write_text(json.dumps(meta))


def cut(path, keep):
    path.write_bytes(path.read_bytes()[:keep])
    return path


def missing(folder):
    return folder / "absent.sig"


def not_a_tar(folder):
    (folder / "text.sig").write_bytes(b"not a tar archive at all" * 40)
    return folder / "text.sig"


def pair_bad_datatype(folder):
    retype(folder, "rec", "rf32_le")
    return folder / "rec"


def pair_torn_data(folder):
    (folder / "rec.sigmf-data").write_bytes(b"\0" * 12)
    return folder / "rec.sigmf-meta"


def pair_without_data(folder):
    (folder / "rec.sigmf-data").unlink()
    return folder / "rec"


def pair_without_meta(folder):
    (folder / "rec.sigmf-meta").unlink()
    return folder / "rec.sigmf-data"


def pair_without_meta_by_base_name(folder):
    (folder / "rec.sigmf-meta").unlink()
    return folder / "rec"


def pair_meta_not_json(folder):
    (folder / "rec.sigmf-meta").write_bytes(b"{\"global\": \xff")
    return folder / "rec"


def archive_bad_datatype(folder):
    retype(folder, "rec", "ci12_le")
    return write_archive(folder, "rec.sig", ["rec.sigmf-meta", "rec.sigmf-data"])


def archive_truncated(folder):
    path = write_archive(folder, "rec.sig", ["rec.sigmf-meta", "rec.sigmf-data"])
    return cut(path, 512 * 3 + 100)  # meta header and block, data header, part of the data


def archive_compressed_truncated(mode):
    def make(folder):
        path = write_archive(folder, "rec.sig", ["rec.sigmf-meta", "rec.sigmf-data"], mode=mode)
        return cut(path, path.stat().st_size // 2)
    make.__name__ = f"archive_{mode[2:]}_truncated"
    return make


def archive_gzip_damaged(folder):
    path = write_archive(folder, "rec.sig", ["rec.sigmf-meta", "rec.sigmf-data"], mode="w:gz")
    raw = bytearray(path.read_bytes())
    raw[len(raw) // 2:len(raw) // 2 + 64] = bytes(64)
    path.write_bytes(bytes(raw))
    return path


def archive_with_a_folder_for_the_data(folder):
    (folder / "dir.sigmf-data").mkdir()
    return write_archive(folder, "rec.sig", ["rec.sigmf-meta", "dir.sigmf-data"])


def archive_without_data(folder):
    return write_archive(folder, "rec.sig", ["rec.sigmf-meta"])


@pytest.mark.parametrize("make, says, names", [
    (missing, "No such file or directory", "absent.sig"),
    (not_a_tar, "neither a SigMF archive nor", "text.sig"),
    (pair_bad_datatype, "'rf32_le' is not a complex type", "rec.sigmf-data"),
    (pair_torn_data, "12 bytes are not a whole number of cf32_le samples", "rec.sigmf-data"),
    (pair_without_data, "No such file or directory", "rec.sigmf-data"),
    (pair_without_meta, "No such file or directory", "rec.sigmf-meta"),
    (pair_without_meta_by_base_name, "No such file or directory", "rec.sigmf-meta"),
    (pair_meta_not_json, "not SigMF metadata", "rec.sigmf-meta"),
    (archive_bad_datatype, "'ci12_le' is not a complex type", "rec.sig"),
    (archive_truncated, "neither a SigMF archive nor", "rec.sig"),
    (archive_compressed_truncated("w:gz"), "neither a SigMF archive nor", "rec.sig"),
    (archive_compressed_truncated("w:bz2"), "neither a SigMF archive nor", "rec.sig"),
    (archive_compressed_truncated("w:xz"), "neither a SigMF archive nor", "rec.sig"),
    (archive_gzip_damaged, "neither a SigMF archive nor", "rec.sig"),
    (archive_with_a_folder_for_the_data, "holds a .sigmf-meta and a .sigmf-data", "rec.sig"),
    (archive_without_data, "holds a .sigmf-meta and a .sigmf-data", "rec.sig"),
])
def test_read_capture_refuses_with_the_package_error(tmp_path, make, says, names):
    # 4000 samples: the data outgrows a tar block and a compressed one.
    rng = np.random.default_rng(1)
    write_pair(tmp_path, "rec", "cf32_le", rng.normal(size=4000) + 1j * rng.normal(size=4000))
    given = make(tmp_path)
    with pytest.raises(zr.CaptureError) as refusal:
        zr.read_capture(given)
    assert isinstance(refusal.value, zr.ZrError) and refusal.value.code != 0
    assert says in str(refusal.value) and names in str(refusal.value)


def test_every_error_is_a_zr_error_with_a_code():
    for kind in (zr.DutError, zr.CaptureError, zr.LibraryNotFoundError):
        assert issubclass(kind, zr.ZrError)
    assert zr.DutError("refused", 2).code == 2
    assert isinstance(zr.RateIndex.OFDM_54, int) and zr.RateIndex.OFDM_54 == 11
    assert zr.MASK_11AG is zr.MaskType.MASK_11AG and zr.ANALYSIS_MASK == zr.AnalysisKind.ANALYSIS_MASK == 9
    assert zr.AveragingKind.AMPLITUDE_DB == 2


def test_arguments_refused_before_the_library_are_zr_errors_and_value_errors():
    # Refused in Python, so no library is needed.
    for call in (lambda: zr.add_user_defined_upper_segments_mask([(9, 0), (11, -20)]),
                 lambda: zr.verify_power_mask_by_data([0.0, 1.0], [0.0])):
        with pytest.raises(zr.ArgumentError) as refusal:
            call()
        assert isinstance(refusal.value, zr.ZrError) and isinstance(refusal.value, ValueError)
        assert refusal.value.code == 12


def public_functions():
    import inspect

    from zr6050ext import errors, library, plots, tester

    for module in (library, tester, plots, errors):
        for name, item in vars(module).items():
            if name.startswith("_") or getattr(item, "__module__", None) != module.__name__:
                continue
            if inspect.isfunction(item):
                yield f"{module.__name__}.{name}", item
            elif inspect.isclass(item) and not issubclass(item, int):
                for method_name, method in vars(item).items():
                    if inspect.isfunction(method) and (not method_name.startswith("_") or method_name == "__init__"):
                        yield f"{module.__name__}.{name}.{method_name}", method


def test_every_public_function_has_a_docstring_and_type_hints():
    import inspect

    missing = []
    for name, function in public_functions():
        signature = inspect.signature(function)
        unhinted = [p.name for p in signature.parameters.values()
                    if p.name != "self" and p.annotation is inspect.Parameter.empty]
        if signature.return_annotation is inspect.Signature.empty:
            unhinted.append("return")
        documented = function.__doc__ or (function.__name__ == "__init__" and inspect.getdoc(
            vars(inspect.getmodule(function))[function.__qualname__.split(".")[0]]))
        if unhinted or not documented:
            missing.append(f"{name}: {'no docstring ' if not documented else ''}{' '.join(unhinted)}")
    assert not missing, "\n".join(missing)


def test_package_imports_and_reads_without_the_native_libraries(tmp_path):
    write_pair(tmp_path, "rec", "cf32_le", [1 + 1j])
    script = (
        "import zr6050ext as zr\n"
        "iq, _ = zr.read_capture('rec')\n"
        "assert len(iq) == 1\n"
        "from zr6050ext import plots\n"
        "try:\n"
        "    zr.reset()\n"
        "except zr.LibraryNotFoundError as error:\n"
        "    print(error)\n"
    )
    # A copy of the package away from the checkout's build folder.
    copy = tmp_path / "pkg"
    shutil.copytree(PACKAGE / "zr6050ext", copy / "zr6050ext")
    env = dict(os.environ, PYTHONPATH=str(copy), ZR6050EXT_LIB_DIR=str(tmp_path / "none"), LD_LIBRARY_PATH="",
               MPLBACKEND="Agg")
    done = subprocess.run([sys.executable, "-c", script], cwd=tmp_path, env=env, capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    assert "ZR6050EXT_LIB_DIR" in done.stdout


def test_averaged_results_gives_every_figure_of_the_modulation_analysis(lib):
    zr.initiate_multi_capture(zr.RateIndex.OFDM_54, 2412.0, -10.0, capture_time_us=110, capture_count=3)
    zr.dut_transmit(zr.DUT_OFDM, level_dbm=-10.0, freq_mhz=2412.0, ofdm_rate_mbps=54, psdu_bytes=500,
                    clockPpm=5.0, iqGainDb=0.5)
    zr.finish_multi_capture()
    zr.analyze_80211ag()
    results = zr.averaged_results()
    assert abs(results["clockErr"]["average"] - 5.0) < 1.0
    assert abs(results["ampErrDb"]["average"] - 0.5) < 0.1
    assert {"evmAll", "freqErr", "phaseErr", "LO_LEAKAGE_DBR_VSA1", "dataRate"} <= set(results)


def test_plots_draw_limits_and_keep_the_legend_off_the_points(tmp_path):
    from zr6050ext import plots

    fig = plots.plot_evm_symbols([-30.0, -31.0, -29.5], rate_mbps=54, file=str(tmp_path / "evm.png"))
    ax = fig.axes[0]
    assert any(line.get_label() == "limit -25 dB" for line in ax.lines)
    assert all(float(t).is_integer() for t in ax.get_xticks())
    fig = plots.plot_per([-70, -80, -90], [0, 10, 100], limit_dbm=-82, file=str(tmp_path / "per.png"))
    assert fig.axes[0].get_yscale() == "log"
    fig = plots.plot_constellation(np.array([0.7 + 0.7j, -0.7 - 0.7j]), 12, file=str(tmp_path / "c.png"))
    legend = fig.axes[0].get_legend().get_window_extent()
    assert legend.x0 >= fig.axes[0].get_window_extent().x1


@pytest.mark.parametrize("structure, defaults", [("DutTransmitter", "ZREMU_DutDefaults"),
                                                 ("DutReceiverConfig", "ZREMU_DutRxDefaults")])
def test_structures_match_the_control_headers(structure, defaults):
    # The C defaults fill every member; a Python mirror missing members is
    # shorter than the C structure and the bytes after it get written.
    import ctypes

    from zr6050ext import _native

    size = ctypes.sizeof(getattr(_native, structure))
    buffer = (ctypes.c_ubyte * (size + 256))(*([0xAB] * (size + 256)))
    getattr(_native.emu, defaults)(ctypes.cast(buffer, ctypes.POINTER(getattr(_native, structure))))
    assert bytes(buffer[size:]) == b"\xab" * 256
