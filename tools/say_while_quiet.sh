#!/usr/bin/env bash
# Runs a command and passes its output on as it comes; whenever the command
# has been silent for 15 s (a test program's output comes only when it
# ends, the release check's when all of it ends), says what the build's
# Wine states are doing meanwhile, so that a long silence never looks like
# a hang. Returns the command's exit code.
# Usage: say_while_quiet.sh LABEL BUILD_DIR COMMAND [ARGS...]
set -uo pipefail
label=$1 BUILD_DIR=$2
shift 2
. "$(dirname "$0")/wine/common.sh"

fifo=$(mktemp -u "${TMPDIR:-/tmp}/say_while_quiet.XXXXXX")
mkfifo "$fifo" || exit 1
"$@" >"$fifo" 2>&1 &
pid=$!
exec 3<"$fifo"
rm -f "$fifo"
start=$SECONDS
while true; do
  if IFS= read -r -t 15 line <&3; then
    printf '%s\n' "$line"
  elif [ $? -gt 128 ]; then
    # A line begun before the silence is ended here.
    [ -n "$line" ] && printf '%s\n' "$line"
    echo "$label: $(describe_running) ($((SECONDS - start)) s)"
  else
    [ -n "$line" ] && printf '%s\n' "$line"
    break
  fi
done
wait "$pid"
