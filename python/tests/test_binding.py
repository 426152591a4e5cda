"""The Python binding against the virtual tester: results through numpy and
dicts, errors as ZrError with the library's code and text, capture files,
the PER sweep, the control interface and the pictures."""
import math

import numpy as np
import pytest

import zr6050ext as zr

OFDM_54 = 11  # data-rate index of 802.11a/g 54 Mbit/s
OFDM_6 = 4


def capture(packets=4, level=-10.0, capture_us=110, **dut):
    zr.initiate_multi_capture(OFDM_54, 2412.0, level, capture_us, packets)
    zr.dut_transmit(level_dbm=level, freq_mhz=2412.0, **dut)
    zr.finish_multi_capture()


@pytest.mark.parametrize("level", [-30.0, -10.0, 5.0])
def test_averaged_power_is_the_dut_level(lib, level):
    capture(level=level)
    zr.analyze_power()
    assert zr.capture_count() == 4
    power = zr.averaged_results(["P_av_no_gap_all_dBm"])["P_av_no_gap_all_dBm"]
    assert abs(power["average"] - level) < 0.2
    assert power["minimum"] <= power["average"] <= power["maximum"]
    per_packet = zr.get_vector_measurement("P_av_no_gap_all_dBm", 3)
    assert per_packet.shape == (1,) and abs(per_packet[0] - level) < 0.2


def test_spectrum_comes_back_as_arrays_and_passes_the_mask(lib):
    capture()
    zr.analyze_mask_measurement(zr.MASK_11AG)
    freq = zr.get_vector_measurement("x")
    power = zr.get_vector_measurement("y")
    assert freq.shape == power.shape and freq.size > 100
    # The DUT's tone sits 1 MHz above the carrier.
    assert abs(freq[np.argmax(power)] - 1e6) < 0.2e6
    assert zr.get_int_measurement("MASK_PASS") == 1
    again = zr.verify_power_mask("x", "y", zr.MASK_11AG)
    assert again["mask_pass"] and again["violation_percent"] == 0.0


@pytest.mark.parametrize(
    "call, code, text",
    [
        (lambda: zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 2000, 1), 12, "capture time specified is 2000"),
        (lambda: zr.initiate_multi_capture(OFDM_54, 7000.0, -10.0, 100, 1), 2002, "fails in sequence build"),
        (lambda: zr.get_double_measurements("noSuchName"), 11, "noSuchName"),
        (lambda: zr.analyze_power(), 9, "Capture count is 0"),
    ],
)
def test_failures_raise_zr_error_with_code_and_text(lib, call, code, text):
    with pytest.raises(zr.ZrError) as failure:
        call()
    assert failure.value.code == code and text in failure.value.message
    assert text in zr.last_error()


def test_after_the_with_block_the_library_refuses_the_instrument():
    with zr.Library():
        pass
    with pytest.raises(zr.ZrError) as failure:
        zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1)
    assert failure.value.code == 1 and "not initialised" in failure.value.message


def test_mask_verification_of_a_numpy_spectrum():
    # 801 points over +-40 MHz: flat within +-9 MHz, far below the mask
    # elsewhere but for one point 15 MHz up at -10 dB, where the 802.11a/g
    # mask allows -20 - 8 x 4/9 dB.
    with zr.Library():
        freq = np.linspace(-40e6, 40e6, 801)
        power = np.where(np.abs(freq) <= 8.5e6, 0.0, -60.0)
        clean = zr.verify_power_mask_by_data(freq, power, zr.MASK_11AG)
        power[np.argmin(np.abs(freq - 15e6))] = -10.0
        spur = zr.verify_power_mask_by_data(freq, power, zr.MASK_11AG)
        margin = zr.get_double_measurements("MARGIN_DB_UP_B_VSA1")
    assert clean["mask_pass"] and clean["violation_percent"] == 0.0
    assert not spur["mask_pass"] and spur["violation_percent"] == pytest.approx(100.0 / 801)
    # The last verification filed the spur's margin above the mask.
    assert margin[2] == pytest.approx(-10.0 - (-20.0 - 8.0 * 4.0 / 9.0))


