#!/usr/bin/env bash
# The player process's processor time while it plays a movie under Xvfb, in percent of one core:
# the movie is bundled into a self-running movie, started repeating (/l) on a virtual screen of
# its own, left to settle, then measured from /proc over the given time.
#
#   bench/player_cpu.sh [BUILD_DIR] [MOVIE] [SECONDS]
#
# Defaults: build/, the common 1920 x 1080 recording at 10 frames a second, 60 seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
movie=${2:-${ZEPHRA_BENCH_RECORDING:-$top/../shared/bench/recording-a.zmv}}
seconds=${3:-60}
work=$(mktemp -d)
xvfb=
player=
cleanup() {
  [ -n "$player" ] && kill "$player" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/tools/zephra-movie" bundle "$movie" -o "$work/movie" >/dev/null
display=:$((200 + $$ % 700))
Xvfb "$display" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display QT_QPA_PLATFORM=xcb ZEPHRA_AUDIO_OUTPUT=null XDG_RUNTIME_DIR=$work \
  "$work/movie" /l >/dev/null 2>&1 &
player=$!
sleep 5

ticks() { awk '{print $14 + $15}' "/proc/$player/stat"; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N)
c0=$(ticks)
sleep "$seconds"
c1=$(ticks)
t1=$(date +%s.%N)
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v movie="$(basename "$movie")" 'BEGIN {
  wall = t1 - t0; cpu = (c1 - c0) / hz
  printf "player playing %s under Xvfb: %.2f cpu s in %.1f s = %.2f %% of one core\n", movie, cpu, wall, 100 * cpu / wall
}'
