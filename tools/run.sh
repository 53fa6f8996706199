#!/bin/sh
# Starts Quillon from the build folder given as $1 (default: build).
#
# Unless kxsettings.ini (in the repository folder, the program's working
# folder) names a login server other than this machine, the local exchange
# kxsim runs beside Quillon with a demo market (tools/kxsim/market.json) and is
# stopped when Quillon ends. With a real server configured, Quillon runs alone.
set -e
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

QUILLON="$BUILD/app/Quillon"
KXSIM="$BUILD/tools/kxsim/kxsim"
SCENARIO="$ROOT/tools/kxsim/market.json"

# Reads key (e.g. "ip") of section (e.g. "login") from kxsettings.ini.
setting() {
    [ -f kxsettings.ini ] || return 0
    awk -v section="[$1]" -v key="$2" '
        /^[ \t]*\[/ { gsub(/[ \t\r]/, ""); current = $0; next }
        current == section {
            line = $0; sub(/\r$/, "", line)
            split(line, kv, "=")
            k = kv[1]; gsub(/[ \t]/, "", k)
            if (k == key) { v = substr(line, index(line, "=") + 1); gsub(/^[ \t"]+|[ \t"]+$/, "", v); print v; exit }
        }' kxsettings.ini
}

LOGIN_IP=$(setting login ip)
LOGIN_PORT=$(setting login port)
case "$LOGIN_IP" in
"" | 127.0.0.1 | localhost) LOCAL=1 ;;
*) LOCAL=0 ;;
esac

if [ "$LOCAL" = 0 ]; then
    echo "kxsettings.ini names the login server $LOGIN_IP: starting Quillon alone."
    exec "$QUILLON" --script="$ROOT/scripts/"
fi

if [ ! -x "$KXSIM" ]; then
    echo "The local exchange ($KXSIM) is not built: starting Quillon alone." >&2
    exec "$QUILLON" --script="$ROOT/scripts/"
fi

# The exchange keeps Beijing time: its seconds are that wall clock, and its
# trading day (and with it the day's running volume of the minute bars) starts
# at Beijing's midnight. The program reads bar times and day boundaries in the
# machine's own zone, as a trader's machine in China would have it; so that the
# demo's day boundaries meet on a machine elsewhere, both run in that zone
# unless TZ names another.
: "${TZ:=Asia/Shanghai}"
export TZ

PORT=${LOGIN_PORT:-9991}
[ "$PORT" -gt 0 ] 2>/dev/null || PORT=9991
RUNDIR=$(mktemp -d "${TMPDIR:-/tmp}/quillon-run.XXXXXX")
LOG="$BUILD/kxsim.log"

# The demo market listens on the login port the program will use; the quote
# and chart-data servers it names in its login answer are on this machine too.
sed "s/\"port\": *9991/\"port\": $PORT/" "$SCENARIO" >"$RUNDIR/market.json"
# Its console reads a named pipe this script holds open, so that commands can
# be written to it while Quillon runs (echo order > .../console).
mkfifo "$RUNDIR/console"
exec 3<>"$RUNDIR/console"
"$KXSIM" "$RUNDIR/market.json" <"$RUNDIR/console" >"$LOG" 2>&1 &
KXSIM_PID=$!

stop_kxsim() {
    if kill -0 "$KXSIM_PID" 2>/dev/null; then
        kill "$KXSIM_PID" 2>/dev/null || true
        wait "$KXSIM_PID" 2>/dev/null || true
    fi
    rm -rf "$RUNDIR"
}
trap stop_kxsim EXIT
trap 'exit 130' INT TERM HUP

# Wait until the exchange listens (or gave up).
i=0
while ! grep -q "login server on" "$LOG" 2>/dev/null; do
    if ! kill -0 "$KXSIM_PID" 2>/dev/null; then
        echo "The local exchange did not start; see $LOG" >&2
        exit 1
    fi
    i=$((i + 1))
    [ $i -lt 100 ] || { echo "The local exchange does not answer; see $LOG" >&2; exit 1; }
    sleep 0.1
done
echo "Local exchange on 127.0.0.1:$PORT (log: $LOG)."
echo "Demo member: trader / trader123 - or enter as a visitor."
echo "kxsim console: echo help > $RUNDIR/console (answers in the log)."

# The program's servers for this run: everything on this machine. The update,
# registration, advertisement and message servers come up right after the
# market servers, the exchange's web pages last.
i=0
while ! grep -q "exchange pages on" "$LOG" 2>/dev/null && [ $i -lt 20 ]; do
    i=$((i + 1))
    sleep 0.1
done
UPDATE=$(sed -n 's/^update server on //p' "$LOG")
REGISTER=$(sed -n 's/^registration server on //p' "$LOG")
ADVERTISEMENT=$(sed -n 's/^advertisement server on //p' "$LOG")
# The exchange's member pages (the page builder's and the order dialog's
# host), its market page and its registration page.
PAGES=$(sed -n 's/^exchange pages on //p' "$LOG")
cat >"$RUNDIR/hosts.ini" <<EOF
[hosts]
login=127.0.0.1:$PORT
${UPDATE:+update=$UPDATE}
${REGISTER:+register=$REGISTER}
${ADVERTISEMENT:+advertisement=$ADVERTISEMENT}
${PAGES:+web=$PAGES}
${PAGES:+market=$PAGES}
${PAGES:+webregister=$PAGES}
EOF
QUILLON_BUILD_SETTINGS="$RUNDIR/hosts.ini" "$QUILLON" --script="$ROOT/scripts/" 3>&-
