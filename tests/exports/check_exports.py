#!/usr/bin/env python3
"""Checks the export table of a built library.

With --header (the extension library): every name the header declares with
ZR6050EXT_API must be exported under its plain name, functions as code and
variables as data, and nothing else may be exported.
With --virtual-tester: every name the virtual tester's library exports
belongs to its interface (VIRTUAL_TESTER_INTERFACE), so no standard-library
template instantiation leaks out.
The library's table comes from `nm -D --defined-only` (Linux shared object) or
`objdump -p -h` (Windows DLL).

Usage: check_exports.py (--header H | --virtual-tester) --library L --tool {nm|objdump} TOOL_PATH
"""
import argparse
import re
import subprocess
import sys

FUNCTION, DATA = "function", "data"

# The classes and functions of link/ under their C++ names (members _ZN/_ZNK,
# vtables _ZTV, type information _ZTI and _ZTS, each followed by the length of
# the class name; zrapiInit and the HT40 functions), and the C functions of
# the extension, timer and logger APIs and of the ZREMU_ control interface.
VIRTUAL_TESTER_INTERFACE = (r"^(_ZNK?|_ZT[VIS])[0-9][0-9]?zrapi|^_Z9zrapiInit|^_Z[0-9][0-9]HT40"
                            r"|^(ZREXT|TIMER|LOGGER|ZREMU)_")


def header_exports(path):
    """Name -> FUNCTION or DATA for every declaration marked ZR6050EXT_API."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"//[^\n]*", " ", text)
    text = re.sub(r"^\s*#[^\n]*", " ", text, flags=re.M)
    exports = {}
    for match in re.finditer(r"\bZR6050EXT_API\b([^;]*);", text):
        declaration = match.group(1)
        function = re.search(r"(\w+)\s*\(", declaration)
        if function:
            exports[function.group(1)] = FUNCTION
        else:
            variable = re.search(r"(\w+)\s*(\[[^\]]*\]\s*)*$", declaration.strip())
            exports[variable.group(1)] = DATA
    return exports


def run(command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


# nm symbol types: code, and initialised, zero-filled, read-only or small data.
# Weak (W, V), unique (u) and indirect (i) symbols are neither: they only show
# up when something that is not ours leaks out.
NM_KINDS = {"T": FUNCTION, "D": DATA, "B": DATA, "R": DATA, "G": DATA, "S": DATA}


def elf_exports(nm, library):
    exports = {}
    for line in run([nm, "-D", "--defined-only", library]).splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        kind, name = fields[-2], fields[-1].split("@")[0]
        exports[name] = NM_KINDS.get(kind, "symbol of type " + kind)
    return exports


def pe_exports(objdump, library):
    """Reads the export directory and section table that objdump prints.

    An export's address (RVA) is classified by the section it falls in: a
    section flagged CODE holds functions, any other holds data."""
    out = run([objdump, "-p", "-h", library])
    image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", out, re.M).group(1), 16)

    sections = []
    for m in re.finditer(
        r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+\S+\n\s+(.*)$",
        out,
        re.M,
    ):
        start = int(m.group(3), 16) - image_base
        sections.append((start, start + int(m.group(2), 16), "CODE" in m.group(4)))

    addresses = {}
    table = re.search(r"^Export Address Table -- Ordinal Base (\d+)\n(.*?)\n\n", out, re.M | re.S)
    if table is None:
        return {}
    for m in re.finditer(r"\[\s*(\d+)\] \+base\[\s*\d+\]\s+([0-9a-f]+) (\w+) RVA", table.group(2)):
        addresses[int(m.group(1))] = (int(m.group(2), 16), m.group(3))

    exports = {}
    names = re.search(r"^\[Ordinal/Name Pointer\] Table\n(.*?)\n\n", out, re.M | re.S)
    # Newer objdump also prints "+base[ordinal] hint" before the name.
    for m in re.finditer(r"\[\s*(\d+)\]\s+(?:\+base\[\s*\d+\]\s+[0-9a-f]+\s+)?(\S+)", names.group(1)):
        rva, entry = addresses[int(m.group(1))]
        if entry != "Export":
            exports[m.group(2)] = "forwarder"
            continue
        code = [is_code for start, end, is_code in sections if start <= rva < end]
        exports[m.group(2)] = (FUNCTION if code[0] else DATA) if code else "address outside sections"
    return exports


def check_header(header, actual):
    expected = header_exports(header)
    if not any(kind == FUNCTION for kind in expected.values()):
        sys.exit(f"no ZR6050EXT_API function found in {header}")
    problems = []
    for name in sorted(expected):
        if name not in actual:
            problems.append(f"missing: {name} ({expected[name]})")
        elif actual[name] != expected[name]:
            problems.append(f"exported as {actual[name]}, declared as {expected[name]}: {name}")
    for name in sorted(set(actual) - set(expected)):
        problems.append(f"not in the public header: {name} ({actual[name]})")
    return f"{len(expected)} declared", problems


def check_allowed(pattern, actual):
    allowed = re.compile(pattern)
    problems = [f"outside the interface: {name} ({actual[name]})" for name in sorted(actual)
                if not allowed.match(name)]
    if not actual:
        problems.append("nothing exported")
    return "interface only", problems


def main():
    parser = argparse.ArgumentParser()
    expectation = parser.add_mutually_exclusive_group(required=True)
    expectation.add_argument("--header")
    expectation.add_argument("--virtual-tester", action="store_true")
    parser.add_argument("--library", required=True)
    parser.add_argument("--tool", nargs=2, required=True, metavar=("KIND", "PATH"))
    args = parser.parse_args()

    kind, tool = args.tool
    actual = elf_exports(tool, args.library) if kind == "nm" else pe_exports(tool, args.library)
    if args.header:
        summary, problems = check_header(args.header, actual)
    else:
        summary, problems = check_allowed(VIRTUAL_TESTER_INTERFACE, actual)

    print(f"{summary}, {len(actual)} exported by {args.library}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
