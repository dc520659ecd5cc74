#!/bin/sh
# Runs a command on a virtual X server of its own, started here and stopped
# when the command ends; the command's exit status is this script's.
#
#   tests/gui/UnderX.sh COMMAND [ARGUMENT...]
#
# Xvfb picks a free display number itself (-displayfd), so runs in parallel
# on one machine never race for the same number. The command sees that
# display and Qt's X11 platform, whatever the caller's environment says,
# and a settings folder of its own (XDG_CONFIG_HOME), so that what one run
# remembers never reaches another.
#
# The command starts once the server accepts clients: an X server started
# with SIGUSR1 ignored sends that signal to its parent when it is ready (the
# display number comes earlier, while it still sets up). On a loaded machine
# that can take a while, so the deadline is generous. A server told to stop
# before it was ready may miss the signal: it is told again, then killed.
set -u
tmp=$(mktemp -d) || exit 1
ready=0
trap 'ready=1' USR1
(trap '' USR1; exec Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$tmp/display" 2>"$tmp/log") &
server=$!
stop() {
  kill -TERM "$server" 2>/dev/null
  (sleep 2; kill -TERM "$server"; sleep 3; kill -KILL "$server") >/dev/null 2>&1 &
  watchdog=$!
  wait "$server" 2>/dev/null
  kill "$watchdog" 2>/dev/null
  rm -rf "$tmp"
}
trap 'stop; exit 130' INT TERM
tries=0
until [ "$ready" -eq 1 ] && [ -s "$tmp/display" ]; do
  if ! kill -0 "$server" 2>/dev/null || [ "$tries" -ge 1200 ]; then
    echo "UnderX.sh: the virtual X server did not start:" >&2
    cat "$tmp/log" >&2
    stop
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.05
done
display=:$(tr -d '\n' <"$tmp/display")
mkdir -p "$tmp/config"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$tmp/config" "$@"
status=$?
stop
exit "$status"
