#!/bin/sh
# Runs a Windows test program under Wine: wine-run.sh <wine loader> <program> [args...]
# Wine reserves fixed addresses for its shared user data and the first thread's
# block; with address-space randomisation a library or stack now and then lands
# there first, and the loader quits before the program starts ("failed to map
# the shared user data: c0000018", about one start in a thousand on a loaded
# machine). Without randomisation the layout is the one Wine expects, so run
# the loader with it off when the kernel lets us.
loader="$1"
shift
if setarch "$(uname -m)" -R true >/dev/null 2>&1; then
  exec setarch "$(uname -m)" -R "$loader" "$@"
fi
exec "$loader" "$@"
