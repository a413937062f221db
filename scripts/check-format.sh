#!/usr/bin/env bash
# Fails when a C++ or page source differs from what the formatters make of it:
# clang-format 14 (Debian 12's) with .clang-format, Prettier from web/'s lock file
# with web/.prettierrc. `scripts/check-format.sh --fix` rewrites the files instead.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

CLANG_FORMAT=clang-format-14
fix=false
[ "${1:-}" = "--fix" ] && fix=true

mapfile -t cpp_files < <(git ls-files '*.cpp' '*.h' | grep -vE '^(web|\.deps)/')
mapfile -t page_files < <(git ls-files 'web/*.ts' 'tests/web/*.ts' | sed 's#^#../#')

if $fix; then
    "$CLANG_FORMAT" -i "${cpp_files[@]}"
    (cd web && npx --no-install prettier --config .prettierrc --log-level warn --write "${page_files[@]}")
    exit 0
fi

status=0
"$CLANG_FORMAT" --dry-run --Werror "${cpp_files[@]}" || status=1
(cd web && npx --no-install prettier --config .prettierrc --log-level warn --check "${page_files[@]}") || status=1
if [ $status -ne 0 ]; then
    echo "Formatting differs: run scripts/check-format.sh --fix" >&2
fi
exit $status
