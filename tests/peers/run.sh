#!/usr/bin/env bash
# Files written by gifwrite (single images and animations) must read back with the same indices and colours in
# independent readers (Pillow, ImageMagick).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
octave-cli --no-history --no-init-file --quiet "$here/write_set.m" "$tmp"
/usr/bin/python3 "$here/read_peers.py" "$tmp"
# Animations: the frames, delays and loop counts gifwrite writes.
mkdir "$tmp/anim"
octave-cli --no-history --no-init-file --quiet "$here/write_anim.m" "$tmp/anim"
/usr/bin/python3 "$here/read_anim.py" "$tmp/anim"
