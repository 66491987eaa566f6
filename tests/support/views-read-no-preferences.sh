#!/usr/bin/env bash
# A widget shows what a view model gives it and forwards what the user does; the view model
# reads and writes the preferences and says when they change. A widget that reads a setting
# itself decides something no test without a display can check, and misses the change signal
# the view model would have sent. A view may still hand the store on to a view model it builds.
set -euo pipefail
root=${1:?source folder}
cd "$root"
named=$(grep -rnE '"Services/(Preferences|PreferenceDefaults)\.h"|\<(Preferences|PreferenceDefaults)\>' \
          --include='*.cpp' --include='*.h' app/Views || true)
# Reading or writing through a store reached some other way (a services bundle's member).
used=$(grep -rnE '\<(prefs|preferences)(\(\))?[[:space:]]*(\.|->)[[:space:]]*(value|boolValue|intValue|doubleValue|stringValue|stringList|setValue|remove|contains|allKeys|sync)\(' \
          --include='*.cpp' --include='*.h' app/Views || true)
if [ -n "$named$used" ]; then
  echo "Preferences read under app/Views (give the widget a view model instead):"
  printf '%s\n' "$named" "$used" | sed '/^$/d'
  exit 1
fi
echo "views read no preferences: ok"
