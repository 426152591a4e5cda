"""The zr6050ext command line against the virtual tester: verdicts and exit
statuses, error lines, outputs (JSON, CSV log, plots, capture files) and the
names list. Each case runs the program as a user would, in a folder of its
own."""
import csv
import json
import os
import subprocess
import tarfile

import numpy as np
import pytest

CLI = os.environ.get("ZR6050EXT_CLI", "zr6050ext")


def run(*args, cwd=None):
    return subprocess.run([CLI, *args], cwd=cwd, capture_output=True, text=True, timeout=120)


def measure_json(*args, cwd=None):
    done = run("measure", "--json", *args, cwd=cwd)
    assert done.returncode in (0, 1), done.stderr
    return done.returncode, json.loads(done.stdout)


def row(report, measurement):
    return next(r for r in report["results"] if r["measurement"] == measurement)


@pytest.mark.parametrize("level", [-25.0, -10.0, 3.0])
def test_clean_dut_passes_with_its_power_within_0_2_db(tmp_path, level):
    status, report = measure_json("--level", str(level), "--packets", "5", cwd=tmp_path)
    power = row(report, "P_av_no_gap_all_dBm")
    assert abs(power["average"] - level) < 0.2
    for judged in ("VIOLATION_PERCENT_VSA1", "evmAll", "SPECTRAL_FLATNESS_PASS"):
        assert row(report, judged)["verdict"] == "PASS"
    assert (status, report["verdict"]) == (0, "PASS")


