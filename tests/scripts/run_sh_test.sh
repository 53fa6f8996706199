#!/bin/sh
# tools/run.sh with stand-ins for Quillon and kxsim: the local exchange runs
# beside Quillon and ends with it, unless kxsettings.ini names a real login
# server; the program is pointed at the exchange's login port.
set -eu
SRC=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$WORK/tools/kxsim" "$WORK/build/app" "$WORK/build/tools/kxsim" "$WORK/scripts"
cp "$SRC/tools/run.sh" "$WORK/tools/run.sh"
cp "$SRC/tools/kxsim/market.json" "$WORK/tools/kxsim/market.json"

cat >"$WORK/build/tools/kxsim/kxsim" <<'EOS'
#!/bin/sh
echo $$ >"$(dirname "$0")/pid"
grep -o '"port": *[0-9]*' "$1" | head -1 >"$(dirname "$0")/port"
echo "login server on 127.0.0.1:9991"
echo "exchange pages on 127.0.0.1:9995"
exec sleep 60
EOS
cat >"$WORK/build/app/Quillon" <<'EOS'
#!/bin/sh
out="$(dirname "$0")/ran"
echo "args $*" >"$out"
if [ -n "${QUILLON_BUILD_SETTINGS:-}" ]; then cat "$QUILLON_BUILD_SETTINGS" >>"$out"; fi
pid="$(dirname "$0")/../tools/kxsim/pid"
if [ -f "$pid" ] && kill -0 "$(cat "$pid")" 2>/dev/null; then echo "kxsim running" >>"$out"; fi
exit 3
EOS
chmod +x "$WORK/build/tools/kxsim/kxsim" "$WORK/build/app/Quillon"

# 1. No settings file: the exchange runs while Quillon does and stops after.
status=0
sh "$WORK/tools/run.sh" build >/dev/null 2>&1 || status=$?
[ "$status" = 3 ] || fail "Quillon's exit status is passed on (got $status)"
grep -q "kxsim running" "$WORK/build/app/ran" || fail "kxsim runs beside Quillon"
grep -q "login=127.0.0.1:9991" "$WORK/build/app/ran" || fail "Quillon logs in at the local exchange"
grep -q "^web=127.0.0.1:9995$" "$WORK/build/app/ran" || fail "the member pages are the exchange's"
grep -q "^market=127.0.0.1:9995$" "$WORK/build/app/ran" || fail "the market page is the exchange's"
grep -q "^webregister=127.0.0.1:9995$" "$WORK/build/app/ran" || fail "the registration page is the exchange's"
grep -q -- "--script=$WORK/scripts/" "$WORK/build/app/ran" || fail "Quillon runs the repository's scripts"
sleep 0.2
! kill -0 "$(cat "$WORK/build/tools/kxsim/pid")" 2>/dev/null || fail "kxsim ends with Quillon"

# 2. A local login server on another port: the exchange listens there.
rm -f "$WORK/build/app/ran" "$WORK/build/tools/kxsim/pid"
printf '[login]\nip=127.0.0.1\nport=9555\n' >"$WORK/kxsettings.ini"
sh "$WORK/tools/run.sh" build >/dev/null 2>&1 || true
grep -q "9555" "$WORK/build/tools/kxsim/port" || fail "kxsim listens on the configured port"
grep -q "login=127.0.0.1:9555" "$WORK/build/app/ran" || fail "Quillon uses the configured port"

# 3. A real login server: Quillon alone, with its own settings.
rm -f "$WORK/build/app/ran" "$WORK/build/tools/kxsim/pid"
printf '[login]\nip=203.0.113.7\nport=9991\n' >"$WORK/kxsettings.ini"
sh "$WORK/tools/run.sh" build >/dev/null 2>&1 || true
[ -f "$WORK/build/app/ran" ] || fail "Quillon starts"
[ ! -f "$WORK/build/tools/kxsim/pid" ] || fail "no kxsim with a real server"
! grep -q "login=" "$WORK/build/app/ran" || fail "no login override with a real server"
echo "run.sh: all cases passed"
