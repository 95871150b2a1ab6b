#!/usr/bin/env bash
# Runs a Windows program of this build in the caller's own Wine state with
# Wine's debug channels CHANNELS (WINEDEBUG) written to the host file TRACE,
# so that a test reads what the program reports on a channel: under
# WINEDEBUG=+eventlog each ReportEvent shows its type, its ID and its text.
# Wine writes a process's debug output to the host's standard error, which
# a Windows caller cannot give its child, so the program is started from
# here, as run_on_drive starts one: through runin.exe, in DIR (a Windows
# folder), with its standard input empty.
#
# Started by a Windows program (tests/harness/drosmel_process.cpp), which
# hands its environment (its prefix, display, paths and test settings) and
# its open descriptors to a host program: the descriptors beyond the
# standard ones are closed, so that the program holds none of its caller's
# pipes.
# Usage: traced.sh TRACE CHANNELS DIR PROGRAM [ARGS...]
#   TRACE is a host path; DIR and PROGRAM are Windows paths.
set -uo pipefail
trace=$1 channels=$2 dir=$3 program=$4
shift 4
# 255 is the descriptor bash reads this script from; it closes that itself
# on exec.
for fd in /proc/$$/fd/*; do
  fd=${fd##*/}
  if [ "$fd" -gt 2 ] && [ "$fd" -ne 255 ]; then eval "exec $fd>&-" 2>/dev/null; fi
done
. "$(dirname "$0")/common.sh"
export WINEDEBUG=$channels
exec "$WINE" "$BUILD_DIR/tools/runin.exe" "$dir" "$program" "$@" </dev/null >/dev/null 2>"$trace"