def test_saved_capture_reads_back_into_numpy(lib):
    capture(packets=2, capture_us=150, burst_us=100.0)
    zr.save_capture("cap", -1)
    iq, meta = zr.read_capture("cap_1.sig")
    assert meta["global"]["core:sample_rate"] == 80e6
    assert iq.dtype == np.complex128 and iq.size == (150 + 3) * 80 - 2
    burst = iq[100:100 + 7000]  # inside the 100 us burst after the trigger
    assert abs(10 * np.log10(np.mean(np.abs(burst) ** 2)) + 10.0) < 0.3


def test_per_sweep_crosses_10_percent_at_the_dut_sensitivity(lib):
    zr.write_burst_file("packet.mod", zr.BURST_NOISE, burst_samples=1400 * 80)
    zr.new_multi_segment_waveform()
    index = zr.add_waveform("packet.mod")
    zr.finalize_multi_segment_waveform()
    zr.dut_receiver(channelHz=2412e6, rateIndex=OFDM_6)
    zr.dut_rx_set_sensitivity(OFDM_6, -84.0)
    zr.rx_per(index, 2412.0, -70.0, -95.0, 1.0, 400)
    per = zr.get_rx_per_results()
    assert per["level_dbm"].tolist() == list(np.arange(-70.0, -95.5, -1.0))
    assert zr.get_number_of_per_power_levels() == 26
    crossing = np.interp(10.0, per["per_percent"], per["level_dbm"])
    assert abs(crossing + 84.0) < 1.0
    assert per["per_percent"][0] == 0.0 and per["per_percent"][-1] == 100.0


def test_injected_fault_comes_back_with_the_testers_code(lib):
    zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1)
    zr.inject_fault("ZREXT_MpsFinishCapture", 4, "no trigger")
    with pytest.raises(zr.ZrError) as failure:
        zr.finish_multi_capture()
    assert failure.value.code == 2004
    assert zr.journal_count("ZREXT_MpsFinishCapture") == 1
    assert any(op == "ZREXT_MpsTxSequenceBuild" and "freqMHz=2412" in args for op, args in zr.journal())


def packets_on_the_air():
    zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1)
    zr.dut_transmit(zr.DUT_OFDM)
    zr.finish_multi_capture()


# The instrument API's failures come back as 1000 + n, the extension API's as
# 2000 + n; the tester's reason is in the library's text (after "lastErr:" or
# copied) or, where the library leaves it out, added by the package.
@pytest.mark.parametrize("operation, before, call, code", [
    ("SetTxRx", None, lambda: zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1), 1007),
    ("Analyze", packets_on_the_air, zr.analyze_power, 1007),
    ("ZREXT_MpsInitiateCapture", None, lambda: zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1), 2007),
    ("ZREXT_MpsTxSequenceBuild", None, lambda: zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1), 2007),
    ("ZREXT_MpsFinishCapture", lambda: zr.initiate_multi_capture(OFDM_54, 2412.0, -10.0, 100, 1),
     zr.finish_multi_capture, 2007),
])
def test_the_testers_own_reason_reaches_the_exception(lib, operation, before, call, code):
    if before is not None:
        before()
    zr.inject_fault(operation, 7, "cable unplugged at port 2")
    with pytest.raises(zr.ZrError) as failure:
        call()
    assert failure.value.code == code
    assert "cable unplugged at port 2" in failure.value.message


def test_dut_refusal_says_why():
    with pytest.raises(zr.DutError) as refusal:
        zr.dut_transmit(port=7)
    assert "port" in str(refusal.value)


def test_waveform_generator_writes_the_file_and_its_markers(lib):
    zr.write_burst_file("a.mod", zr.BURST_TONE, burst_samples=8000)
    zr.write_burst_file("b.mod", zr.BURST_NOISE, burst_samples=16000, level_dbm=-20.0)
    a = zr.mswf_add_waveform("a.mod")
    zr.mswf_add_waveform("b.mod")
    assert a["length_us"] == pytest.approx((800 + 8000 + 400) / 80.0)
    written = zr.mswf_generate_multi_segment_waveform("two.mod", ["a.mod", "b.mod"])
    assert written["total_us"] > 0
    with open("two.txt") as markers:
        assert sum(line.startswith("L1_VSG_REG_SET") for line in markers) == 2
    with pytest.raises(zr.ZrError) as failure:
        zr.mswf_add_waveform("missing.mod")
    assert failure.value.code != 0 and failure.value.message


