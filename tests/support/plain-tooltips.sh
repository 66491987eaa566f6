#!/usr/bin/env bash
# Every tool tip is shown as plain text by the application's one tool-tip filter (PlainToolTips).
# A tool tip set from anything but a literal also goes through plainToolTip(), so that a widget
# shown outside that filter (another program linking the views, a test) still never reads a
# name as markup: a bare setToolTip(x) of a non-literal fails here.
set -euo pipefail
root=${1:?source folder}
cd "$root"
# Each call with the text that follows it (the next line too, for an argument on its own line).
bare=$(grep -rn -A1 --include='*.cpp' --include='*.h' 'setToolTip(' app kit/Views testing \
  | awk '
      /setToolTip\(/ { if (pending != "") check(pending, ""); pending = $0; next }
      pending != "" { check(pending, $0); pending = ""; next }
      END { if (pending != "") check(pending, "") }
      function check(line, next_line,    rest) {
        rest = line; sub(/.*setToolTip\(/, "", rest)
        sub(/^[0-9]+, */, "", rest)                       # a tree item: setToolTip(column, text)
        if (rest ~ /^[[:space:]]*$/) { rest = next_line; sub(/^[^-]*-[0-9]+-[[:space:]]*/, "", rest) }
        if (rest ~ /^(QStringLiteral\(|tr\("|plainToolTip\(|QString\(\)|")/) return
        print line
      }')
if [ -n "$bare" ]; then
  echo "Tool tips set from outside text without plainToolTip():"
  printf '%s\n' "$bare"
  exit 1
fi
echo "plain tool tips: ok"
