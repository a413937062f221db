#!/usr/bin/env bash
# Screenshots of the editor page on its simulated backend: four window sizes at 100 % and 150 % zoom,
# plus a few states. Usage: bash scripts/screenshots.sh OUTDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:?usage: scripts/screenshots.sh OUTDIR}"
if [ ! -x /usr/bin/chromium ] && [ -z "${CHROMIUM:-}" ]; then
  echo "screenshots.sh: /usr/bin/chromium is missing (apt-get install -y chromium)" >&2
  exit 1
fi
cd "$root/web"
[ -d node_modules ] || npm ci --no-audit --no-fund
npm run build --silent
node "$root/scripts/screenshots.mjs" "$out"
# The analyser running and the sidechain panel open (analyzer-*.png, sidechain-*.png).
node "$root/scripts/screenshots-analyzer.mjs" "$out"
# The plug-in's own editor in its real web view (editor-*.png).
bash "$root/scripts/screenshots-editor.sh" "$out"
