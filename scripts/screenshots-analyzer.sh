#!/usr/bin/env bash
# Screenshots of the analyser running and of the sidechain panel open, on the simulated backend.
# Usage: bash scripts/screenshots-analyzer.sh OUTDIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
out="${1:?usage: scripts/screenshots-analyzer.sh OUTDIR}"
if [ ! -x /usr/bin/chromium ] && [ -z "${CHROMIUM:-}" ]; then
  echo "screenshots-analyzer.sh: /usr/bin/chromium is missing (apt-get install -y chromium)" >&2
  exit 1
fi
cd "$root/web"
[ -d node_modules ] || npm ci --no-audit --no-fund
npm run build --silent
node "$root/scripts/screenshots-analyzer.mjs" "$out"
