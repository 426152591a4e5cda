#!/usr/bin/python3
"""The extension library's share of a full measurement, counted in instructions.

Runs bench/share/library_share.cpp (built by the release preset) under
valgrind's callgrind, which counts the instructions that each shared object
executes, and attributes them to the extension library (libzr6050ext), the
virtual tester (libzr6050emu), FFTW, the C and C++ runtimes and the rest.
Instruction counts do not depend on the load of the machine, so the share is
repeatable where a wall-time split is not. Only the measurements after a
warm-up one are counted (the program's zr_share_MeasureRepeatedly).

Two figures:
  own code        instructions executed inside libzr6050ext;
  with runtime    plus everything the library's code calls in the C and C++
                  runtimes (memcpy, malloc, the maths library, ...).

    cmake --preset release && cmake --build --preset release --target library_share
    nice -n 10 scripts/library_share.py               # 3 runs of 3 x 255 packets
    nice -n 10 scripts/library_share.py --runs 1 --packets 16

It is a benchmark, not a test: CI does not run it (a 255-packet run takes
some minutes under callgrind).
"""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

PROGRAM = "library_share"
COLLECT = "zr_share_MeasureRepeatedly"

# Object file name pattern -> group, first match wins.
GROUPS = [
    (re.compile(r"libzr6050ext\.so"), "extension library"),
    (re.compile(r"libzr6050emu\.so"), "virtual tester"),
    (re.compile(r"libfftw3"), "FFTW"),
    (re.compile(r"lib(c|m|stdc\+\+|gcc_s|pthread)\.so|ld-linux"), "C/C++ runtime"),
    (re.compile(r"/" + PROGRAM + r"$"), "program"),
]
LIBRARY = "extension library"
RUNTIME = "C/C++ runtime"


def group_of(obj):
    for pattern, group in GROUPS:
        if pattern.search(obj):
            return group
    return "other"


class Profile:
    """Self instructions per object, and the instructions of calls made from
    one object's code into another's (inclusive of what the callee calls)."""

    def __init__(self):
        self.self_cost = {}
        self.call_cost = {}
        self.summary = None
        self.totals = None


def parse_callgrind(path):
    """Reads a callgrind output file (positions: line, one event: Ir)."""
    names = {"ob": {}, "fl": {}, "fn": {}}
    kind_of = {"ob": "ob", "cob": "ob", "fl": "fl", "fi": "fl", "fe": "fl", "cfi": "fl", "cfl": "fl",
               "fn": "fn", "cfn": "fn", "jfi": "fl", "jfn": "fn"}
    spec = re.compile(r"^(ob|cob|fl|fi|fe|cfi|cfl|fn|cfn|jfi|jfn)=(.*)$")
    compressed = re.compile(r"^\((\d+)\)(?: (.*))?$")

    def resolve(kind, text):
        table = names[kind_of[kind]]
        m = compressed.match(text)
        if not m:
            return text
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), "?")

    profile = Profile()
    obj = ""
    call_obj = None
    in_call = False
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            c = line[0]
            if c.isdigit() or c in "+-*":
                fields = line.split()
                cost = int(fields[1]) if len(fields) > 1 else 0
                if in_call:
                    # The line after calls= is the call's inclusive cost;
                    # the called object is named by cob= only when it is not
                    # the caller's own.
                    key = (obj, call_obj if call_obj is not None else obj)
                    profile.call_cost[key] = profile.call_cost.get(key, 0) + cost
                    in_call = False
                    call_obj = None
                else:
                    profile.self_cost[obj] = profile.self_cost.get(obj, 0) + cost
                continue
            m = spec.match(line)
            if m:
                value = resolve(m.group(1), m.group(2))
                if m.group(1) == "ob":
                    obj = value
                elif m.group(1) == "cob":
                    call_obj = value
                continue
            if line.startswith("calls="):
                in_call = True
            elif line.startswith("summary:"):
                profile.summary = int(line.split()[1])
            elif line.startswith("totals:"):
                profile.totals = int(line.split()[1])
    return profile


def run_once(program, measurements, packets, workdir):
    out = os.path.join(workdir, "callgrind.out")
    command = ["valgrind", "--tool=callgrind", "--toggle-collect=" + COLLECT, "--callgrind-out-file=" + out,
               program, str(measurements), str(packets)]
    result = subprocess.run(command, cwd=workdir, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit("callgrind run failed (%d):\n%s" % (result.returncode, result.stderr[-2000:]))
    return parse_callgrind(out)


def shares(profile):
    total = sum(profile.self_cost.values())
    if profile.summary is not None and profile.summary != total:
        sys.exit("the profile's self costs (%d) do not add up to its summary (%d)" % (total, profile.summary))
    by_group = {}
    for obj, cost in profile.self_cost.items():
        by_group[group_of(obj)] = by_group.get(group_of(obj), 0) + cost
    own = by_group.get(LIBRARY, 0)
    into_runtime = sum(cost for (caller, callee), cost in profile.call_cost.items()
                       if group_of(caller) == LIBRARY and group_of(callee) == RUNTIME)
    return total, by_group, own, own + into_runtime


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build", "release"),
                        help="build folder holding bin/%s (default: build/release)" % PROGRAM)
    parser.add_argument("--runs", type=int, default=3, help="callgrind runs, for the spread (default 3)")
    parser.add_argument("--measurements", type=int, default=3, help="measurements profiled per run (default 3)")
    parser.add_argument("--packets", type=int, default=255, help="packets per measurement (default 255)")
    args = parser.parse_args()

    program = os.path.abspath(os.path.join(args.build, "bin", PROGRAM))
    if not os.access(program, os.X_OK):
        sys.exit("%s is missing: cmake --build --preset release --target %s" % (program, PROGRAM))
    if shutil.which("valgrind") is None:
        sys.exit("valgrind is missing: scripts/setup.sh memcheck installs it")

    print("%d callgrind run(s) of %d x %d-packet power+mask measurements (%s)" %
          (args.runs, args.measurements, args.packets, program))
    own_figures, with_runtime_figures = [], []
    for run in range(args.runs):
        with tempfile.TemporaryDirectory(prefix="library_share.") as workdir:
            total, by_group, own, with_runtime = shares(run_once(program, args.measurements, args.packets, workdir))
        own_figures.append(100.0 * own / total)
        with_runtime_figures.append(100.0 * with_runtime / total)
        print("\nrun %d: %.3f G instructions" % (run + 1, total / 1e9))
        for group, cost in sorted(by_group.items(), key=lambda item: -item[1]):
            print("  %-20s %14d  %6.2f %%" % (group, cost, 100.0 * cost / total))
        print("  library share: own code %.3f %%, with the runtime it calls %.3f %%" %
              (own_figures[-1], with_runtime_figures[-1]))

    for name, figures in (("own code", own_figures), ("with runtime", with_runtime_figures)):
        print("\n%-13s median %.3f %%  spread %.3f points (min %.3f, max %.3f) over %d run(s)" %
              (name, statistics.median(figures), max(figures) - min(figures), min(figures), max(figures),
               len(figures)))


if __name__ == "__main__":
    main()
