#!/usr/bin/env bash
# Builds the project and runs the main job on the virtual tester: a modelled
# 802.11g DUT on channel 1 at -10 dBm, 20 packets captured, power, spectrum
# mask and modulation analysed, the averaged results judged against the
# standard's limits. Arguments go to `zr6050ext measure` (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zr6050ext_cli
exec build/default/bin/zr6050ext measure --standard 11g --rate 54 --channel 1 --level -10 --packets 20 "$@"
