#!/usr/bin/env bash
# run-under-emulator starts a program a second time only when the first start
# ended with a failure status and no output at all, says so, and otherwise
# passes the program's output and status through unchanged.
#
#   test_run_under_emulator.sh PATH_TO_RUN_UNDER_EMULATOR
set -uo pipefail
launcher=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A fake emulator: each start is counted in $work/starts; the Nth start
# behaves as the Nth word of its first argument says: silent:STATUS (no
# output) or talk:STATUS (a line on each of stdout and stderr).
cat >"$work/fake" <<'FAKE'
#!/usr/bin/env bash
count_file=$1/starts
n=$(( $(cat "$count_file" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$count_file"
read -r -a plan <<<"$2"
step=${plan[$((n - 1))]:-${plan[-1]}}
if [ "${step%%:*}" = talk ]; then echo "out $n"; echo "err $n" >&2; fi
exit "${step#*:}"
FAKE
chmod +x "$work/fake"

# run PLAN: the launcher on the fake; sets status, out, err, starts, logged.
run() {
  rm -f "$work/starts" "$work/retries.log"
  "$launcher" "$work/retries.log" "$work/fake" "$work" "$1" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  starts=$(cat "$work/starts")
  logged=$(cat "$work/retries.log" 2>/dev/null | grep -c 'started once more')
}

# A program that ran and failed is never started again.
run "talk:1 talk:0"
[ "$status" = 1 ] || fail "ran and failed: status $status, not 1"
[ "$starts" = 1 ] || fail "ran and failed: started $starts times"
[ "$out" = "out 1" ] && [ "$err" = "err 1" ] || fail "ran and failed: output '$out' / '$err'"
[ "$logged" = 0 ] || fail "ran and failed: a retry was logged"

# A silent success is a success, started once.
run "silent:0 talk:1"
[ "$status" = 0 ] && [ "$starts" = 1 ] || fail "silent success: status $status, $starts starts"

# An emulator that failed to start the program: one more start, reported.
run "silent:53 talk:0"
[ "$status" = 0 ] || fail "failed start then success: status $status"
[ "$starts" = 2 ] || fail "failed start then success: started $starts times"
[ "$out" = "out 2" ] || fail "failed start then success: stdout '$out'"
[[ $err == *"status 53 after "*" ms and no output"*"err 2" ]] || fail "failed start then success: stderr '$err'"
[ "$logged" = 1 ] || fail "failed start then success: $logged retries logged"

# Only once: a second silent failure is the result.
run "silent:53 silent:7 talk:0"
[ "$status" = 7 ] || fail "two failed starts: status $status, not 7"
[ "$starts" = 2 ] || fail "two failed starts: started $starts times"

# Standard input reaches the program.
echo "typed" | "$launcher" "$work/retries.log" bash -c 'read -r line; echo "got $line"' >"$work/out" 2>&1
[ "$(cat "$work/out")" = "got typed" ] || fail "standard input: '$(cat "$work/out")'"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
