#!/bin/sh
# A module must export exactly mexFunction and mexVersion.
set -eu
got=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
if [ "$got" != "mexFunction mexVersion " ]; then
  echo "$1 exports: $got" >&2
  exit 1
fi
