#!/usr/bin/env bash
# Usage: pip_install.sh PACKAGE_DIR
# Installs the package with pip straight from PACKAGE_DIR into a throw-away
# virtual environment created with --system-site-packages (Debian's numpy and
# matplotlib stay visible), without build isolation or an index, so nothing
# is fetched; checks that the build left no folder in PACKAGE_DIR (build/,
# dist/, *.egg-info, *.dist-info); then imports the package from outside the
# source tree and starts the library.
set -euo pipefail
package=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zr6050ext-venv.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Build output in the package folder, contents included, so that a build
# writing into a folder left by an older one is seen too.
build_output() {
  (cd "$package" && find . \( -name build -o -name dist -o -name '*.egg-info' -o -name '*.dist-info' \) \
      -prune -exec find {} \; | LC_ALL=C sort)
}
before=$(build_output)
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-build-isolation --no-index --no-cache-dir "$package"
after=$(build_output)
if [ "$before" != "$after" ]; then
  echo "pip install left build output in $package:" >&2
  diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") | grep '^>' >&2 || true
  exit 1
fi
cd "$scratch"
"$scratch/venv/bin/python" - <<'PY'
import zr6050ext as zr
assert zr.__file__.startswith(__import__("sys").prefix), zr.__file__
with zr.Library():
    assert zr.get_version().startswith("ZR6050Ext:")
print("pip install: ok")
PY
