#!/usr/bin/env bash
# Runs every benchmark built under $1/bench.
set -euo pipefail
dir="$1/bench"
for b in "$dir"/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
