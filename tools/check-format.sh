#!/usr/bin/env bash
# Checks that every tracked C++ source (.cpp, .hpp) is formatted as .clang-format says, with the
# clang-format of Debian 12 (version 14; other versions break some lines differently). Prints each
# file that differs, with the number of places, and exits 1; exits 0 when every file matches.
# CLANG_FORMAT names another binary. To format the files it names:
#   clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
cf=${CLANG_FORMAT:-clang-format}
if ! command -v "$cf" >/dev/null; then
  echo "check-format: $cf not found (Debian: apt-get install clang-format)" >&2
  exit 2
fi

bad=0
while IFS= read -r f; do
  [ -f "$f" ] || continue  # deleted in the working tree, not yet in the index
  if out=$("$cf" --dry-run --Werror --style=file "$f" 2>&1); then continue; fi
  places=$(grep -c -- '-Wclang-format-violations' <<<"$out" || true)
  if [ "$places" -eq 0 ]; then  # not a formatting difference: a bad .clang-format, an unreadable file
    echo "check-format: $cf failed on $f:" >&2
    echo "$out" >&2
    exit 2
  fi
  echo "$f: $places $([ "$places" -eq 1 ] && echo place || echo places) to change"
  bad=$((bad + 1))
done < <(git ls-files -- '*.cpp' '*.hpp')

if [ "$bad" -gt 0 ]; then
  echo "check-format: $bad of the files are not formatted as .clang-format says ($("$cf" --version))" >&2
  exit 1
fi
