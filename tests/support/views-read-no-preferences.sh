#!/usr/bin/env bash
# A widget shows what a view model gives it and forwards what the user does; the view model
# reads and writes the preferences and says when they change. A widget that reads a setting
# itself decides something no test without a display can check, and misses the change signal
# the view model would have sent.
set -euo pipefail
root=${1:?source folder}
cd "$root"
found=$(grep -rnE '"Services/(Preferences|PreferenceDefaults)\.h"|\<(Preferences|PreferenceDefaults)\>' \
          --include='*.cpp' --include='*.h' app/Views || true)
if [ -n "$found" ]; then
  echo "Preferences read under app/Views (give the widget a view model instead):"
  echo "$found"
  exit 1
fi
echo "views read no preferences: ok"
