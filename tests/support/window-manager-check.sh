#!/usr/bin/env bash
# The main window and every dialog, title bar and borders included, fit the screen's free area
# under a real window manager (openbox, on Xvfb), on a small screen and on a scaled one:
# offscreen there is no frame, so only this shows a window whose status bar, or a dialog whose
# buttons, the title bar pushed off the screen.
set -euo pipefail
tests=${1:?widget test program}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# on SCREEN [VARIABLE=VALUE...]: each of the checks (a test and its functions) on an X server of
# that size
on() {
  local screen=$1
  shift
  exec {display_fd}<> <(:)
  Xvfb -displayfd "$display_fd" -screen 0 "$screen" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  local display=""
  read -r -t 30 display <&"$display_fd" || { echo "window manager check: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  exec {display_fd}>&-
  rm -f "$work/ready"
  # openbox runs its start-up command once it manages the screen.
  DISPLAY=":$display" openbox --sm-disable --startup "touch $work/ready" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do [ -e "$work/ready" ] && break; sleep 0.1; done
  [ -e "$work/ready" ] || { echo "window manager check: openbox did not start"; cat "$work/openbox.log"; exit 1; }
  local check
  for check in "${checks[@]}"; do
    # shellcheck disable=SC2086 # a check is a test's name and its functions' names
    if ! env DISPLAY=":$display" QT_QPA_PLATFORM=xcb ZW_EXPECT_WINDOW_FRAME=1 "$@" \
      "$tests" $check -platform xcb >"$work/run.log" 2>&1; then
      echo "window manager check: $check does not fit a $screen screen ($*)"
      cat "$work/run.log"
      exit 1
    fi
  done
}

# The X keyboard library copies names with strndup from buffers with no NUL after them, which is
# valid and which AddressSanitizer's strict string checks take for an overflow: in a sanitized
# build the X platform runs without those checks, everything else as set.
asan=${ASAN_OPTIONS:-}
asan=${asan//strict_string_checks=1/strict_string_checks=0}

checks=("tst_ZeltoWorksApp aWindowNeverOpensLargerThanItsScreen")
on 1024x700x24 ASAN_OPTIONS="$asan"
on 1920x1080x24 ASAN_OPTIONS="$asan" QT_SCALE_FACTOR=1.5
# A 1600 x 1000 screen at scale 1.5 has the room of a 1067 x 667 one, the smallest the dialogs
# are checked on.
checks=(tst_DialogScreenFit
  "tst_SpecDialogs bothSheetsFitASmallScreenWithTheirButtons"
  "tst_SettingsSheet everySectionIsReachableAtTheSheetsSize")
on 1600x1000x24 ASAN_OPTIONS="$asan" QT_SCALE_FACTOR=1.5
echo "window manager check: ok"
