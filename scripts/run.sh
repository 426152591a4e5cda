#!/usr/bin/env bash
# Builds the project and runs the main job on the virtual tester.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zr6050_example
exec build/default/bin/zr6050_example "$@"
