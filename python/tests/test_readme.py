"""The Python session of the README runs as written."""
import os
import re
from pathlib import Path


README = Path(os.environ.get("ZR6050EXT_README", Path(__file__).resolve().parents[2] / "README.md"))


def test_readme_session_runs_as_written(tmp_path, monkeypatch, capsys):
    text = README.read_text()
    match = re.search(r"<!-- python session -->\s*```python\n(.*?)```", text, re.S)
    assert match, "the README has no marked Python session"
    monkeypatch.chdir(tmp_path)
    exec(compile(match.group(1), "README session", "exec"), {})
    out = capsys.readouterr().out.splitlines()
    power = float(out[0].split()[1])
    assert abs(power + 12.0) < 0.2
    assert out[1] == "mask PASS"
    # 802.11g packets, not a tone: they decode at 54 Mbit/s, far inside -25 dB.
    evm, rate = re.fullmatch(r"EVM (-?\d+\.\d) dB at (\d+) Mbit/s", out[2]).groups()
    assert float(evm) < -40 and rate == "54"
    assert out[3].startswith("12 Error: the capture time specified is 5000")
    assert out[4] == f"{(110 + 3) * 80 - 2} 80000000.0"
    assert (tmp_path / "mask.png").stat().st_size > 10000
