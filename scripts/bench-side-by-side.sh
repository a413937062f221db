#!/usr/bin/env bash
# CPU time of one processor benchmark case in two builds, measured side by side: the two
# benchmark binaries run at once, one on each of the machine's two cores, and swap cores from one
# run to the next. The development machine's cores run at different speeds that drift from minute
# to minute, so runs one after the other mislead by a tenth or more; a pair of runs with the cores
# swapped sees both builds on both cores. Prints each run and the ratio NEW/BASE of each pair.
# Usage: scripts/bench-side-by-side.sh BASE_BENCH NEW_BENCH CASE [PAIRS=2]
#   BASE_BENCH, NEW_BENCH: vantor_processor_bench binaries (copy the first aside before rebuilding)
#   CASE: a case of vantor_processor_bench --benchmark_list_tests
set -euo pipefail
if [ $# -lt 3 ]; then
    sed -n '2,9p' "$0"
    exit 2
fi
BASE="$1"
NEW="$2"
CASE="$3"
PAIRS="${4:-2}"

cpu_time() { # core binary
    taskset -c "$1" "$2" --benchmark_filter="^$CASE\$" --benchmark_min_time=1 2>/dev/null |
        awk -v c="$CASE" '$1 == c { print $4 }'
}

results="$(mktemp)"
trap 'rm -f "$results" "$results".*' EXIT
for ((run = 0; run < 2 * PAIRS; ++run)); do
    base_core=$((run % 2))
    cpu_time "$base_core" "$BASE" >"$results.base" &
    cpu_time $((1 - base_core)) "$NEW" >"$results.new" &
    wait
    echo "$(cat "$results.base") $(cat "$results.new") $base_core" | tee -a "$results"
done | awk '{ printf "base %s us (core %s), new %s us\n", $1, $3, $2 }'

python3 - "$results" <<'PY'
import statistics, sys
runs = [line.split() for line in open(sys.argv[1]) if line.strip()]
ratios = [float(new) / float(base) for base, new, _ in runs]
pairs = [(ratios[i] * ratios[i + 1]) ** 0.5 for i in range(0, len(ratios) - 1, 2)]
print("new/base by pair, cores balanced:", " ".join(f"{r:.3f}" for r in pairs),
      f"(median {statistics.median(pairs):.3f})")
PY
