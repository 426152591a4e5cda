#!/usr/bin/env bash
# Usage: pip_install.sh PACKAGE_DIR
# Installs the package with pip into a throw-away virtual environment created
# with --system-site-packages (Debian's numpy and matplotlib stay visible),
# without build isolation or an index, so nothing is fetched; then imports it
# from outside the source tree and starts the library.
set -euo pipefail
package=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zr6050ext-venv.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# setuptools builds inside the folder it is given: build a copy.
mkdir "$scratch/src"
cp -r "$package/pyproject.toml" "$package/README.md" "$package/zr6050ext" "$scratch/src/"
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-build-isolation --no-index --no-cache-dir "$scratch/src"
cd "$scratch"
"$scratch/venv/bin/python" - <<'PY'
import zr6050ext as zr
assert zr.__file__.startswith(__import__("sys").prefix), zr.__file__
with zr.Library():
    assert zr.get_version().startswith("ZR6050Ext:")
print("pip install: ok")
PY
