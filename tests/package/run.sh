#!/usr/bin/env bash
# Makes the package tarball, installs it into a temporary package prefix and
# calls each command once from the installed package (check_package.m).
#   tests/package/run.sh [octave-cli]
# Everything lives in one temporary folder, HOME included, so the user's own
# package lists are never read or written.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
octave=${1:-octave-cli}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tarball=$(bash "$root/tools/make-dist.sh" "$tmp/dist" | tail -n 1)
mkdir -p "$tmp/home" "$tmp/prefix" "$tmp/work"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
       XDG_DATA_HOME="$tmp/home/.local/share" XDG_CACHE_HOME="$tmp/home/.cache"
# pkg runs `make --jobs N` with N from nproc("overridable"), which reads
# OMP_NUM_THREADS; a command-line --jobs would override MAKEFLAGS.
jobs=$(nproc 2>/dev/null || echo 2)
export OMP_NUM_THREADS=$(( jobs < 8 ? jobs : 8 )) MAKEFLAGS=-j8

cd "$tmp/work"
"$octave" --no-history --no-init-file --no-window-system --quiet \
  "$here/check_package.m" "$tarball" "$tmp/prefix" "$root"