def test_main_command_judges_a_clean_54_mbps_dut(tmp_path):
    # The README's main command (scripts/run.sh) with its table.
    done = run("measure", "--standard", "11g", "--rate", "54", "--channel", "1", "--level", "-10", "--packets", "20",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert "802.11a/g packets of 500 octets" in lines[0]
    # The relative constellation error limit at 54 Mbit/s is -25 dB.
    evm = next(line for line in lines if line.startswith("EVM (all symbols)"))
    assert "<= -25.0" in evm and evm.endswith("PASS")
    assert lines[-1] == "Overall: PASS"


@pytest.mark.parametrize(
    "args, measurement, expected, tolerance",
    [
        # 30 kHz of carrier offset; the analyser's estimate within 1 kHz.
        (["--cfo-khz", "30"], "freqErr", 30e3, 1e3),
        # A clock 10 ppm fast moves the carrier by 10 ppm of 2412 MHz too.
        (["--clock-ppm", "10"], "clockErr", 10.0, 0.5),
        (["--clock-ppm", "10"], "freqErr", 24120.0, 1e3),
        (["--iq-gain-db", "1"], "ampErrDb", 1.0, 0.05),
        (["--iq-phase-deg", "5"], "phaseErr", 5.0, 0.2),
        # LO leakage relative to the burst: the DC bin against the whole.
        (["--lo-leakage-dbc", "-25"], "LO_LEAKAGE_DBR_VSA1", -25.0, 0.5),
    ],
)
def test_table_reports_the_dut_impairment(tmp_path, args, measurement, expected, tolerance):
    _, report = measure_json("--packets", "4", "--analyses", "evm", *args, cwd=tmp_path)
    assert abs(row(report, measurement)["average"] - expected) < tolerance


@pytest.mark.parametrize(
    "args, failing",
    [
        # A spur 20 dB below the burst, 15 MHz out, where the OFDM mask
        # allows about -24 dBr.
        (["--spur-mhz", "15", "--spur-dbc", "-20"], {"VIOLATION_PERCENT_VSA1", "MARGIN_DB_UP_B_VSA1"}),
        # The station expects 3 dB more than the DUT sends.
        (["--expect-dbm", "-7"], {"P_av_no_gap_all_dBm"}),
        # Broadband noise over 80 MHz cannot keep an OFDM mask.
        (["--dut", "noise"], {"VIOLATION_PERCENT_VSA1"}),
        # 54 Mbit/s wants 25 dB of SNR at least; at 18 dB in the occupied
        # band the constellation errors exceed -25 dB and packets are lost.
        (["--snr-db", "18", "--snr-bw-mhz", "16.6"], {"evmAll", "psduCrcFail"}),
        # A PA driven 3 dB beyond saturation distorts and splatters.
        (["--pa-backoff-db", "-3"], {"evmAll", "VIOLATION_PERCENT_VSA1"}),
        # 30 ppm is beyond the 25 ppm allowed at 2.4 GHz, on both clocks.
        (["--clock-ppm", "30"], {"clockErr", "freqErr"}),
        (["--lo-leakage-dbc", "-10"], {"LO_LEAKAGE_DBR_VSA1"}),
        # 8 dB of tilt over 20 MHz puts the edge subcarriers 3 dB off.
        (["--tilt-db", "8"], {"SPECTRAL_FLATNESS_PASS"}),
    ],
)
def test_degraded_dut_fails_what_it_breaks(tmp_path, args, failing):
    status, report = measure_json("--level", "-10", "--packets", "3", *args, cwd=tmp_path)
    failed = {r["measurement"] for r in report["results"] if r["verdict"] == "FAIL"}
    assert failing <= failed
    assert (status, report["verdict"]) == (1, "FAIL")


@pytest.mark.parametrize(
    "args, says",
    [
        (["measure", "--standard", "11x"], "unknown standard '11x'"),
        (["measure", "--rate", "7"], "no rate 7 Mbit/s"),
        (["measure", "--channel", "99"], "no channel 99"),
        (["measure", "--bogus"], "--bogus"),
        (["measure", "--port", "4"], "--port"),
        (["measure", "--analyses", "power,colour"], "unknown analysis 'colour'"),
        # The tester's own reason comes with the library's text.
        (["measure", "--freq", "7000"], "cannot tune to 7000 MHz"),
        (["measure", "--packets", "0"], "capture count"),
        (["measure", "--level", "90"], "reference level 100 dBm is outside"),
        (["measure", "--level", "90", "--expect-dbm", "0"], "DUT refuses"),
        (["multi", "--entry", "evm:200"], "TYPE:USxCOUNT"),
        (["waveform", "--segment", "ofdm:54"], "ofdm:RATE:PSDU_BYTES"),
        (["waveform", "--segment", "ofdm:7:100"], "7 is not an 802.11a/g rate"),
        (["per", "--start", "-120"], "powerLevelStartdBm"),
        (["names", "wifi7"], "unknown analysis 'wifi7'"),
        (["measure", "--plot", "x.jpg"], ".png or .svg"),
        (["measure", "--standard", "11b", "--dut", "ofdm"], "--dut ofdm sends 802.11a/g packets"),
        (["measure", "--rate", "6", "--psdu-bytes", "2000"], "longer than the 1020 us"),
        (["measure", "--psdu-bytes", "5000"], "DUT refuses"),
        (["measure", "--path", "100:x"], "DELAY_NS:GAIN_DB"),
        ([], "subcommand"),
    ],
)
def test_errors_give_one_line_and_status_2(tmp_path, args, says):
    done = run(*args, cwd=tmp_path)
    assert done.returncode == 2
    lines = done.stderr.strip().splitlines()
    assert len(lines) == 1 and says in lines[0], done.stderr
    assert done.stdout == ""


def test_log_appends_one_row_per_run_under_one_header(tmp_path):
    for level in ("-10", "-12"):
        assert run("measure", "--packets", "2", "--level", level, "--log", "runs.csv", cwd=tmp_path).returncode == 0
    with open(tmp_path / "runs.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["level_dbm"] for r in rows] == ["-10", "-12"]
    assert [round(float(r["P_av_no_gap_all_dBm_avg"])) for r in rows] == [-10, -12]
    assert all(r["verdict"] == "PASS" and r["time_utc"].endswith("Z") for r in rows)
    # Another command's row does not fit the file's columns.
    done = run("per", "--log", "runs.csv", cwd=tmp_path)
    assert done.returncode == 2 and "other columns" in done.stderr


@pytest.mark.parametrize("analyses, name, magic", [("mask", "mask.png", b"\x89PNG"), ("mask", "mask.svg", b"<?xml"),
                                                    ("evm", "evm.png", b"\x89PNG")])
def test_plot_files_are_written(tmp_path, analyses, name, magic):
    done = run("measure", "--packets", "2", "--analyses", analyses, "--plot", name, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    data = (tmp_path / name).read_bytes()
    assert data.startswith(magic) and len(data) > 10000


@pytest.mark.parametrize("sensitivity, status", [(-86.0, 0), (-76.0, 1)])
def test_per_sweep_finds_the_dut_sensitivity(tmp_path, sensitivity, status):
    # 6 Mbit/s: the standard asks for -82 dBm or better.
    done = run("per", "--json", "--standard", "11a", "--rate", "6", "--channel", "36", "--start", "-60",
               "--stop", "-95", "--step", "1", "--packets", "300", "--sensitivity", str(sensitivity), cwd=tmp_path)
    assert done.returncode == status, done.stderr
    report = json.loads(done.stdout)
    found = report["results"][0]["average"]
    assert abs(found - sensitivity) < 1.0
    levels = [p["level_dBm"] for p in report["series"]]
    assert levels[0] == -60 and levels[-1] == -95 and len(levels) == 36
    assert report["series"][0]["per_percent"] == 0 and report["series"][-1]["per_percent"] == 100


def test_capture_writes_sigmf_archives_of_each_packet(tmp_path):
    done = run("capture", "--dut", "tone", "--packets", "3", "--capture-us", "120", "--level", "-10", "-o", "cap",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    for k in range(3):
        with tarfile.open(tmp_path / f"cap_{k}.sig") as t:
            names = t.getnames()
            meta = json.load(t.extractfile(next(n for n in names if n.endswith(".sigmf-meta"))))
            iq = np.frombuffer(t.extractfile(next(n for n in names if n.endswith(".sigmf-data"))).read(), "<c16")
        assert meta["global"]["core:sample_rate"] == 80e6
        assert len(iq) == (120 + 3) * 80 - 2
        # The DUT's 200 us tone burst at -10 dBm, |s|^2 in mW, over 100 us
        # from just after the trigger.
        burst = iq[100:100 + 8000]
        assert abs(10 * np.log10(np.mean(np.abs(burst) ** 2)) + 10) < 0.3


def test_play_measures_a_saved_recording(tmp_path):
    # One 200 us burst in a window shorter than the DUT's 240 us period.
    assert run("capture", "--dut", "tone", "--packets", "1", "--capture-us", "220", "--level", "-10", "-o", "rec",
               cwd=tmp_path).returncode == 0
    done = run("play", "rec_0.sig", "--json", "--level", "-20", "--packets", "3", "--analyses", "power", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert abs(row(json.loads(done.stdout), "P_av_no_gap_all_dBm")["average"] + 20) < 0.2


def test_multi_runs_each_entry_on_one_capture(tmp_path):
    done = run("multi", "--json", "--entry", "power:250x4", "--entry", "mask20:250x2", "--level", "-15", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    assert abs(row(report, "P_av_no_gap_all_dBm")["average"] + 15) < 0.2
    assert row(report, "VIOLATION_PERCENT_VSA1")["verdict"] == "PASS"


def test_waveform_writes_the_file_and_its_markers(tmp_path):
    done = run("waveform", "-o", "two.mod", "--segment", "tone:100", "--segment", "noise:300:-20", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    assert (tmp_path / "two.mod").stat().st_size > 0
    markers = (tmp_path / "two.txt").read_text().splitlines()
    # One block per segment, each with its burst marker and its register.
    assert [line for line in markers if line.startswith("#segment")] == ["#segment0.mod", "#segment1.mod"]
    assert sum(1 for line in markers if line.startswith("L2_TX_MARKER_SET_I14=")) == 2
    assert sum(1 for line in markers if line.startswith("L1_VSG_REG_SET:")) == 2
    assert "gap" not in done.stdout


def read_sigmf(path):
    with tarfile.open(path) as t:
        data = next(n for n in t.getnames() if n.endswith(".sigmf-data"))
        return np.frombuffer(t.extractfile(data).read(), "<c16")


def segments_of(marker_text):
    # L1_VSG_REG_SET:0=REG,0xLLLLSSSS: segment length and start in units of
    # 16 samples.
    found = []
    for line in marker_text.splitlines():
        if line.startswith("L1_VSG_REG_SET:"):
            value = int(line.split(",")[1], 16)
            found.append(((value & 0xFFFF) * 16, (value >> 16) * 16))
    return found


def test_waveform_ofdm_segments_read_back(tmp_path):
    done = run("waveform", "-o", "three.mod", "--segment", "ofdm:54:1000", "--segment", "ofdm:6:100:-20",
               "--segment", "noise:300", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    iq = read_sigmf(tmp_path / "three.mod")
    segments = segments_of((tmp_path / "three.txt").read_text())
    # Air time of an 802.11a/g packet: 20 us of preamble and SIGNAL, then 4 us
    # symbols of 4 x rate bits carrying 16 SERVICE bits, the PSDU and 6 tail bits.
    expected = [(20 + 4 * np.ceil((22 + 8 * 1000) / 216), -10.0), (20 + 4 * np.ceil((22 + 8 * 100) / 24), -20.0),
                (300.0, -10.0)]
    assert len(segments) == len(expected)
    for (start, length), (air_us, level) in zip(segments, expected):
        segment = iq[start:start + length]
        power = np.abs(segment) ** 2
        on = np.flatnonzero(power > power.max() * 1e-4)
        assert abs((on[-1] + 1 - on[0]) / 80.0 - air_us) < 0.5
        burst = power[on[0]:on[-1] + 1]
        assert abs(10 * np.log10(burst.mean()) - level) < 0.2


def test_ofdm_waveform_plays_back_and_decodes(tmp_path):
    assert run("waveform", "-o", "one.mod", "--segment", "ofdm:24:300", cwd=tmp_path).returncode == 0
    done = run("play", "one.mod", "--json", "-s", "11a", "-r", "24", "--analyses", "evm", "--packets", "3",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    report = json.loads(done.stdout)
    assert row(report, "psduCrcFail")["average"] == 0
    assert row(report, "evmAll")["verdict"] == "PASS"


def test_names_lists_the_catalogue_with_kinds_and_units():
    done = run("names", "--json")
    assert done.returncode == 0
    names = {(n["analysis"], n["name"]): n for n in json.loads(done.stdout)}
    assert names[("11ag", "evmAll")]["kind"] == "vector" and names[("11ag", "evmAll")]["unit"] == "dB"
    assert names[("11ag", "hhEst")]["kind"] == "complex"
    assert names[("power", "P_av_all_dBm")]["unit"] == "dBm"
    assert names[("11n", "errTxt")]["kind"] == "text"
    assert names[("mask", "MASK_PASS")]["kind"] == "integer"
    only = run("names", "power").stdout.splitlines()[1:]
    assert only and all(line.split()[0] == "power" for line in only)


def test_version_names_the_library_and_the_tester():
    done = run("version")
    assert done.returncode == 0 and "ZR6050Ext" in done.stdout and "ZRapiExt" in done.stdout


def test_progress_bar_only_on_a_terminal(tmp_path):
    import pty

    quiet = run("measure", "--packets", "2", cwd=tmp_path)
    assert quiet.returncode == 0 and quiet.stderr == ""
    leader, follower = pty.openpty()
    try:
        done = subprocess.run([CLI, "measure", "--packets", "2"], cwd=tmp_path, stdout=subprocess.PIPE,
                              stderr=follower, timeout=120)
        os.close(follower)
        follower = -1
        shown = b""
        while True:
            try:
                chunk = os.read(leader, 4096)
            except OSError:
                break
            if not chunk:
                break
            shown += chunk
    finally:
        if follower >= 0:
            os.close(follower)
        os.close(leader)
    assert done.returncode == 0
    # Capture, power, mask, evm: four steps, drawn over one line.
    assert b"0/4 capturing 2 packets" in shown and b"3/4 evm" in shown
    assert b"Overall: PASS" in done.stdout