@pytest.mark.parametrize("draw", ["spectrum", "per", "evm", "flatness", "constellation"])
def test_pictures_render(tmp_path, draw):
    from zr6050ext import plots

    f = np.linspace(-40e6, 40e6, 401)
    if draw == "spectrum":
        fig = plots.plot_spectrum_mask(f, np.where(np.abs(f) < 9e6, -10.0, -60.0), file=str(tmp_path / "p.png"))
    elif draw == "per":
        fig = plots.plot_per([-70, -80, -90], [0, 10, 100], file=str(tmp_path / "p.png"))
    elif draw == "evm":
        fig = plots.plot_evm_symbols([-30, -31, -29], limit_db=-25, file=str(tmp_path / "p.png"))
    elif draw == "flatness":
        fig = plots.plot_flatness(np.ones(64), file=str(tmp_path / "p.png"))
    else:
        fig = plots.plot_constellation(plots.ideal_constellation(54) * 1.01, 54, file=str(tmp_path / "p.png"))
    assert (tmp_path / "p.png").read_bytes().startswith(b"\x89PNG") and fig.axes


@pytest.mark.parametrize("rate, points, corner", [(6, 2, 1.0), (12, 4, 1 / math.sqrt(2)), (24, 16, 3 / math.sqrt(10)),
                                                 (54, 64, 7 / math.sqrt(42))])
def test_ideal_constellation_has_unit_average_power(rate, points, corner):
    from zr6050ext import plots

    ideal = plots.ideal_constellation(rate)
    assert len(ideal) == points and math.isclose(np.mean(np.abs(ideal) ** 2), 1.0)
    assert math.isclose(ideal.real.max(), corner)


def test_mask_level_follows_the_standard_mask():
    from zr6050ext import plots

    levels = plots.mask_level(zr.MASK_11AG, np.array([0.0, -9.0, 10.0, 11.0, 20.0, -25.0, 30.0, 45.0]))
    assert levels.tolist() == pytest.approx([0, 0, -10, -20, -28, -34, -40, -40])
    assert math.isclose(plots.mask_level(zr.MASK_11B, np.array([15.0]))[0], -30)


def test_specific_capture_gives_each_packet_as_samples(lib):
    # 802.11a/g packets at -10 dBm: the long training symbols carry the 52
    # subcarriers at the power the DATA symbols carry them, so the power on
    # them is the packet's level.
    capture(packets=3, capture_us=60, waveform=zr.DUT_OFDM, psdu_bytes=100)
    for packet in range(3):
        iq, info = zr.get_specific_capture(packet)
        assert (info["sample_rate_hz"], info["freq_center_hz"], info["capture_type"]) == (80e6, 2412e6, 0)
        assert abs(zr.analyze_power_lts_data(iq) + 10.0) < 0.3
    with pytest.raises(zr.ZrError) as failure:
        zr.get_specific_capture(3)
    assert failure.value.code == 12


@pytest.mark.parametrize(
    "samples, level",
    [
        # A tone of power P (|s|^2 = P mW) gives P over any window: the long
        # window (11.8 to 18.2 us) and the short one (11.8 to 15 us).
        (np.full(1600, math.sqrt(10 ** (-13 / 10)) + 0j), -13.0),
        (np.full(1250, 1j * math.sqrt(10 ** (7 / 10))), 7.0),
        # Power only inside 11.8 to 15 us of a capture shorter than 18.2 us.
        (np.concatenate([np.zeros(944), np.full(256, 0.1 + 0j), np.zeros(100)]), -20.0),
    ],
)
def test_power_on_lts_of_given_samples(lib, samples, level):
    assert abs(zr.analyze_power_lts_data(samples) - level) < 1e-9


def test_power_on_lts_refuses_a_capture_shorter_than_15_us(lib):
    with pytest.raises(zr.ZrError) as failure:
        zr.analyze_power_lts_data(np.ones(1199, complex))
    assert failure.value.code == 9 and "not enough" in failure.value.message
