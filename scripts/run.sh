#!/usr/bin/env bash
# Builds the project and runs the main job on the virtual tester: a modelled
# 802.11g DUT on channel 1 at -10 dBm, 20 packets captured, power, spectrum
# mask and modulation analysed, the averaged results judged against the
# standard's limits. Arguments go to `zr6050ext measure` (try --help) and
# override these defaults: 11g, 54 Mbit/s, channel 1 and -10 dBm are the
# program's own; the 20 packets are given only when no -n/--packets is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zr6050ext_cli

given() {  # given NAMES... : one of the names is among the user's arguments
  local arg name
  for arg in "${USER_ARGS[@]}"; do
    for name in "$@"; do
      [[ "$arg" == "$name" || "$arg" == "$name="* ]] && return 0
    done
  done
  return 1
}
USER_ARGS=("$@")
defaults=()
given -n --packets || defaults+=(--packets 20)
exec build/default/bin/zr6050ext measure "${defaults[@]}" "$@"
