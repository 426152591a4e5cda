"""The zr6050ext command line against the virtual tester: verdicts and exit
statuses, error lines, outputs (JSON, CSV log, plots, capture files) and the
names list. Each case runs the program as a user would, in a folder of its
own."""
import csv
import json
import os
import re
import shutil
import signal
import subprocess
import tarfile
import time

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
        (["--spur-mhz", "15", "--spur-dbc", "-20"], {"VIOLATION_PERCENT_VSA1", "MASK_WORST_MARGIN_DB"}),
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


def assert_fails(status, report, failing):
    """The rows named fail (a clean DUT: none does) and the run with them."""
    failed = {r["measurement"] for r in report["results"] if r["verdict"] == "FAIL"}
    assert failing <= failed if failing else failed == set()
    assert (status, report["verdict"]) == ((1, "FAIL") if failing else (0, "PASS"))


# 802.11b: the DUT sends 802.11b packets and the clause 16 limits judge them.
# A clean DUT passes every row; each impairment fails the rows it breaks.
@pytest.mark.parametrize(
    "args, failing",
    [
        ([], set()),
        # 1 Mbit/s: as many octets as fit the capture.
        (["-r", "1"], set()),
        # A PA driven 3 dB beyond saturation splatters outside the mask.
        (["--pa-backoff-db", "-3"], {"VIOLATION_PERCENT_VSA1", "MASK_WORST_MARGIN_DB"}),
        # 30 ppm is beyond the 25 ppm allowed, on the carrier and the chip clock.
        (["--clock-ppm", "30"], {"freqErr", "clockErr"}),
        # Carrier leakage 20 dB below the burst: suppression needs 35.4 dB.
        (["--lo-leakage-dbc", "-20"], {"loLeakageDb"}),
        # Ramps of 3 us, where 2 us are allowed.
        (["--ramp-us", "3"], {"on_time", "off_time"}),
        # At 5 dB of SNR in 20 MHz the chips' errors pass 0.35 and packets are lost.
        (["--snr-db", "5", "--snr-bw-mhz", "20"], {"evmPk", "psduCrcFail"}),
    ],
)
def test_11b_dut_is_judged_by_the_11b_limits(tmp_path, args, failing):
    status, report = measure_json("-s", "11b", "--packets", "2", "--analyses", "auto,ramp", *args, cwd=tmp_path)
    measured = {r["measurement"] for r in report["results"]}
    assert {"P_av_no_gap_all_dBm", "VIOLATION_PERCENT_VSA1", "evmAll", "evmPk", "freqErr", "clockErr",
            "loLeakageDb", "ampErrDb", "phaseErr", "on_time", "off_time"} <= measured
    assert_fails(status, report, failing)
    assert report["settings"]["dut"] == "dsss"


