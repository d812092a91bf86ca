#!/bin/bash
# Ctrl-C during a long tailprobe call, in a real Octave: SIGINT to an octave-cli
# running tailprobe(numel(x), x) with 2e5 values (an O(n K) job of some seconds)
# must end the call with its message and identifier, soon, in three settings:
#   1. a script that catches the error: it carries on and exits 0;
#   2. a script that does not: it stops with the error and exits 1;
#   3. an interactive session: the error is printed and the next command runs.
# Usage: interrupt_tailprobe.sh <octave-cli> <folder of the modules>
set -u
octave=$1
mex_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
flags=(--no-history --no-init-file --no-window-system --quiet)
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# The call, after a line that says it is about to start.
long_call="addpath('$mex_dir'); x = randn(2e5, 1); printf('started\n'); fflush(stdout); tailprobe(numel(x), x); printf('finished\n');"

# Waits until the output file says the call started (or the process ended), lets
# the call run a moment, then interrupts it.
interrupt_when_started() {
    local pid=$1 out=$2
    while kill -0 "$pid" 2>/dev/null && ! grep -q started "$out"; do sleep 0.05; done
    sleep 0.3
    kill -INT "$pid"
}

# 1. Caught.
cat > "$work/caught.m" <<OCT
try
  $long_call
catch err
  printf('caught [%s] [%s]\n', err.identifier, err.message);
end
printf('carried on\n');
OCT
"$octave" "${flags[@]}" "$work/caught.m" > "$work/caught.out" 2>&1 &
pid=$!
interrupt_when_started $pid "$work/caught.out"
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "caught: exit status $rc"
grep -Eq '^caught \[gifstable:tailprobe:interrupted\] \[tailprobe: interrupted after [0-9]+ of 200000 levels\]$' \
    "$work/caught.out" || fail "caught: no interrupt error"
grep -q '^carried on$' "$work/caught.out" || fail "caught: the script did not carry on"
grep -q finished "$work/caught.out" && fail "caught: the call ran to its end"
echo "--- caught:"; cat "$work/caught.out"

# 2. Not caught.
printf '%s\nprintf(%s);\n' "$long_call" "'not reached\n'" > "$work/uncaught.m"
"$octave" "${flags[@]}" "$work/uncaught.m" > "$work/uncaught.out" 2>&1 &
pid=$!
interrupt_when_started $pid "$work/uncaught.out"
wait $pid
rc=$?
[ $rc -eq 1 ] || fail "uncaught: exit status $rc (1 expected)"
grep -Eq '^error: tailprobe: interrupted after [0-9]+ of 200000 levels$' "$work/uncaught.out" ||
    fail "uncaught: no interrupt error"
grep -Eq 'not reached|finished' "$work/uncaught.out" && fail "uncaught: the script went on"
echo "--- uncaught:"; cat "$work/uncaught.out"

# 3. Interactive, commands read from a pipe that stays open.
mkfifo "$work/in"
"$octave" "${flags[@]}" --no-line-editing -i < "$work/in" > "$work/session.out" 2>&1 &
pid=$!
exec 7> "$work/in"
echo "$long_call" >&7
interrupt_when_started $pid "$work/session.out"
echo "disp('still here')" >&7
echo "exit(0)" >&7
exec 7>&-
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "session: exit status $rc"
grep -Eq 'error: tailprobe: interrupted after [0-9]+ of 200000 levels' "$work/session.out" ||
    fail "session: no interrupt error"
grep -q 'still here' "$work/session.out" || fail "session: the next command did not run"
grep -q finished "$work/session.out" && fail "session: the call ran to its end"
echo "--- session:"; cat "$work/session.out"

[ $failures -eq 0 ] && echo "interrupt_tailprobe: passed"
exit $((failures != 0))
