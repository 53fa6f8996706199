#!/bin/sh
# Installs the Debian 12 packages that building, running and testing need.
# Idempotent and quiet: only missing packages are installed.
set -e
PKGS="build-essential cmake pkg-config git
qtbase5-dev qtscript5-dev qttools5-dev
liblua5.2-dev libbenchmark-dev libssl-dev libmimalloc-dev
clang libclang-rt-14-dev lua-check
fonts-wqy-microhei qttranslations5-l10n
qtwebengine5-dev"

missing=""
for p in $PKGS; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
log=$(mktemp)
if ! { $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
  cat "$log"; rm -f "$log"; exit 1
fi
rm -f "$log"
