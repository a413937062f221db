#!/usr/bin/env bash
# Passes when the shared library's dynamic symbol table defines exactly the
# names given after it, and shows the difference otherwise.
# Usage: check-exports.sh <library> <name>...
set -euo pipefail
library="$1"
shift
actual=$(nm -D --defined-only "$library" | awk '{ print $NF }' | sort -u)
expected=$(printf '%s\n' "$@" | sort -u)
if [ "$actual" != "$expected" ]; then
    echo "$library exports $(echo "$actual" | wc -l) names; expected $(echo "$expected" | wc -l):"
    diff <(echo "$expected") <(echo "$actual") | head -40
    exit 1
fi
echo "$library exports only: $(echo "$actual" | tr '\n' ' ')"