def test_11b_table_names_its_packets_and_limits(tmp_path):
    done = run("measure", "-s", "11b", "-r", "5.5", "-n", "2", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert "802.11b 5.5 Mbit/s" in lines[0] and "802.11b packets of 500 octets" in lines[0]
    assert next(line for line in lines if line.startswith("Rate found")).rstrip().endswith("PASS")
    assert "<= 0.35" in next(line for line in lines if line.startswith("EVM peak"))
    assert lines[-1] == "Overall: PASS"


# Bluetooth: the DUT sends one-slot packets of the rate (DH1, 2-DH1, 3-DH1)
# and the Core limits judge them: the basic rate's deviation and drift, the
# EDR rates' DEVM and carrier stability, the initial carrier for all.
@pytest.mark.parametrize(
    "args, failing",
    [
        ([], set()),
        (["--bt-pattern", "10101010"], set()),
        (["-r", "2"], set()),
        (["-r", "3"], set()),
        # A modulation index of 0.26 gives 130 kHz of deviation, under 140.
        (["--bt-mod-index", "0.26"], {"deltaF1Average"}),
        (["--cfo-khz", "90"], {"freq_est"}),
        (["-r", "2", "--cfo-khz", "90"], {"freq_est", "EdrOmegaI", "EdrExtremeOmegaI0"}),
        # 40 kHz of drift over a DH1 exceeds the one-slot packets' 25 kHz.
        (["--bt-drift-khz", "40"], {"freq_drift"}),
        # 8DPSK at about 20 dB of SNR in its 1 MHz channel: DEVM beyond 0.13 rms.
        (["-r", "3", "--snr-db", "10", "--snr-bw-mhz", "10"], {"EdrEVMAv", "EdrEVMpk", "EdrprobEVM99pass"}),
    ],
)
def test_bluetooth_dut_is_judged_by_the_core_limits(tmp_path, args, failing):
    status, report = measure_json("-s", "bt", "--packets", "2", *args, cwd=tmp_path)
    measured = {r["measurement"] for r in report["results"]}
    assert {"P_av_no_gap_all_dBm", "dataRateDetect", "freq_est", "freq_drift", "deltaF1Average", "deltaF2Max",
            "EdrEVMAv", "EdrEVMpk", "EdrprobEVM99pass", "EdrOmegaI", "EdrPowDiffdB", "payloadErrors"} <= measured
    assert_fails(status, report, failing)
    assert report["settings"]["dut"] == "bt"


def test_bluetooth_judges_each_deviation_on_its_own_pattern(tmp_path):
    _, f1 = measure_json("-s", "bt", "-n", "2", cwd=tmp_path)
    _, f2 = measure_json("-s", "bt", "-n", "2", "--bt-pattern", "10101010", cwd=tmp_path)
    assert row(f1, "deltaF1Average")["verdict"] == "PASS" and row(f1, "deltaF2Max")["verdict"] is None
    assert 150 < row(f1, "deltaF1Average")["average"] < 170
    assert row(f2, "deltaF2Max")["verdict"] == "PASS" and row(f2, "deltaF1Average")["verdict"] is None


@pytest.mark.parametrize(
    "args, says",
    [
        (["measure", "--standard", "11x"], "unknown standard '11x'"),
        (["measure", "--rate", "7"], "no rate 7 Mbit/s"),
        (["measure", "--channel", "99"], "no channel 99"),
        (["measure", "--bogus"], "--bogus"),
        (["measure", "--port", "4"], "--port"),
        (["measure", "--analyses", "power,colour"], "unknown analysis 'colour'"),
        # Settings in the option's own words, before anything is measured.
        (["measure", "--freq", "7000"], "--freq 7000 MHz is outside the 11g band"),
        (["measure", "-s", "11g", "-f", "5180"], "--freq 5180 MHz is outside the 11g band"),
        (["measure", "--channel", "0"], "no channel 0 in 11g"),
        (["measure", "--packets", "0"], "--packets 0 is outside 1 to 255 packets"),
        (["measure", "--level", "90"], "--level 90 is outside -150 to 40 dBm"),
        (["measure", "--level", "30"], "--level 30 is outside -70 to 20 dBm"),
        (["measure", "--cfo-khz", "1e9"], "--cfo-khz 1e+09 is outside -1000 to 1000 kHz"),
        (["measure", "--power-tol-db", "-1"], "--power-tol-db -1 is outside 0 to 30 dB"),
        (["measure", "--expect-dbm", "50"], "--expect-dbm 50 is outside -70 to 20 dBm"),
        (["measure", "--log", ""], "--log: needs a file name"),
        (["measure", "--dut-file", "x.sig"], "--dut-file applies with --dut file only"),
        (["play", "x.sig", "--dut", "tone"], "--dut does not apply"),
        (["play", "missing.sig"], "reading missing.sig: No such file or directory"),
        (["per", "--step", "0"], "--step 0 is outside 0.1 to 50 dB"),
        (["per", "-s", "11a", "-r", "6", "-c", "36", "--start", "-60", "--stop", "-80"], "does not span the -82.0 dBm"),
        (["waveform", "-o", "w.mod"], "waveform needs at least one --segment"),
        (["waveform", "-o", "nowhere/three.mod", "--segment", "tone:10"], "nowhere: No such file or directory"),
        (["measure", "--log", "nowhere/runs.csv"], "nowhere: No such file or directory"),
        (["measure", "--per-packet", "nowhere/packets.csv"], "--per-packet nowhere/packets.csv: cannot write there"),
        # Each value of a sweep's list is checked before the first point is measured.
        (["measure", "-r", "6,7"], "--rate 7: no rate 7 Mbit/s in 11g"),
        (["measure", "-c", "1,6,99"], "--channel 99: no channel 99 in 11g"),
        (["measure", "--level", "-10,90", "--log", "runs.csv"], "--level 90 is outside -150 to 40 dBm"),
        (["measure", "-c", "1,6", "--plot", "p.png"], "--plot draws one point"),
        (["frobnicate"], "unknown command 'frobnicate' (measure, play"),
        # Standards whose packets and limits the tester does not have yet.
        (["measure", "-s", "11n"], "cannot send and judge 802.11n HT packets yet (-s 11n); it measures 11a, 11b, 11g"),
        (["capture", "-s", "11n"], "cannot send and judge 802.11n HT packets yet"),
        (["measure", "-s", "bt", "--bt-mod-index", "0.6"], "--bt-mod-index 0.6 is outside 0.2 to 0.45"),
        (["measure", "-s", "bt", "--analyses", "power,mask"], "not Bluetooth's"),
        (["measure", "-s", "11g", "--ramp-us", "1"], "--ramp-us applies to 802.11b packets"),
        (["capture", "-s", "11b", "--bt-drift-khz", "10"], "apply to Bluetooth packets (--dut bt) only"),
        (["multi", "-s", "11b", "--dut", "ofdm", "--entry", "evm:200x1"], "--dut ofdm sends 802.11a/g packets"),
        (["per", "-s", "11n", "--mcs", "7"], "cannot send and judge 802.11n"),
        (["measure", "-s", "11b", "-r", "1", "--psdu-bytes", "500"], "lasts 4192 us, longer than the 1020 us"),
        (["measure", "-s", "11b", "--dut", "ofdm"], "--dut ofdm sends 802.11a/g packets"),
        (["multi", "--entry", "evm:200"], "TYPE:USxCOUNT"),
        (["waveform", "--segment", "ofdm:54"], "ofdm:RATE:PSDU_BYTES"),
        (["waveform", "--segment", "ofdm:7:100"], "7 is not an 802.11a/g rate"),
        (["per", "--start", "-120"], "--start -120 is outside -95 to 0 dBm"),
        (["names", "wifi7"], "unknown analysis 'wifi7'"),
        (["measure", "--plot", "x.jpg"], ".png or .svg"),
        (["measure", "--standard", "11a", "--freq", "5180", "--dut", "ofdm", "--rate", "7"], "no rate 7 Mbit/s"),
        (["measure", "--rate", "6", "--psdu-bytes", "2000"], "longer than the 1020 us"),
        (["measure", "--psdu-bytes", "5000"], "--psdu-bytes 5000 is outside 28 to 4095 octets"),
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


def read_log(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def test_log_keeps_one_file_and_its_columns_whatever_the_dut_did(tmp_path):
    # A clean DUT, a spur above the mask (the worst margin elsewhere), a DUT
    # whose packets the analyser cannot find: one file, one row each.
    runs = [["--level", "-10"], ["--level", "-12", "--spur-mhz", "15", "--spur-dbc", "-20"],
            ["--snr-db", "-10"]]
    for extra in runs:
        done = run("measure", "--packets", "2", "--log", "runs.csv", "--dut-id", "SN 0042", "--station", "line 3",
                   *extra, cwd=tmp_path)
        assert done.returncode in (0, 1) and done.stderr == "", done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["runs.csv"]
    rows = read_log(tmp_path / "runs.csv")
    assert [r["verdict"] for r in rows] == ["PASS", "FAIL", "FAIL"]
    assert [r["MASK_WORST_MARGIN_DB_verdict"] for r in rows] == ["PASS", "FAIL", "FAIL"]
    assert [r["packets_found"].split(":")[0] for r in rows] == ["all", "all", "none"]
    assert all(r["dut_id"] == "SN 0042" and r["station"] == "line 3" and r["library_version"] for r in rows)
    # ISO 8601 with the zone: 2026-12-13T21:04:05+01:00.
    assert all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", r["time"]) for r in rows)


def test_log_of_other_columns_gets_the_run_beside_it(tmp_path):
    assert run("measure", "--packets", "2", "--log", "runs.csv", cwd=tmp_path).returncode == 0
    before = (tmp_path / "runs.csv").read_text()
    done = run("per", "--log", "runs.csv", cwd=tmp_path)
    assert done.returncode == 0 and "runs-2.csv" in done.stderr
    assert (tmp_path / "runs.csv").read_text() == before
    # The PER log holds the whole curve: one row per level.
    curve = read_log(tmp_path / "runs-2.csv")
    assert len(curve) == 36 and {"level_dbm", "packets_sent", "packets_received", "per_percent"} <= set(curve[0])
    assert curve[0]["packets_sent"] == "200" and curve[0]["packets_received"] == "200"
    # The next measure still goes to the first file.
    assert run("measure", "--packets", "2", "--log", "runs.csv", cwd=tmp_path).returncode == 0
    assert len(read_log(tmp_path / "runs.csv")) == 2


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
    levels = [p["level_dbm"] for p in report["series"]]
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


def test_readme_per_example_passes_beyond_the_sweep(tmp_path):
    # The default receiver keeps under 10 % PER down to -95 dBm: its
    # sensitivity is better than the sweep's weakest level, which keeps -82.
    done = run("per", "-s", "11a", "-r", "6", "-c", "36", "--start", "-70", "--stop", "-95", "--plot", "per.png",
               cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    line = next(l for l in done.stdout.splitlines() if l.startswith("Sensitivity (10 % PER)"))
    assert "< -95.0 dBm" in line and "<= -82.0" in line and line.endswith("PASS")
    assert (tmp_path / "per.png").read_bytes().startswith(b"\x89PNG")


def test_undetectable_dut_is_a_measured_fail(tmp_path):
    # Noise 10 dB above the packets: no short training to find.
    status, report = measure_json("--packets", "2", "--snr-db", "-10", cwd=tmp_path)
    assert (status, report["verdict"]) == (1, "FAIL")
    found = row(report, "packets_found")
    assert found["verdict"] == "FAIL" and "short training" in found["value"]
    assert row(report, "evmAll")["average"] is None and row(report, "evmAll")["verdict"] == "FAIL"


def test_json_is_typed_and_findings_are_words(tmp_path):
    _, report = measure_json("--packets", "2", "--level", "-10", cwd=tmp_path)
    assert report["settings"]["level_dbm"] == -10 and report["settings"]["port"] == 2
    assert report["settings"]["lo_leakage_dbc"] is None
    power = row(report, "P_av_no_gap_all_dBm")
    assert power["limit"] == {"text": "-10.0 +- 1.0", "min": -11.0, "max": -9.0, "unit": "dBm"}
    flatness = row(report, "SPECTRAL_FLATNESS_PASS")
    assert flatness["value"] == "within limits" and "average" not in flatness
    margin = row(report, "MASK_WORST_MARGIN_DB")
    assert margin["label"] == "Worst mask margin (negative = inside)" and margin["limit"]["max"] == 0
    done = run("measure", "--json", "-s", "11n", cwd=tmp_path)
    assert done.returncode == 2
    error = json.loads(done.stdout)["error"]
    assert error["exit_status"] == 2 and "802.11n" in error["message"] and error["code"] == "refused"


@pytest.mark.parametrize("rate, status, verdict", [(None, 0, "PASS"), ("54", 1, "FAIL"), ("24", 0, "PASS")])
def test_play_judges_the_rate_the_packets_carry(tmp_path, rate, status, verdict):
    assert run("waveform", "-o", "one.mod", "--segment", "ofdm:24:300", cwd=tmp_path).returncode == 0
    done = run("play", "one.mod", "--json", "-s", "11a", "-f", "5180", "--analyses", "evm", "--packets", "2",
               *(["-r", rate] if rate else []), cwd=tmp_path)
    assert done.returncode == status, done.stderr
    report = json.loads(done.stdout)
    found = row(report, "dataRate")
    assert found["value"] == "24 Mbit/s" and found["verdict"] == verdict
    if rate != "54":
        # 24 Mbit/s allows -16 dB of relative constellation error.
        assert row(report, "evmAll")["limit"]["max"] == -16


def test_outputs_and_gnuplot_are_checked_before_measuring(tmp_path):
    program = shutil.which(CLI)
    env = dict(os.environ, PATH=str(tmp_path / "empty"))
    done = subprocess.run([program, "measure", "--log", "runs.csv", "--plot", "p.png"], cwd=tmp_path, env=env,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 2 and "cannot find gnuplot" in done.stderr
    assert list(tmp_path.iterdir()) == []


def interrupt_after(args, cwd, seconds, env=None):
    """Starts the program in a process group of its own and sends SIGINT to
    the whole group after `seconds`, as a terminal's Ctrl-C does."""
    process = subprocess.Popen([CLI, *args], cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    time.sleep(seconds)
    os.killpg(process.pid, signal.SIGINT)
    out, err = process.communicate(timeout=60)
    return process.returncode, out, err


@pytest.mark.parametrize("args", [["measure", "--packets", "255", "--plot", "p.png", "--log", "runs.csv"],
                                  ["capture", "--packets", "255", "-o", "cap"]])
def test_interrupt_stops_cleanly_leaving_no_half_file(tmp_path, args):
    scratch = tmp_path / "tmp"
    scratch.mkdir()
    env = dict(os.environ, TMPDIR=str(scratch))
    status, _, err = interrupt_after(args, tmp_path, 0.3, env)
    assert status == 130 and "interrupted while" in err, err
    assert list(scratch.iterdir()) == []
    names = [p.name for p in tmp_path.iterdir() if p.name != "tmp"]
    assert not any(".partial-" in n or ".tmp-" in n for n in names)
    for name in names:
        if name.endswith(".sig"):
            with tarfile.open(tmp_path / name) as t:
                assert len(t.getnames()) >= 2


@pytest.mark.parametrize("args, reads", [
    # A 3 dB cable compensated by 3 dB reads the DUT's own level; an
    # uncompensated one reads 3 dB low.
    (["--cable-db", "3", "--loss-db", "3"], -10.0),
    (["--cable-db", "3"], -13.0),
    # 1 dB at 2400 MHz rising to 3 dB at 2500 MHz: 1.24 dB at 2412 MHz.
    (["--cable-db", "1.24", "--loss-table", "loss.txt"], -10.0),
])
def test_path_loss_is_compensated(tmp_path, args, reads):
    (tmp_path / "loss.txt").write_text("# fixture and cable\n2400 1.0\n\n2500, 3.0\n")
    _, report = measure_json("--packets", "2", "--analyses", "power", *args, cwd=tmp_path)
    assert abs(row(report, "P_av_no_gap_all_dBm")["average"] - reads) < 0.05
    if "--loss-table" in args:
        assert report["settings"]["loss_db"] == pytest.approx(1.24) and "path loss 1.24 dB" in report["title"]


@pytest.mark.parametrize("table, says", [("2400 1\nxx\n", "loss.txt:2: write FREQ_MHZ LOSS_DB"),
                                         ("2500 1\n2400 2\n", "loss.txt:2: frequencies must rise"),
                                         ("# nothing\n", "no FREQ_MHZ LOSS_DB line")])
def test_loss_table_errors_name_the_line(tmp_path, table, says):
    (tmp_path / "loss.txt").write_text(table)
    done = run("measure", "--loss-table", "loss.txt", cwd=tmp_path)
    assert done.returncode == 2 and says in done.stderr and done.stdout == ""


def test_per_packet_figures_are_each_packets_and_match_the_averages(tmp_path):
    # A 2 dB loss compensated: each packet's level carries it as the row does.
    _, report = measure_json("--packets", "3", "--level", "-10", "--loss-db", "2", "--per-packet", "packets.csv",
                             cwd=tmp_path)
    packets = report["packets"]
    assert [p["packet"] for p in packets] == [0, 1, 2]
    with open(tmp_path / "packets.csv", newline="") as f:
        lines = list(csv.DictReader(f))
    assert [int(line["packet"]) for line in lines] == [0, 1, 2]
    assert {line["level_dbm"] for line in lines} == {"-10"}
    for name in ("P_av_no_gap_all_dBm", "evmAll", "freqErr", "psduCrcFail"):
        values = [p[name] for p in packets]
        averaged = row(report, name)
        # The row's minimum and maximum are two of the packets' values.
        if name != "psduCrcFail":
            assert min(values) == pytest.approx(averaged["minimum"], abs=1e-9)
            assert max(values) == pytest.approx(averaged["maximum"], abs=1e-9)
        assert [float(line[name]) for line in lines] == pytest.approx(values, abs=1e-4)
    assert all(abs(p["P_av_no_gap_all_dBm"] + 8.0) < 0.2 for p in packets)
    # Filed once per capture, not per packet: no column that would pin it on one.
    assert "VIOLATION_PERCENT_VSA1" not in packets[0] and "VIOLATION_PERCENT_VSA1" not in lines[0]
    # Without --per-packet the JSON has no packets.
    _, plain = measure_json("--packets", "1", "--analyses", "power", cwd=tmp_path)
    assert "packets" not in plain


def test_sweep_judges_each_point_and_fails_if_one_does(tmp_path):
    # At 20 dB SNR 6 Mbit/s keeps its -5 dB EVM limit, 54 Mbit/s breaks its -25 dB one.
    args = ["-c", "1,11", "-r", "6,54", "--level", "-10", "--snr-db", "20", "--analyses", "evm", "--packets", "2",
            "--log", "runs.csv", "--per-packet", "packets.csv"]
    done = run("measure", "--json", *args, cwd=tmp_path)
    assert done.returncode == 1, done.stderr
    report = json.loads(done.stdout)
    points = [(p["settings"]["freq_mhz"], p["settings"]["rate"], p["verdict"]) for p in report["points"]]
    assert points == [(2412, "6 Mbit/s", "PASS"), (2412, "54 Mbit/s", "FAIL"),
                      (2462, "6 Mbit/s", "PASS"), (2462, "54 Mbit/s", "FAIL")]
    assert report["verdict"] == "FAIL"
    log = read_log(tmp_path / "runs.csv")
    assert [(r["freq_mhz"], r["rate"], r["verdict"]) for r in log] == [
        (str(f), r, v) for f, r, v in points]
    with open(tmp_path / "packets.csv", newline="") as f:
        packets = list(csv.DictReader(f))
    assert [(r["point"], r["packet"]) for r in packets] == [(str(p), str(k)) for p in range(1, 5) for k in range(2)]
    # The table: a row group per point, one overall verdict.
    table = run("measure", *args, cwd=tmp_path).stdout.splitlines()
    assert [line for line in table if re.match(r"Point \d: ", line)] == [
        "Point 1: PASS", "Point 2: FAIL", "Point 3: PASS", "Point 4: FAIL"]
    assert table[-1] == "Overall: FAIL"


def test_limit_file_replaces_the_built_in_limits_it_names(tmp_path):
    # A clean DUT's EVM (about -50 dB) keeps the IEEE -25 dB and the file's
    # -45 dB for every rate, but not the -60 dB the file sets for 54 Mbit/s.
    (tmp_path / "limits.txt").write_text("# production limits\n11g * evmAll - -45\n11g 54 evmAll - -60\n"
                                         "11g * P_av_no_gap_all_dBm -10.5 -9.5 each\n")
    for rate, verdict in (("6", "PASS"), ("54", "FAIL")):
        status, report = measure_json("--rate", rate, "--packets", "2", "--analyses", "power,evm",
                                      "--limits", "limits.txt", cwd=tmp_path)
        evm = row(report, "evmAll")
        assert (evm["verdict"], status) == (verdict, 0 if verdict == "PASS" else 1)
        assert evm["limit"]["max"] == (-60 if rate == "54" else -45)
        power = row(report, "P_av_no_gap_all_dBm")
        assert power["limit"]["min"] == -10.5 and power["verdict"] == "PASS"
        assert report["settings"]["limits"] == "limits.txt"
    # "each" judges every packet: a bound between the average and the worst
    # packet keeps the average and fails the worst packet.
    _, plain = measure_json("--packets", "3", "--analyses", "evm", cwd=tmp_path)
    evm = row(plain, "evmAll")
    assert evm["maximum"] - evm["average"] > 0.1
    bound = (evm["average"] + evm["maximum"]) / 2
    for judge, verdict in (("avg", "PASS"), ("each", "FAIL")):
        (tmp_path / "tight.txt").write_text(f"11g 54 evmAll - {bound:.4f} {judge}\n")
        _, report = measure_json("--packets", "3", "--analyses", "evm", "--limits", "tight.txt", cwd=tmp_path)
        assert row(report, "evmAll")["verdict"] == verdict, judge


@pytest.mark.parametrize("text, says", [
    ("# ok\n11g 54 evmAl - -28\n", "limits.txt:2: unknown measurement 'evmAl'"),
    ("11g 7 evmAll - -28\n", "limits.txt:1: no rate 7 Mbit/s in 11g"),
    ("11g 54 evmAll -1 -28\n", "limits.txt:1: MIN -1 is above MAX -28"),
    ("11g 54 evmAll - x\n", "limits.txt:1: MAX 'x' is not a number"),
    ("\n11g 54 evmAll\n", "limits.txt:2: write STANDARD RATE MEASUREMENT MIN MAX"),
    ("11g 54 evmAll - -28\n11g 54 evmAll - -30\n", "limits.txt:2: evmAll is limited on line 1 already"),
    ("# nothing\n", "no STANDARD RATE MEASUREMENT MIN MAX line"),
])
def test_limit_file_errors_name_the_line(tmp_path, text, says):
    (tmp_path / "limits.txt").write_text(text)
    done = run("measure", "--limits", "limits.txt", "--log", "runs.csv", cwd=tmp_path)
    assert done.returncode == 2 and says in done.stderr and done.stdout == "", done.stderr
    assert not (tmp_path / "runs.csv").exists()
