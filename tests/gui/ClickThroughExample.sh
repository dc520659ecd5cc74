#!/bin/sh
# Plays a user of the widgets example host, as built against an installed
# package: on a virtual X server with a window manager, the user clicks the
# host's button, answers the question about the data's size, sees the
# summary window, closes it with Escape and closes the host's window; the
# host then ends with status 0. Real input events, sent through the X
# server, as a user's are.
#
#   tests/gui/ClickThroughExample.sh EXAMPLE DATABASE TABLE FIELD [SHOT.xwd]
#
# SHOT, when given, is a picture of the screen while the summary is up.
# Run it under tests/gui/UnderX.sh, which gives it the display.
set -u
[ $# -ge 4 ] || { echo "usage: $0 EXAMPLE DATABASE TABLE FIELD [SHOT.xwd]" >&2; exit 2; }
example=$1 db=$2 table=$3 field=$4 shot=${5:-}
fail() {
  echo "ClickThroughExample.sh: $*" >&2
  kill "$app" "$wm" 2>/dev/null
  exit 1
}
# A window named exactly Name, waited for (a loaded machine is slow).
# A search fails outright when a window it looks at goes meanwhile, so it is
# asked again rather than left to wait.
window() {
  tries=0
  until id=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) && [ -n "$id" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "no window '$1' came within 60 s"
    sleep 0.1
  done
  # Activation goes through the window manager, which may lag behind.
  timeout 30 xdotool windowactivate --sync "$id" 2>/dev/null
  echo "$id"
}
gone() {
  tries=0
  while xdotool search --name "^$1\$" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || fail "window '$1' still there after 60 s"
    sleep 0.1
  done
}

openbox >/dev/null 2>&1 &
wm=$!
"$example" "$db" "$table" "$field" &
app=$!

host=$(window "Kestrel example") || exit 1
eval "$(xdotool getwindowgeometry --shell "$host")"
xdotool mousemove --window "$host" $((WIDTH / 2)) $((HEIGHT / 2)) click 1
# The sample is large enough for the question whether to show progress.
window "Confirm" >/dev/null || exit 1
xdotool key Return
window "Summary Output" >/dev/null || exit 1
[ -z "$shot" ] || xwd -silent -root >"$shot"
xdotool key Escape
gone "Summary Output"
window "Kestrel example" >/dev/null || exit 1
xdotool key alt+F4
status=0
wait "$app" || status=$?
kill "$wm" 2>/dev/null
[ "$status" -eq 0 ] || { echo "ClickThroughExample.sh: the host ended with $status" >&2; exit 1; }
echo "ClickThroughExample.sh: clicked through $example"
