#!/usr/bin/env python3
"""Checks that the folders of the extension library's src/ include one another
one way only, lowest layer first:

    frame -> store -> capture -> multianalysis -> packets -> spectrum
          -> analysis -> waveform

A file may include headers of its own folder and of the folders before it,
never of one after it. A folder missing from the order fails the check, so a
new subsystem is placed in the order when it is added.

A subsystem's state (a header named *_state.h) belongs to its own folder:
no other folder of src/ includes it, and neither do the tests and
benchmarks, which read and set a subsystem through its interface headers.
Their folders are checked when given.

Usage: check_layering.py SRC_DIR [TESTS_OR_BENCH_DIR...]
"""
import os
import re
import sys

ORDER = ["frame", "store", "capture", "multianalysis", "packets", "spectrum", "analysis", "waveform"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/[^"]+"', re.M)
STATE_INCLUDE = re.compile(r'^\s*#\s*include\s+"([A-Za-z0-9_]+)/([A-Za-z0-9_]+_state\.h)"', re.M)


def violations(src):
    rank = {name: i for i, name in enumerate(ORDER)}
    found = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            found.append(f"{folder}/: a folder of src/ that the layer order does not place")
            continue
        for name in sorted(os.listdir(path)):
            with open(os.path.join(path, name), encoding="utf-8") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if target in rank and rank[target] > rank[folder]:
                    found.append(f"{folder}/{name} includes {target}/: {folder} is below {target}")
            for target, header in STATE_INCLUDE.findall(text):
                if target in rank and target != folder:
                    found.append(f"{folder}/{name} includes {target}/{header}: the state of {target} is its own")
    return found


def state_reads(src, tests):
    """Test files that include a state header of a folder of src/."""
    layers = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    found = []
    for root, _, names in sorted(os.walk(tests)):
        for name in sorted(names):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for target, header in STATE_INCLUDE.findall(text):
                if target in layers:
                    found.append(f"{os.path.relpath(path, tests)} includes {target}/{header}: "
                                 f"go through the interface of {target}")
    return found


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    found = violations(sys.argv[1])
    for folder in sys.argv[2:]:
        found += state_reads(sys.argv[1], folder)
    for line in found:
        print(line)
    print(f"{len(found)} include(s) against the layer order " + " -> ".join(ORDER) +
          " or of another folder's state")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
