#!/bin/sh
# Starts Quillon from the build folder given as $1 (default: build).
set -e
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
exec "$BUILD/app/Quillon" --script="$ROOT/scripts/"
