#!/usr/bin/env bash
# Sends a host signal to a Windows program of the caller's Wine prefix, as
# a test does to stop a program without its knowing (SIGSTOP) and to let it
# go on (SIGCONT). The program is the one process of the prefix whose
# command line names PROGRAM (its Windows path, in any letter case); the
# number of processes signalled goes to RESULT, so that the caller, to
# whom Wine hands back no process of a host program, sees that it is done.
# Started by a Windows program (tests/harness/drosmel_process.cpp).
# Usage: signal.sh SIGNAL PROGRAM RESULT
signal=$1 program=${2,,} result=$3
found=()
for dir in /proc/[0-9]*; do
  [ "$(tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -x "WINEPREFIX=$WINEPREFIX")" ] || continue
  # Wine shows a process's Windows command line, blank-padded.
  line=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline")
  line=${line,,}
  line=${line#\"}
  case "$line" in
    "$program"*) found+=("${dir#/proc/}") ;;
  esac
done
if [ ${#found[@]} -eq 1 ]; then kill -s "$signal" "${found[0]}" || found=(); fi
echo "${#found[@]}" >"$result.new" && mv "$result.new" "$result"
